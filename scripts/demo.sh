#!/usr/bin/env bash
# The main job: a PC-side host flashes a sample GPT disk into the emulated device through signed
# digest tables, verifies and patches it on the device, sets the bootable drive and resets it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset host >/dev/null
cmake --build --preset host -j "$(nproc)" --target vendor-flash flash_programmer >/dev/null
exec build/host/tools/flash/vendor-flash demo --workdir "${DEMO_DIR:-build/demo}" "$@"
