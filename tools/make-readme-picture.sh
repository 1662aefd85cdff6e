#!/usr/bin/env bash
# Draws the README's picture, docs/castle.png, from the castle example with our own looks (so that
# it is the same on every machine, whatever game is installed). Builds the tool first when needed.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
if [ ! -x "$build_dir/cubiscope-cli" ]; then
    bash tools/install-deps.sh
    cmake -S . -B "$build_dir" >/dev/null
    cmake --build "$build_dir" -j2 --target cubiscope-cli
fi
"$build_dir/cubiscope-cli" render examples/castle.schematic -o docs/castle.png --size 800x500 --no-game
