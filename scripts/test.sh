#!/usr/bin/env bash
# Builds and runs every test of every preset. PRESETS="host arm32" limits the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

presets=${PRESETS:-"host host-asan arm32 arm64 image"}
jobs=$(nproc)
total_pass=0
total_fail=0
failed_presets=()
for p in $presets; do
    echo "=== preset $p: configure and build"
    cmake --preset "$p" >"build-$p.log" 2>&1 || { cat "build-$p.log"; exit 1; }
    rm -f "build-$p.log"
    cmake --build --preset "$p" -j "$jobs"
    echo "=== preset $p: test"
    log=$(mktemp)
    set +e
    ctest --preset "$p" -j "$jobs" --timeout 600 2>&1 | tee "$log"
    rc=${PIPESTATUS[0]}
    set -e
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1 || true)
    rm -f "$log"
    if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
        f=${BASH_REMATCH[1]}
        n=${BASH_REMATCH[2]}
        total_pass=$((total_pass + n - f))
        total_fail=$((total_fail + f))
    fi
    [ "$rc" -eq 0 ] || failed_presets+=("$p")
done

echo "total: $total_pass passed, $total_fail failed"
if [ ${#failed_presets[@]} -ne 0 ]; then
    echo "failing presets: ${failed_presets[*]}"
    exit 1
fi
