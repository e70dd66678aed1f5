#!/usr/bin/env bash
# Streamed and MPI recipe runs against the in-memory run, in one go:
#   bench/run_scale_bench.sh [SPECTRA=1000] [POINTS=42000] [BUILD=build/release]
# Generates a cohort (bench/make_cohort.py) cut into files of 50 spectra, runs the recipe
# tic, smooth, baseline, subtract-baseline, average, pick-peaks, align-rafft, model-peaks,
# export-areas in memory and streamed (peak RSS and time per spectrum), and streamed under
# mpirun -np 1 and -np 2 (one thread per rank, and -np 1 with two threads); every table must
# equal the in-memory one byte for byte. The tool must be built with -DVELTRANE_MPI=ON for the
# MPI lines. The generated data are removed at the end. Wall times on a shared machine follow its
# load: every run also prints its CPU time (user + system; for mpirun the sum over the ranks and
# the busiest rank), and the load average before and after is printed with them.
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-1000} m=${2:-42000} build=${3:-build/release}
case $build in /*) cli=$build/cli/veltrane-cli ;; *) cli=$PWD/$build/cli/veltrane-cli ;; esac
source bench/scale_recipe.sh
make_cohort_files scale "$n" "$m"
files=("$work"/in/*.csv)
inputs=()
for f in "${files[@]}"; do inputs+=(import-file "$f"); done
raw=$((n * m * 8))

recipe memory; recipe stream; recipe np1; recipe np2; recipe np1t2; recipe np2t1
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
read -r t_mem rss_mem c_mem < <(measure memory "$cli" "${inputs[@]}" --recipe "$work/r-memory.txt")
read -r t_str rss_str c_str < <(measure stream "$cli" run --recipe "$work/r-stream.txt" --stream "${files[@]}")
have_mpi=0
# grep reads all of ldd's output: with -q it could stop early and fail the pipe (pipefail).
if command -v mpirun >/dev/null && ldd "$cli" | grep libmpi >/dev/null; then have_mpi=1; fi
if ((have_mpi)); then
  export VELTRANE_THREADS=1
  read -r t_np1 rss_np1 c_np1 _ < <(measure_ranks np1 1 "$cli" run --recipe "$work/r-np1.txt" --stream "${files[@]}")
  read -r t_np2 rss_np2 c_np2 m_np2 < <(measure_ranks np2 2 "$cli" run --recipe "$work/r-np2.txt" --stream "${files[@]}")
  export VELTRANE_THREADS=2
  # Open MPI pins each rank to one core when there are at most two ranks: the second thread
  # would share the first one's core.
  MPI_BIND=none
  read -r t_np1t2 _ c_np1t2 _ < <(measure_ranks np1t2 1 "$cli" run --recipe "$work/r-np1t2.txt" --stream "${files[@]}")
  unset VELTRANE_THREADS MPI_BIND
fi

same=yes
for d in stream np1 np2 np1t2; do
  [ -f "$work/out-$d/areas.csv" ] || continue
  cmp -s "$work/out-memory/areas.csv" "$work/out-$d/areas.csv" || same="NO ($d differs)"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
awk -v n="$n" -v raw="$raw" -v tm="$t_mem" -v rm="$rss_mem" -v ts="$t_str" -v rs="$rss_str" \
    -v cm="$c_mem" -v cs="$c_str" -v c1="${c_np1:-0}" -v c2="${c_np2:-0}" -v m2="${m_np2:-0}" -v c12="${c_np1t2:-0}" \
    -v t1="${t_np1:-0}" -v t2="${t_np2:-0}" -v t12="${t_np1t2:-0}" -v r1="${rss_np1:-0}" -v r2="${rss_np2:-0}" -v same="$same" \
    -v lb="$load_before" -v la="$load_after" -v cores="$(nproc)" 'BEGIN {
  printf "machine: %d cores; load average %s before, %s after\n", cores, lb, la
  printf "raw matrix                  %8.0f MB\n", raw / 1e6
  printf "in memory                   %8.2f s  %8.2f ms/spectrum  CPU %8.2f s  peak RSS %6.0f MB (%.1fx raw)\n", tm, 1000 * tm / n, cm, rm / 1024, rm * 1024 / raw
  printf "streamed                    %8.2f s  %8.2f ms/spectrum  CPU %8.2f s  peak RSS %6.0f MB\n", ts, 1000 * ts / n, cs, rs / 1024
  printf "streamed / in memory, time per spectrum: %.2fx (CPU time %.2fx)\n", ts / tm, cs / cm
  if (t1 > 0) {
    printf "mpirun -np 1, 1 thread      %8.2f s  CPU %8.2f s  peak RSS per rank %6.0f MB\n", t1, c1, r1 / 1024
    printf "mpirun -np 2, 1 thread each %8.2f s  CPU %8.2f s (busiest rank %.2f s)  peak RSS per rank %6.0f MB\n", t2, c2, m2, r2 / 1024
    printf "mpirun -np 1, 2 threads     %8.2f s  CPU %8.2f s\n", t12, c12
    printf "speed-up -np 2 over -np 1 (1 thread each): %.2fx (np1 CPU / busiest np2 rank CPU: %.2fx)\n", t1 / t2, c1 / m2
    printf "-np 2 x 1 thread against -np 1 x 2 threads: %.2fx\n", t12 / t2
  }
  printf "tables equal to the in-memory run byte for byte: %s\n", same
}'
