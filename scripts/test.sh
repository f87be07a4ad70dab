#!/usr/bin/env bash
# Builds Zorvik and runs every test twice: a plain build, and one under AddressSanitizer and
# UndefinedBehaviorSanitizer; then builds the Debian package and tests it as a player meets it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)
for variant in plain sanitize; do
  dir="$root/build/test-$variant"
  extra=()
  [ "$variant" = sanitize ] && extra=(-DZORVIK_SANITIZE=ON -DZORVIK_BENCH=OFF)
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZORVIK_WERROR=ON "${extra[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "== tests: $variant build"
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$root/tests/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" --output-on-failure -j"$jobs"
done
# The Debian package: lintian, then (as root) installed into this machine, started twice by a
# throwaway player under Xvfb, and purged.
echo "== package: build, lintian, install, a player's first starts, purge"
"$root/scripts/package.sh"
bash "$root/tests/package/package-test.sh" "$root"/build/package/zorvik_*.deb
# The fuzz targets under ASan and UBSan with clang: the kept corpus, then a short run of each.
echo "== fuzz: corpus replay and 15 s of fuzzing per target"
"$root/fuzz/run.sh" "$root/build/test-fuzz" 15
