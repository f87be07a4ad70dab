#!/usr/bin/env bash
# Builds a release of Zorvik, lays out the program folder dist/ (the executable and, where the
# player has none yet, the sample catalogues) and starts the program from that folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target zorvik
"$root/scripts/install.sh" "$root/build/release/zorvik" "$root/dist"
[ "${ZORVIK_NO_START:-}" = 1 ] && exit 0
cd "$root/dist"
exec ./zorvik
