#!/bin/bash
# Boots the self-test image on an emulated board with RAM from address 0 and reads its report.
# Usage: run_selftest.sh QEMU IMAGE.elf
set -u
qemu=$1
elf=$2
out=$(timeout 30 "$qemu" -M raspi2b -semihosting -nographic -monitor none -serial none \
      -kernel "$elf" </dev/null 2>&1 | head -c 20000; exit "${PIPESTATUS[0]}")
rc=$?
echo "$out"
if [ $rc -ne 0 ]; then
    echo "FAIL: the self-test exited with $rc"
    exit 1
fi
for line in "ok: VBAR holds 0x8006000" \
            "ok: undefined instruction reached the error path with code 1" \
            "ok: .bss zeroed by start-up" \
            "ok: a nested data abort hangs without calling the handler" \
            "selftest passed"; do
    if ! grep -qF "$line" <<<"$out"; then
        echo "FAIL: missing '$line'"
        exit 1
    fi
done
if grep -q "^FAIL" <<<"$out"; then
    exit 1
fi
