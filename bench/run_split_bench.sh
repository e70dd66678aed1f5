#!/usr/bin/env bash
# Streamed runs of one large input file against the same cohort cut into files, in one go:
#   bench/run_split_bench.sh [SPECTRA=1000] [POINTS=42000] [BUILD=build/release]
# Generates a cohort (bench/make_cohort.py) as one table and cut into files of 50 spectra, and
# runs the scale recipe (bench/scale_recipe.sh) streamed with --block 128 on both: peak RSS and
# time. Then, one thread per rank, mpirun -np 1 against -np 2 on the single file (the ranks share
# its spectra). Every areas table must equal the one of the files run byte for byte. The MPI
# lines need a tool built with -DVELTRANE_MPI=ON. The load average before and after is printed:
# on a shared machine the wall times follow it, the CPU times (user + system) less so.
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-1000} m=${2:-42000} build=${3:-build/release}
case $build in /*) cli=$build/cli/veltrane-cli ;; *) cli=$PWD/$build/cli/veltrane-cli ;; esac
source bench/scale_recipe.sh
make_cohort_files split "$n" "$m"
files=("$work"/in/*.csv)

recipe files; recipe single; recipe np1; recipe np2
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
read -r t_f rss_f c_f < <(measure files "$cli" run --recipe "$work/r-files.txt" --block 128 --stream "${files[@]}")
read -r t_s rss_s c_s < <(measure single "$cli" run --recipe "$work/r-single.txt" --block 128 --stream "$work/cohort.csv")
have_mpi=0
# grep reads all of ldd's output: with -q it could stop early and fail the pipe (pipefail).
if command -v mpirun >/dev/null && ldd "$cli" | grep libmpi >/dev/null; then have_mpi=1; fi
if ((have_mpi)); then
  export VELTRANE_THREADS=1
  read -r t_1 rss_1 c_1 _ < <(measure_ranks np1 1 "$cli" run --recipe "$work/r-np1.txt" --block 128 --stream "$work/cohort.csv")
  read -r t_2 rss_2 c_2 m_2 < <(measure_ranks np2 2 "$cli" run --recipe "$work/r-np2.txt" --block 128 --stream "$work/cohort.csv")
  unset VELTRANE_THREADS
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
same=yes
for d in single np1 np2; do
  [ -f "$work/out-$d/areas.csv" ] || continue
  cmp -s "$work/out-files/areas.csv" "$work/out-$d/areas.csv" || same="NO ($d differs)"
done
awk -v n="$n" -v raw="$((n * m * 8))" -v tf="$t_f" -v rf="$rss_f" -v cf="$c_f" -v ts="$t_s" \
    -v rs="$rss_s" -v cs="$c_s" -v t1="${t_1:-0}" -v r1="${rss_1:-0}" -v c1="${c_1:-0}" \
    -v t2="${t_2:-0}" -v r2="${rss_2:-0}" -v c2="${c_2:-0}" -v m2="${m_2:-0}" -v same="$same" \
    -v lb="$load_before" -v la="$load_after" -v cores="$(nproc)" 'BEGIN {
  printf "machine: %d cores; load average %s before, %s after\n", cores, lb, la
  printf "raw matrix %.0f MB; streamed with --block 128\n", raw / 1e6
  printf "files of 50 spectra        %8.2f s  CPU %8.2f s  peak RSS %6.0f MB\n", tf, cf, rf / 1024
  printf "one file                   %8.2f s  CPU %8.2f s  peak RSS %6.0f MB\n", ts, cs, rs / 1024
  printf "one file / files: peak RSS %.2fx, time %.2fx, CPU %.2fx\n", rs / rf, ts / tf, cs / cf
  if (t1 > 0) {
    printf "one file, mpirun -np 1     %8.2f s  CPU %8.2f s  peak RSS per rank %6.0f MB\n", t1, c1, r1 / 1024
    printf "one file, mpirun -np 2     %8.2f s  CPU %8.2f s (busiest rank %.2f s)  peak RSS per rank %6.0f MB\n", t2, c2, m2, r2 / 1024
    printf "speed-up -np 2 over -np 1 (1 thread each): %.2fx wall, %.2fx by CPU of the busiest rank\n", t1 / t2, c1 / m2
  }
  printf "areas tables equal to the files run byte for byte: %s\n", same
}'
