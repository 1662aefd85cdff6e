#!/usr/bin/env bash
# Installs what is missing, builds, and starts the Cubiscope viewer (with this tree's data/, which
# holds "renderers"). A schematic named here opens in it; otherwise File > Open one (samples are in
# examples/).
set -euo pipefail
# Files are named from where this was started.
files=()
for argument in "$@"; do
    if [[ "$argument" == -* ]]; then files+=("$argument"); else files+=("$(realpath -m -- "$argument")"); fi
done
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j2 --target cubiscope
# The GL canvas needs X11; on a Wayland desktop that means XWayland.
if [[ -n "${WAYLAND_DISPLAY:-}" && -z "${GDK_BACKEND:-}" ]]; then
    export GDK_BACKEND=x11
fi
# The viewer finds its data (this tree's data/) itself; files named here open in it.
exec build/cubiscope "${files[@]}"
