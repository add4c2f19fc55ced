#!/usr/bin/env bash
# Builds the optimised host flavour and runs every benchmark in full. Extra arguments go to each
# benchmark (for example --benchmark_filter=...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset host >/dev/null
cmake --build --preset host -j "$(nproc)"
while read -r bench; do
    [ -n "$bench" ] || continue
    echo "=== $(basename "$bench")"
    "$bench" "$@"
done < build/host/benchmarks.txt
