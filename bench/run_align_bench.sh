#!/usr/bin/env bash
# Alignment speed side by side with R/MALDIquant on the same spectra, in one run.
#
#   bash bench/run_align_bench.sh [BUILD_DIR]          (default build-align, configured for
#                                                        Release with the benchmarks when new)
# Environment: DATA (by default bench/make_cohort.py makes one in a temporary folder, removed at
# the end: 1000 spectra x 42000 points, seed 1), REPS (default 1) interleaved repetitions, SCALING=0 to
# skip the 42000 vs 420000 point scaling runs (one core, then the default thread count).
#
# Both sides align the same preprocessed spectra: R reads DATA once, applies the peer
# pipeline's preprocessing (TIC, Savitzky-Golay hws 12, SNIP) and writes them to PRE (default
# in the same temporary folder). Then MALDIquant's alignSpectra (lowess warping, hws 10, SNR 3,
# tolerance 0.002, as in the peer pipeline) and this program's PAFFT, RAFFT and peak matching
# (dialog defaults) are each timed inside their own process. Reading is not timed. This program
# runs each method with the default number of threads (VELTRANE_THREADS, else every core) and
# again on one thread (steps ending in _1t); wall time is the target, processor time is shown
# beside it because the machine may be shared.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-align}
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
DATA=${DATA:-$SCRATCH/syn1000.csv}
PRE=${PRE:-$SCRATCH/syn1000_pre.csv}
REPS=${REPS:-1}
PY=/usr/bin/python3

if ! Rscript -e 'suppressMessages(library(MALDIquant)); suppressMessages(library(data.table))' >/dev/null 2>&1; then
    echo "installing R, MALDIquant and data.table" >&2
    APT="apt-get -o DPkg::Lock::Timeout=900"
    PKGS="r-base-core r-cran-maldiquant r-cran-data.table"
    $APT install -y -q --no-install-recommends $PKGS >&2 ||
        { $APT update -q >&2 && $APT install -y -q --no-install-recommends $PKGS >&2; }
fi
[ -f "$DATA" ] || "$PY" bench/make_cohort.py 1000 42000 1 "$DATA" >&2
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_BUILD_BENCH=ON \
        -DVELTRANE_BUILD_GUI=OFF >&2
elif ! grep -q '^VELTRANE_BUILD_BENCH:BOOL=ON' "$BUILD/CMakeCache.txt"; then
    cmake -S . -B "$BUILD" -DVELTRANE_BUILD_BENCH=ON >&2
fi
cmake --build "$BUILD" --target align_benchmark -j2 >&2
BENCH="$BUILD/bench/align_benchmark"

if [ ! -f "$PRE" ]; then
    echo "preprocessing $DATA with MALDIquant -> $PRE" >&2
    Rscript bench/peers/mq_align_preprocess.R "$DATA" "$PRE" >&2
fi

MQ_SCRIPT=bench/peers/mq_align.R

LOG=$SCRATCH/log
for r in $(seq 1 "$REPS"); do
    echo "run $r: veltrane" >&2
    "$BENCH" --cohort "$PRE" | tee -a "$LOG" >&2
    echo "run $r: MALDIquant" >&2
    Rscript "$MQ_SCRIPT" "$PRE" | tee -a "$LOG" >&2
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
"$PY" - "$LOG" <<'PEOF'
import re, sys
wall, cpu = {}, {}
for line in open(sys.argv[1]):
    m = re.match(r"step=(\S+) seconds=(\S+)(?: cpu=(\S+))?", line)
    if m:
        wall.setdefault(m[1], []).append(float(m[2]))
        if m[3]:
            cpu.setdefault(m[1], []).append(float(m[3]))
best = lambda d, k: min(d[k]) if k in d else float("nan")
print(f"{'step':18} {'wall s':>8} {'cpu s':>8} {'MQ/us wall':>11} {'MQ/us cpu':>10}")
for step in ("pafft", "pafft_warm", "rafft", "peak_matching", "pafft_warm_1t", "rafft_1t",
             "peak_matching_1t", "mq_align"):
    w, c = best(wall, step), best(cpu, step)
    rw = best(wall, "mq_align") / w
    rc = best(cpu, "mq_align") / c
    print(f"{step:18} {w:8.3f} {c:8.3f} {rw:11.2f} {rc:10.2f}")
print("targets (wall): PAFFT >= 5x and RAFFT >= 2x faster than MALDIquant alignSpectra")
print("pafft: first run after loading (its undo snapshot allocates); pafft_warm: a later run;")
print("_1t: the same on one thread")
PEOF

if [ "${SCALING:-1}" = 1 ]; then
    echo
    echo "scaling, one thread (load average $(cut -d' ' -f1-3 /proc/loadavg)):"
    VELTRANE_THREADS=1 "$BENCH" --scaling 3
    echo "scaling, default threads (load average $(cut -d' ' -f1-3 /proc/loadavg)):"
    "$BENCH" --scaling 3
fi
