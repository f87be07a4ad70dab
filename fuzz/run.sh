#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into the given folder, replays each target's kept
# corpus (fuzz/corpus/<target>/, regression inputs included), then fuzzes each target for a
# fixed time. A crash, a sanitizer report, a leak, a hang or a broken expectation fails the
# run; the input that caused it is left in <build-dir>/findings/<target>/.
# Usage: fuzz/run.sh <build-dir> [seconds of fuzzing per target, default 20]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: fuzz/run.sh <build-dir> [seconds per target]}
seconds=${2:-20}
targets=(filter ini whole_number foreign_catalogue paradox_reader build_text)
# The longest input the short run makes: kept regression inputs may be longer (they are
# replayed whole), and catalogue files need room for a few pages.
declare -A max_len=([filter]=4096 [ini]=4096 [whole_number]=4096 [foreign_catalogue]=32768 [paradox_reader]=32768 [build_text]=4096)
jobs=$(nproc)
((jobs > 6)) && jobs=6

cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DZORVIK_FUZZ=ON -DZORVIK_TESTS=OFF -DZORVIK_BENCH=OFF >/dev/null
cmake --build "$dir" --target zorvik_fuzz -j"$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for target in "${targets[@]}"; do
  exe="$dir/fuzz/fuzz_$target"
  kept="$root/fuzz/corpus/$target"
  findings="$dir/findings/$target"
  fresh="$dir/fuzz-corpus/$target"  # what the short run finds; the kept corpus stays as it is
  rm -rf "$findings" "$fresh"
  mkdir -p "$findings" "$fresh"
  dict=()
  [ -f "$root/fuzz/$target.dict" ] && dict=(-dict="$root/fuzz/$target.dict")
  log="$dir/findings/$target.log"

  inputs=("$kept"/*)
  echo "== fuzz $target: replay of ${#inputs[@]} kept inputs"
  if ! "$exe" -timeout=60 -rss_limit_mb=2048 -artifact_prefix="$findings/" "${inputs[@]}" >"$log" 2>&1; then
    tail -n 60 "$log"
    failed+=("$target (replay)")
    continue
  fi

  echo "== fuzz $target: ${seconds} s"
  if ! "$exe" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 "${dict[@]}" \
      -max_len="${max_len[$target]}" \
      -artifact_prefix="$findings/" "$fresh" "$kept" >"$log" 2>&1; then
    tail -n 60 "$log"
    failed+=("$target (fuzzing)")
    continue
  fi
  grep -E '^stat::number_of_executed_units' "$log" | sed 's/^stat::number_of_executed_units: */   inputs run: /'
done

if ((${#failed[@]})); then
  echo "fuzz: findings in ${failed[*]}; inputs in $dir/findings/" >&2
  exit 1
fi
