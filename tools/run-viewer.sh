#!/usr/bin/env bash
# Installs what is missing, builds, and starts the Cubiscope viewer in its runtime folder (data/,
# which holds "renderers"). Open a schematic with File > Open; samples are in examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j2 --target cubiscope
# The GL canvas needs X11; on a Wayland desktop that means XWayland.
if [[ -n "${WAYLAND_DISPLAY:-}" && -z "${GDK_BACKEND:-}" ]]; then
    export GDK_BACKEND=x11
fi
cd data
exec ../build/cubiscope
