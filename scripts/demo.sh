#!/usr/bin/env bash
# The main job: builds the host flavour and runs a session against the emulated device.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset host >/dev/null
cmake --build --preset host -j "$(nproc)" --target flash_programmer >/dev/null
work=${DEMO_DIR:-build/demo}
mkdir -p "$work"
exec build/host/programmer/sim/flash_programmer --emmc "$work/emmc" --boot-only
