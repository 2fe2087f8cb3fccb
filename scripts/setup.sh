#!/usr/bin/env bash
# Installs the Debian packages that building, running, testing and packaging Vastro need, when
# missing; given package names, installs those instead (the fuzz build's own, for one).
set -euo pipefail

packages=(
    g++ cmake ninja-build
    qt6-base-dev qt6-qpa-plugins qt6-svg-dev libgl-dev libglib2.0-dev libmount-dev
    libgtest-dev
    clang-format clang-tidy
    xvfb xdotool xclip x11-utils imagemagick python3
    fonts-dejavu-core fonts-symbola
    dpkg-dev file lintian desktop-file-utils appstream
    dbus-daemon dbus-bin at-spi2-core python3-pyatspi
    fuse3 libfuse3-dev pkg-config
    fd-find tzdata
)
[ $# -gt 0 ] && packages=("$@")

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root=()
    [ "$(id -u)" -ne 0 ] && as_root=(sudo)
    "${as_root[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
