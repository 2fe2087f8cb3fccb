#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks its icon theme: the SVG as it is in the
# sources, and a PNG in each size, which ICON_THEME_TEST then looks at.
#
# Usage: icon_theme.sh SOURCE_DIR BUILD_DIR ICON_THEME_TEST
set -euo pipefail

source_dir=$1
build=$2
test_program=$3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1 || {
    cat "$prefix/install.log" >&2
    echo "icon_theme: cmake --install failed" >&2
    exit 1
}
theme="$prefix/share/icons/hicolor"
cmp "$source_dir/resources/vastro.svg" "$theme/scalable/apps/vastro.svg"
for size in 16 32 48 64 128 256; do
    [ -f "$theme/${size}x${size}/apps/vastro.png" ] || {
        echo "icon_theme: no ${size}x${size}/apps/vastro.png installed" >&2
        exit 1
    }
done
VASTRO_ICON_THEME="$theme" "$test_program"
