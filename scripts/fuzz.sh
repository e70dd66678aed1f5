#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60), one after the other.
# Each target fuzzes a working corpus in build/fuzz/corpus/<target>, started from the few seeds
# checked in under tests/fuzz/corpus/<target>, and grown run after run outside git. A crash, leak,
# hang or out-of-memory input is kept in tests/fuzz/crashes/<target>/ (check it in once mended:
# every normal test run replays it).
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
#        scripts/fuzz.sh --seeds [TARGET...]   picks the (at most 30) inputs of the working corpus
#        that cover the most edges as the checked-in seeds, replacing the old ones.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=fuzz
if [ "${1:-}" = --seeds ]; then mode=seeds; shift; fi
seconds=60
if [ $mode = fuzz ] && [ -n "${1:-}" ]; then seconds=$1; shift; fi

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANE_FUZZ=ON \
  -DVELTRANE_BUILD_GUI=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(sed -n 's/^veltrane_fuzz_target(\([a-z0-9_]*\).*/\1/p' tests/fuzz/CMakeLists.txt)
fi
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for t in "${targets[@]}"; do
  seeds=tests/fuzz/corpus/$t
  corpus=$build/corpus/$t
  crashes=tests/fuzz/crashes/$t
  mkdir -p "$seeds" "$corpus" "$crashes"
  cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  if [ $mode = seeds ]; then
    # libFuzzer's merge writes which edges each input reaches; a greedy cover keeps the inputs
    # that add the most edges, at most 30.
    scratch=$(mktemp -d)
    "$build/tests/fuzz/fuzz_$t" -merge=1 -merge_control_file="$scratch/control" "$scratch" \
      "$corpus" >/dev/null 2>&1 || true
    python3 scripts/fuzz_seeds.py "$scratch/control" 30 > "$scratch/keep"
    find "$seeds" -type f -delete
    xargs -r -a "$scratch/keep" cp -t "$seeds"
    rm -rf "$scratch"
    continue
  fi
  found=$(mktemp -d)
  echo "== $t: $seconds s" >&2
  status=0
  "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$crashes/" -print_final_stats=1 "$found" "$corpus" 2>"$build/$t.log" || status=$?
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|^==[0-9]+==ERROR|^SUMMARY' "$build/$t.log" >&2 || true
  # Only the inputs that add coverage join the working corpus.
  "$build/tests/fuzz/fuzz_$t" -merge=1 "$corpus" "$found" 2>/dev/null >/dev/null || true
  rm -rf "$found"
  ((status == 0)) || echo "== $t stopped with a finding (see $build/$t.log and $crashes/)" >&2
done
