#!/usr/bin/env bash
# Builds the Debian package build/package/zorvik_<version>_<arch>.deb: a release with Debian's
# usual compiler and linker hardening, then CPack's DEB generator, which takes the package's
# dependencies from the binary (dpkg-shlibdeps).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
out="$root/build/package"
dir="$out/build"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=OFF \
  -DZORVIK_PACKAGE=ON -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$dir"
rm -f "$out"/zorvik_*.deb
(cd "$dir" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/zorvik_*.deb)
echo "$deb"
