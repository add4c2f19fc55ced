#!/bin/bash
# Boots the self-test image on an emulated board with RAM from address 0 and reads its report.
# Usage: run_selftest.sh QEMU IMAGE.elf [nested-undefined]
set -u
qemu=$1
elf=$2
mode=${3:-}
out=$(timeout 30 "$qemu" -M raspi2b -nographic -monitor none -serial none \
      -semihosting-config enable=on,target=native,arg=selftest,arg="${mode:-default}" \
      -kernel "$elf" </dev/null 2>&1 | head -c 20000; exit "${PIPESTATUS[0]}")
rc=$?
echo "$out"
if [ $rc -ne 0 ]; then
    echo "FAIL: the self-test exited with $rc"
    exit 1
fi
if [ "$mode" = nested-undefined ]; then
    expected=("ok: undefined instruction reached the error path with code 1"
              "ok: a nested undefined instruction hangs without calling the handler")
else
    expected=("ok: VBAR holds 0x8006000"
              "ok: undefined instruction reached the error path with code 1"
              "ok: .bss zeroed by start-up"
              "ok: word_memset fills exactly its range, unaligned ends included"
              "ok: code and data read back through the new page mappings"
              "ok: pages map their region's physical base plus their offset"
              "ok: mmu_disable turns translation off and the image runs on"
              "ok: the stack guard caught the overrun"
              "ok: a nested data abort hangs without calling the handler")
fi
for line in "${expected[@]}" "selftest passed"; do
    if ! grep -qF "$line" <<<"$out"; then
        echo "FAIL: missing '$line'"
        exit 1
    fi
done
if grep -q "^FAIL" <<<"$out"; then
    exit 1
fi
