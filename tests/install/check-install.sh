#!/usr/bin/env bash
# The installed tree: installs the build into a scratch prefix, then runs the installed viewer and
# the thumbnailer's command from another folder and checks they draw with the installed data.
# Usage: check-install.sh BUILD_FOLDER SOURCE_FOLDER
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/cubiscope bin/cubiscope-cli share/cubiscope/renderers/base/ModuleInfo.as \
        share/cubiscope/terrain.png share/cubiscope/textures/later.png share/applications/cubiscope.desktop \
        share/mime/packages/cubiscope.xml share/thumbnailers/cubiscope.thumbnailer \
        share/icons/hicolor/48x48/apps/cubiscope.png share/icons/hicolor/256x256/apps/cubiscope.png; do
    [[ -e "$prefix/$file" ]] || { echo "not installed: $file"; exit 1; }
done
if find "$prefix" -name __codecache.bin | grep -q .; then
    echo "a compiled-script cache was installed"
    exit 1
fi

# From a folder of its own, with nothing pointing at the source tree.
mkdir "$scratch/elsewhere"
cd "$scratch/elsewhere"
unset CUBISCOPE_DATA
export XDG_CACHE_HOME=$scratch/cache XDG_CONFIG_HOME=$scratch/config
version=$("$prefix/bin/cubiscope" --version)
expected="data: $(realpath "$prefix/share/cubiscope")"
if ! grep -qxF "$expected" <<<"$version"; then
    echo "the installed viewer does not use the installed data:"
    echo "$version"
    exit 1
fi

# The thumbnailer's command as a file manager runs it: %i the file, %o the picture, %s the size.
command=$(sed -n 's/^Exec=//p' "$prefix/share/thumbnailers/cubiscope.thumbnailer")
command=${command//%i/\'$source/examples/castle.schematic\'}
command=${command//%o/\'$scratch/thumbnail.png\'}
command=${command//%s/128}
PATH="$prefix/bin:$PATH" eval "$command" >/dev/null
[[ -s "$scratch/thumbnail.png" ]] || { echo "no thumbnail"; exit 1; }
# Every block drawn by the installed renderers, none left to the fallback cube.
"$prefix/bin/cubiscope-cli" bench "$source/examples/castle.schematic" | grep -q '"fallbackFaces": 0,' ||
    { echo "the installed renderers left blocks to the fallback cube"; exit 1; }

# The desktop files are what the desktop's own tools accept, where they are installed.
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/cubiscope.desktop"
fi
if command -v update-mime-database >/dev/null; then
    XDG_DATA_DIRS="$prefix/share:${XDG_DATA_DIRS:-/usr/share}" update-mime-database "$prefix/share/mime"
    grep -q "application/x-litematic" "$prefix/share/mime/globs2"
fi
echo "installed tree checked"
