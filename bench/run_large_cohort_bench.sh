#!/usr/bin/env bash
# A cohort far larger than memory through a streamed run, against the in-memory run of the
# 1000-spectrum cohort, in one go:
#   bench/run_large_cohort_bench.sh [COPIES=20] [POINTS=42000] [BUILD=build/release]
# The 1000-spectrum cohort of bench/make_cohort.py, cut into files of 50 spectra, is listed
# COPIES times (hard links, so the disk holds it once while the run reads COPIES x 1000
# spectra, each input parsed and cached on its own). The recipe is that of
# bench/run_scale_bench.sh: tic, smooth, baseline, subtract-baseline, average, pick-peaks,
# align-rafft, model-peaks, export-areas. Prints wall and CPU time per spectrum and peak RSS of
# both runs, and checks that the streamed areas table holds every column. The streamed run's
# table caches (8 bytes a point) go to TMPDIR; about 7 GB for 20 copies of 1000 x 42000.
# VELTRANE_THREADS applies to both runs as set by the caller.
set -euo pipefail
cd "$(dirname "$0")/.."
copies=${1:-20} m=${2:-42000} build=${3:-build/release}
n=1000
case $build in /*) cli=$build/cli/veltrane-cli ;; *) cli=$PWD/$build/cli/veltrane-cli ;; esac
source bench/scale_recipe.sh
make_cohort_files large "$n" "$m"
rm "$work/cohort.csv"
parts=("$work"/in/*.csv)
mkdir -p "$work/many"
files=()
for c in $(seq -w 1 "$copies"); do
  for p in "${parts[@]}"; do
    ln "$p" "$work/many/c${c}_$(basename "$p")"
    files+=("$work/many/c${c}_$(basename "$p")")
  done
done
inputs=()
for f in "${parts[@]}"; do inputs+=(import-file "$f"); done

recipe memory; recipe stream
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
read -r t_mem rss_mem c_mem < <(measure memory "$cli" "${inputs[@]}" --recipe "$work/r-memory.txt")
read -r t_str rss_str c_str < <(measure stream "$cli" run --recipe "$work/r-stream.txt" --stream \
  --temp "$work" "${files[@]}")
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
big=$((copies * n))
columns=$(head -1 "$work/out-stream/areas.csv" | tr ',' '\n' | wc -l)
awk -v n="$n" -v big="$big" -v m="$m" -v tm="$t_mem" -v rm="$rss_mem" -v cm="$c_mem" \
    -v ts="$t_str" -v rs="$rss_str" -v cs="$c_str" -v cols="$columns" -v lb="$load_before" \
    -v la="$load_after" -v th="${VELTRANE_THREADS:-all}" 'BEGIN {
  printf "load average %s before, %s after; threads: %s\n", lb, la, th
  printf "in memory, %d x %d:  %8.1f s  %7.2f ms/spectrum  CPU %7.2f ms/spectrum  peak RSS %6.0f MB\n", n, m, tm, 1000 * tm / n, 1000 * cm / n, rm / 1024
  printf "streamed, %d x %d: %8.1f s  %7.2f ms/spectrum  CPU %7.2f ms/spectrum  peak RSS %6.0f MB (aim <= 2048)\n", big, m, ts, 1000 * ts / big, 1000 * cs / big, rs / 1024
  printf "streamed / in memory, time per spectrum: %.2fx wall, %.2fx CPU (aim <= 1.3)\n", (ts / big) / (tm / n), (cs / big) / (cm / n)
  printf "areas table columns: %d (expected %d: m/z and one per spectrum)\n", cols, big + 1
}'
