#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds Vastro for release, makes its Debian package and installs
# that with apt (with sudo when not root), so that the system can update or remove it later.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# Built with Debian's own compiler and linker flags, the program is hardened as the distribution's
# packages are.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DVASTRO_BUILD_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build build-package -j "$(nproc)"
rm -f build-package/vastro_*.deb
(cd build-package && cpack -G DEB)

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
# --reinstall replaces an installed package of the same version with the one just built.
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --reinstall ./build-package/vastro_*.deb
