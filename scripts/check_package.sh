#!/usr/bin/env bash
# Makes the Debian package in a build folder (`cpack -G DEB`) and checks it: it holds what the
# program installs and nothing else, its desktop entry and AppStream metadata validate, and lintian
# finds no error in it (its warnings are shown). Run as root, it also installs the package, checks
# that `vastro --version` answers without a display, and purges it again; a vastro that is already
# installed is left alone and that test is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: check_package.sh BUILD_DIR}

fail() {
    echo "check_package: $*" >&2
    exit 1
}

[ -f "$build/CPackConfig.cmake" ] || fail "$build is not a configured build folder (no CPackConfig.cmake)"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb="$build/vastro_${version}_$(dpkg --print-architecture).deb"

work=$(mktemp -d)
installed_here=false
cleanup() {
    if $installed_here; then
        dpkg --purge vastro >/dev/null || echo "check_package: could not purge the test install of vastro" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

echo "== cpack: $deb"
rm -f "$build"/vastro_*.deb
if ! (cd "$build" && timeout 300 cpack -G DEB) >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack could not make the package"
fi
[ -f "$deb" ] || fail "cpack made no $(basename "$deb"): $(ls "$build"/*.deb 2>/dev/null || echo 'no .deb at all')"

echo "== contents"
tree="$work/tree"
dpkg-deb -x "$deb" "$tree"
expected=(
    usr/bin/vastro
    usr/share/applications/vastro.desktop
    usr/share/doc/vastro/changelog.gz
    usr/share/doc/vastro/copyright
    usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/vastro.png
    usr/share/icons/hicolor/scalable/apps/vastro.svg
    usr/share/man/man1/vastro.1.gz
    usr/share/metainfo/org.vastro.vastro.metainfo.xml
)
(cd "$tree" && find . -type f -printf '%P\n' | sort) >"$work/found"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
if ! diff -u "$work/expected" "$work/found" >"$work/contents.diff"; then
    sed -n 's/^-\([^-]\)/missing: \1/p; s/^+\([^+]\)/unexpected: \1/p' "$work/contents.diff" >&2
    fail "the package does not hold exactly the program's files"
fi
file -b "$tree/usr/bin/vastro" | grep -q ', stripped' || fail "usr/bin/vastro is not stripped"
echo "${#expected[@]} files, as expected"

echo "== desktop-file-validate"
desktop-file-validate "$tree/usr/share/applications/vastro.desktop" || fail "the desktop entry is not valid"

echo "== appstreamcli validate"
timeout 120 appstreamcli validate --no-net "$tree/usr/share/metainfo/org.vastro.vastro.metainfo.xml" ||
    fail "the AppStream metadata is not valid"
# The tree check also finds the desktop entry and icons that the metadata names.
timeout 120 appstreamcli validate-tree --no-net "$tree" || fail "the AppStream metadata does not fit the files installed"

echo "== lintian"
# Warnings and notes are shown and let pass; an error fails the check.
timeout 300 lintian --fail-on error --display-info "$deb" >"$work/lintian.log" 2>&1 || {
    cat "$work/lintian.log" >&2
    fail "lintian found errors in the package, or did not run to its end"
}
grep -v '^running with root privileges is not recommended!$' "$work/lintian.log" || echo "no tags"

echo "== test install"
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: not root"
elif status=$(dpkg-query -W -f='${db:Status-Abbrev}' vastro 2>/dev/null) && [ "${status:0:2}" != "un" ]; then
    echo "skipped: a vastro package is installed already (dpkg status '${status% }'), it is left alone"
elif [ -e /usr/bin/vastro ]; then
    echo "skipped: /usr/bin/vastro exists outside any package, it is left alone"
else
    timeout 300 dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || {
        installed_here=true
        cat "$work/dpkg.log" >&2
        fail "dpkg -i could not install the package"
    }
    installed_here=true
    answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 /usr/bin/vastro --version </dev/null 2>&1) ||
        fail "vastro --version failed without a display: $answer"
    [ "$answer" = "Vastro $version" ] || fail "vastro --version printed '$answer', not 'Vastro $version'"
    echo "vastro --version: $answer"
    installed_here=false
    timeout 300 dpkg --purge vastro >"$work/dpkg.log" 2>&1 || {
        cat "$work/dpkg.log" >&2
        fail "dpkg --purge could not remove the package"
    }
    [ ! -e /usr/bin/vastro ] || fail "dpkg --purge left /usr/bin/vastro behind"
    echo "installed, answered and purged"
fi

echo "Package checked: $deb"
