#!/usr/bin/env bash
# Installs what is missing, builds, and starts Cubiscope. Until the viewer window lands, this shows
# what the headless tool reads from the sample schematics.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j2
./build/cubiscope-cli info examples/*.schematic
