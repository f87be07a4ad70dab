#!/usr/bin/env bash
# Builds a release with the benchmarks and runs them: the user's actions in the real window
# (offscreen) at 1,000 to 1,000,000 items, then the catalogue store on its own, then the import
# of a Paradox table against an SQLite file, then the gear finder's search. Arguments go to the
# window benchmark (for example --sizes=1000,100000 --no-import).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
dir="$root/build/bench"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
cmake --build "$dir" -j6 --target zorvik_bench zorvik_bench_startup zorvik_bench_store zorvik_bench_paradox zorvik_bench_gear
export QT_QPA_PLATFORM=offscreen
"$dir/bench/zorvik_bench" "$@" 2> >(grep -v 'propagateSizeHints\|XDG_RUNTIME_DIR' >&2)
echo
"$dir/bench/zorvik_bench_store"
echo
"$dir/bench/zorvik_bench_paradox" 2> >(grep -v 'propagateSizeHints\|XDG_RUNTIME_DIR' >&2)
echo
"$dir/bench/zorvik_bench_gear"
