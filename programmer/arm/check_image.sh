#!/bin/bash
# Static checks of a programmer image ELF: entry point, segment placement, the vector table and
# main-control record addresses, no undefined symbols, no floating-point instructions, no
# static constructors, and an unguarded stack-guard seeding function.
# Usage: check_image.sh IMAGE.elf
#   CHECK_MAIN_CTL=0 skips the main-control record; ENTRY_SYMBOL names another entry point.
set -u
elf=$1
prefix=${CROSS_PREFIX:-arm-none-eabi-}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

code_lo=$((0x08006000)); code_hi=$((0x08056000))
stack_lo=$((0x08056000)); stack_hi=$((0x0805c000))
rw_lo=$((0x0805c000)); rw_hi=$((0x0805c000 + 0x22000))

[ -f "$elf" ] || { echo "FAIL: no image at $elf"; exit 1; }
syms=$(${prefix}nm "$elf") || { echo "FAIL: nm"; exit 1; }
sym_addr() { awk -v s="$1" '$NF == s && NF == 3 { print $1; exit }' <<<"$syms"; }

# Entry point: boot_entry, in the code region.
entry_symbol=${ENTRY_SYMBOL:-boot_entry}
entry=$(${prefix}readelf -h "$elf" | awk '/Entry point address/ { print $NF }')
be=$(sym_addr "$entry_symbol")
if [ -n "$be" ] && [ $((entry)) -eq $((16#$be)) ] && [ $((entry)) -ge $code_lo ] && [ $((entry)) -lt $code_hi ]; then
    pass "entry point $entry is $entry_symbol"
else
    fail "entry point $entry is not $entry_symbol (${be:-missing}) in the code region"
fi
${prefix}readelf -h "$elf" | grep -q "Machine:.*ARM" && ${prefix}readelf -h "$elf" | grep -q "ELF32" \
    && pass "32-bit ARM executable" || fail "not a 32-bit ARM ELF"

# Segments: every loaded byte in the code or read-write region, none in the stacks.
first_code=""; first_rw=""
while read -r type off vaddr paddr filesz memsz flags; do
    [ "$type" = LOAD ] || continue
    flags=${flags%% 0x*}
    flags=${flags% }
    lo=$((vaddr)); hi=$((vaddr + memsz)); plo=$((paddr))
    if [ $lo -ne $plo ]; then fail "segment at $vaddr is loaded elsewhere ($paddr)"; fi
    if [ $lo -lt $stack_hi ] && [ $hi -gt $stack_lo ]; then
        fail "segment $vaddr+$memsz overlaps the stacks region"
    elif [ $lo -ge $code_lo ] && [ $hi -le $code_hi ]; then
        [ -z "$first_code" ] && first_code=$lo
        pass "code segment $vaddr size $memsz inside 0x8006000-0x8056000"
        [ "$flags" = "R E" ] || fail "code segment $vaddr is not read-only and executable ($flags)"
    elif [ $lo -ge $rw_lo ] && [ $hi -le $rw_hi ]; then
        [ -z "$first_rw" ] && first_rw=$lo
        pass "read-write segment $vaddr size $memsz inside 0x805c000-0x807e000"
        [ "$flags" = "RW" ] || fail "read-write segment $vaddr is executable or read-only ($flags)"
    else
        fail "segment $vaddr+$memsz outside the image's regions"
    fi
done < <(${prefix}readelf -lW "$elf" | awk '$1 == "LOAD"')
[ "${first_code:-0}" -eq $code_lo ] && pass "code starts at 0x8006000" || fail "code does not start at 0x8006000"
[ "${first_rw:-0}" -eq $rw_lo ] && pass "read-write data starts at 0x805c000" \
    || fail "read-write data does not start at 0x805c000"

# Sections: the zero-initialised data stays inside the read-write region; no constructor tables.
sections=$(${prefix}readelf -SW "$elf")
bss=$(awk '{ sub(/^ *\[ *[0-9]+\] */, "") } $1 == ".bss" { print $3, $5 }' <<<"$sections")
if [ -n "$bss" ]; then
    read -r baddr bsize <<<"$bss"
    bend=$((16#$baddr + 16#$bsize))
    if [ $((16#$baddr)) -ge $rw_lo ] && [ $bend -le $rw_hi ]; then
        pass ".bss 0x$baddr-$(printf 0x%x $bend) inside the read-write region"
    else
        fail ".bss 0x$baddr size 0x$bsize outside the read-write region"
    fi
    bs=$(sym_addr __bss_start); bz=$(sym_addr __bss_end)
    if [ -n "$bs" ] && [ -n "$bz" ] && [ $((16#$bs)) -le $((16#$baddr)) ] && [ $((16#$bz)) -ge $bend ]; then
        pass "start-up clears all of .bss"
    else
        fail "__bss_start/__bss_end do not cover .bss"
    fi
fi
if grep -Eq '\.(init_array|preinit_array|fini_array|ctors|dtors)' <<<"$sections"; then
    fail "the image has a static constructor or destructor table"
else
    pass "no static constructor or destructor tables"
fi

# Fixed symbols.
v=$(sym_addr boot_vectors)
[ "${v:-}" = 08006000 ] && pass "vectors at 0x8006000" || fail "vectors at ${v:-missing}"
if [ "${CHECK_MAIN_CTL:-1}" = 1 ]; then
    m=$(sym_addr main_ctl)
    [ "${m:-}" = 0805c000 ] && pass "main_ctl at 0x805c000" || fail "main_ctl at ${m:-missing}"
fi

undef=$(${prefix}nm -u "$elf")
[ -z "$undef" ] && pass "no undefined symbols" || fail "undefined symbols: $(echo $undef)"

# Floating point: no VFP/NEON instruction, no call through the hard-float ABI.
disasm=$(${prefix}objdump -d -C --no-show-raw-insn "$elf")
fp=$(awk -F'\t' 'NF >= 2 && $2 ~ /^(v[a-z]|fld|fst|fmrx|fmxr|fmstat)/ { print; }' <<<"$disasm" \
     | grep -v '^\s*$' | head -5)
cp=$(grep -E '\s(mcr2?|mrc2?|ldc2?|stc2?|cdp2?|mcrr|mrrc)\s+p1[01],' <<<"$disasm" | head -5)
if [ -z "$fp" ] && [ -z "$cp" ]; then
    pass "no floating-point instructions"
else
    fail "floating-point instructions:"; echo "$fp$cp"
fi
${prefix}readelf -A "$elf" | grep -q "Tag_ABI_VFP_args: VFP registers" \
    && fail "hard-float calling convention" || pass "soft-float calling convention"

# The stack guard is in use, and the function that seeds the canary does not check it on return.
if [ -n "$(sym_addr __stack_chk_guard)" ] && [ -n "$(sym_addr __stack_chk_fail)" ]; then
    pass "functions with local buffers are stack-guarded"
else
    fail "no stack guard in the image"
fi
if grep -Eq "<boot_stack_guard_init(\(\))?>:" <<<"$disasm"; then
    body=$(awk '/<boot_stack_guard_init(\(\))?>:/ { on = 1; next } on && /^$/ { exit } on' <<<"$disasm")
    if grep -q "__stack_chk_fail" <<<"$body"; then
        fail "boot_stack_guard_init is itself stack-guarded"
    else
        pass "boot_stack_guard_init is not stack-guarded"
    fi
fi

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed for $elf"
    exit 1
fi
echo "all checks passed for $elf"
