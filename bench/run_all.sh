#!/usr/bin/env bash
# Every benchmark, from a clean clone, and one table of the speed aims measured side by side with
# the named peers in this run:
#   bash bench/run_all.sh [--aims-only]
# The other bench/run_*_bench.sh scripts run first (each prints its own figures; --aims-only
# skips them), then the aims below, each ours against its peer on the same data and cores:
#   pipeline       import, tic, smooth, baseline, subtract, average, pick, RAFFT, pick, export
#                  vs R MALDIquant (bench/peers/peer_mq_trim.R, fread) and numpy/scipy
#                  (bench/peers/peer_py_trim.py, pandas), at 4 threads and at one
#   streamed       NSTREAM spectra as one table and as 20 files: bytes read against the input,
#                  time per spectrum against the in-memory run of N, peak RSS
#   MPI            -np 2 and -np 4 against -np 1 on one input, one thread per rank, outputs
#                  compared byte for byte
#   mzML import    an indexed zlib mzML of the cohort vs pymzml and MALDIquantForeign
#   RAFFT, PAFFT   vs MALDIquant alignSpectra on the same preprocessed spectra; results compared
#                  at 1 and 4 threads
#   memory         the in-memory pipeline's peak RSS against the raw matrix
# Ours runs pinned to a 4-core share (CORES, default the first 4 processors of this process's
# set), the peers on the same cores. Wall times on a shared machine follow its load: the load
# average is printed with the table, CPU time beside the wall time.
#
# Environment: BUILD (build folder, default build-bench under the source tree; configured with
# the benchmarks and MPI when new), N and M (cohort, default 1000 x 42000), NSTREAM (streamed
# spectra, default 5000), CORES (e.g. 0-3), MPIRUN_ARGS (more mpirun options for the MPI runs,
# e.g. "--mca pml ob1": Open MPI's on-node transport, which skips UCX's probing of network devices,
# about 0.2 s of every run's start here). All data go to a temporary folder removed at the end.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
BUILD=${BUILD:-$ROOT/build-bench}
N=${N:-1000}
M=${M:-42000}
NSTREAM=${NSTREAM:-5000}
AIMS_ONLY=0
[ "${1:-}" = "--aims-only" ] && AIMS_ONLY=1
PY=/usr/bin/python3  # the system interpreter, where the Debian packages go

# ---- packages -----------------------------------------------------------------------------
missing=()
"$PY" -c 'import numpy, scipy, pandas, pywt' 2>/dev/null ||
    missing+=(python3-numpy python3-scipy python3-pandas python3-pywt)
"$PY" -c 'import pymzml' 2>/dev/null || missing+=(python3-pymzml)
Rscript -e 'library(MALDIquant); library(data.table); library(MALDIquantForeign)' >/dev/null 2>&1 ||
    missing+=(r-base-core r-cran-maldiquant r-cran-data.table r-cran-maldiquantforeign)
command -v mpirun >/dev/null || missing+=(openmpi-bin libopenmpi-dev)
[ -x /usr/bin/time ] || missing+=(time)
command -v bc >/dev/null || missing+=(bc)
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing ${missing[*]}" >&2
    APT="apt-get -o DPkg::Lock::Timeout=900"
    $APT install -y -q --no-install-recommends "${missing[@]}" >&2 ||
        { $APT update -q >&2 && $APT install -y -q --no-install-recommends "${missing[@]}" >&2; }
fi

# ---- build --------------------------------------------------------------------------------
# First: the other benchmarks run the tool (and the MPI lines need it built with MPI) from $BUILD.
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_BUILD_BENCH=ON \
        -DVELTRANE_BUILD_GUI=OFF -DVELTRANE_MPI=ON >&2
elif ! grep -q '^VELTRANE_BUILD_BENCH:BOOL=ON' "$BUILD/CMakeCache.txt" ||
     ! grep -q '^VELTRANE_MPI:BOOL=ON' "$BUILD/CMakeCache.txt"; then
    cmake -S "$ROOT" -B "$BUILD" -DVELTRANE_BUILD_BENCH=ON -DVELTRANE_MPI=ON >&2
fi
cmake --build "$BUILD" --target veltrane-cli veltrane-make_cohort align_benchmark -j3 >&2
CLI=$BUILD/cli/veltrane-cli

# ---- the other benchmarks -----------------------------------------------------------------
if [ "$AIMS_ONLY" = 0 ]; then
    for script in bench/run_*_bench.sh; do
        echo "=== $script (load average $(cut -d' ' -f1-3 /proc/loadavg))"
        case $script in
            *align*) bash "$script" "$BUILD" || echo "$script failed" ;;
            # These take the build folder as their third argument, after the cohort's size.
            *scale* | *split*) bash "$script" "$N" "$M" "$BUILD" || echo "$script failed" ;;
            *large_cohort*) bash "$script" 20 "$M" "$BUILD" || echo "$script failed" ;;
            *) BUILD=$BUILD bash "$script" || echo "$script failed" ;;
        esac
    done
fi

# ---- data ---------------------------------------------------------------------------------
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
if [ -z "${CORES:-}" ]; then
    CORES=$("$PY" -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:4])))')
fi
PIN=(taskset -c "$CORES")
echo "cohort: $N x $M, streamed $NSTREAM x $M, cores $CORES" >&2
"$BUILD/examples/veltrane-make_cohort" "$N" "$M" 1 "$work/cohort.csv" >&2
"$BUILD/examples/veltrane-make_cohort" "$NSTREAM" "$M" 2 "$work/big.csv" >&2
"$PY" bench/split_cohort.py "$work/big.csv" $(( (NSTREAM + 19) / 20 )) "$work/big20"
raw=$(( N * M * 8 ))

# Runs a command; appends "NAME wall cpu rssKB" to the results.
results=$work/results
measure() {
    local name=$1; shift
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > "$work/out-$name" 2> "$work/err-$name" ||
        { echo "$name failed:" >&2; cat "$work/err-$name" >&2; echo "$name nan nan nan" >> "$results"; return 0; }
    awk -v n="$name" '{ printf "%s %s %.3f %s\n", n, $1, $2 + $3, $4 }' "$work/time" >> "$results"
}
: > "$results"

PIPE=(tic smooth --width 12 baseline subtract-baseline average pick-peaks align-rafft pick-peaks)
echo "pipeline ..." >&2
VELTRANE_THREADS=4 measure ours_pipeline_4 "${PIN[@]}" "$CLI" import-file "$work/cohort.csv" \
    "${PIPE[@]}" export-peaks "$work/peaks4.csv"
VELTRANE_THREADS=1 measure ours_pipeline_1 "${PIN[@]}" "$CLI" import-file "$work/cohort.csv" \
    "${PIPE[@]}" export-peaks "$work/peaks1.csv"
PEER_R_READERS=fread "${PIN[@]}" Rscript bench/peers/peer_mq_trim.R "$work/cohort.csv" "$work/mq" \
    > "$work/mq.log" 2>&1 || { cat "$work/mq.log" >&2; }
PEER_READERS=pandas "${PIN[@]}" "$PY" bench/peers/peer_py_trim.py "$work/cohort.csv" "$work/py" \
    > "$work/py.log" 2>&1 || { cat "$work/py.log" >&2; }

echo "streamed ..." >&2
printf '%s\n' "tic" "smooth --width 12" "baseline" "subtract-baseline" "average" "pick-peaks" \
    "align-rafft" "export-peaks $work/stream-out/peaks.csv" > "$work/stream.txt"
mkdir -p "$work/stream-out" "$work/tmp"
VELTRANE_THREADS=4 measure ours_inmemory "${PIN[@]}" "$CLI" import-file "$work/cohort.csv" \
    --recipe "$work/stream.txt"
VELTRANE_THREADS=4 VELTRANE_STREAM_IO=1 measure ours_stream_table "${PIN[@]}" "$CLI" run \
    --recipe "$work/stream.txt" --stream --temp "$work/tmp" "$work/big.csv"
VELTRANE_THREADS=4 VELTRANE_STREAM_IO=1 measure ours_stream_files "${PIN[@]}" "$CLI" run \
    --recipe "$work/stream.txt" --stream --temp "$work/tmp" "$work/big20"
big_bytes=$(stat -c %s "$work/big.csv")

echo "MPI ..." >&2
mpi_same=yes
for np in 1 2 4; do
    mkdir -p "$work/mpi$np"
    sed "s|$work/stream-out|$work/mpi$np|" "$work/stream.txt" > "$work/mpi$np.txt"
    # shellcheck disable=SC2086
    VELTRANE_THREADS=1 measure "ours_mpi_np$np" "${PIN[@]}" mpirun ${MPIRUN_ARGS:-} --oversubscribe \
        --bind-to none -np "$np" "$CLI" run --recipe "$work/mpi$np.txt" --stream --temp "$work/tmp" "$work/cohort.csv"
    cmp -s "$work/mpi1/peaks.csv" "$work/mpi$np/peaks.csv" || mpi_same=no
done

echo "mzML ..." >&2
"$CLI" import-file "$work/cohort.csv" export-mzml "$work/cohort.mzML" > /dev/null
VELTRANE_THREADS=4 measure ours_mzml_4 "${PIN[@]}" "$CLI" import-file "$work/cohort.mzML" info
measure pymzml "${PIN[@]}" "$PY" -c '
import sys, pymzml
n = 0
for s in pymzml.run.Reader(sys.argv[1]):
    if s.ms_level is not None or True:
        mz, i = s.mz, s.i
        n += len(i)
print(n)' "$work/cohort.mzML"
measure mqforeign "${PIN[@]}" Rscript -e 'suppressMessages(library(MALDIquantForeign));
    s <- importMzMl(commandArgs(TRUE)[1], verbose = FALSE); cat(length(s), "\n")' "$work/cohort.mzML"

echo "alignment ..." >&2
Rscript bench/peers/mq_align_preprocess.R "$work/cohort.csv" "$work/pre.csv" >&2
VELTRANE_THREADS=4 "${PIN[@]}" "$BUILD/bench/align_benchmark" --cohort "$work/pre.csv" > "$work/align.log" 2>&1 ||
    { echo "align_benchmark failed" >&2; cat "$work/align.log" >&2; }
"${PIN[@]}" Rscript bench/peers/mq_align.R "$work/pre.csv" >> "$work/align.log" 2>&1 ||
    echo "alignSpectra failed" >&2
align_same=yes
for method in align-rafft align-pafft; do
    for t in 1 4; do
        VELTRANE_THREADS=$t "$CLI" import-file "$work/pre.csv" average "$method" export-single "$work/al-$t.csv" > /dev/null ||
            align_same=no
    done
    cmp -s "$work/al-1.csv" "$work/al-4.csv" || align_same=no
done

# ---- the table ----------------------------------------------------------------------------
"$PY" - "$work" "$raw" "$big_bytes" "$N" "$NSTREAM" "$mpi_same" "$align_same" "$CORES" <<'PYEOF'
import os, re, sys
work, raw, big_bytes, n, nstream, mpi_same, align_same, cores = sys.argv[1:]
raw, big_bytes, n, nstream = int(raw), int(big_bytes), int(n), int(nstream)
res = {}
for line in open(os.path.join(work, "results")):
    name, wall, cpu, rss = line.split()
    res[name] = (float(wall), float(cpu), float(rss) * 1024)

def steps(path):
    out = {}
    try:
        for line in open(path):
            m = re.match(r"step=(\S+) seconds=(\S+)(?: cpu=(\S+))?", line)
            if m:
                out[m[1]] = (float(m[2]), float(m[3]) if m[3] else float("nan"))
    except OSError:
        pass
    return out

mq, py, al = steps(os.path.join(work, "mq.log")), steps(os.path.join(work, "py.log")), steps(os.path.join(work, "align.log"))
def io_read(name):
    total = 0
    try:
        for line in open(os.path.join(work, "err-" + name)):
            m = re.match(r"io: process \d+ read (\d+) bytes", line)
            if m:
                total += int(m[1])
    except OSError:
        pass
    return total

nan = float("nan")
rows = []
def row(op, ours, threads, peer, peer_wall, ratio, aim, met):
    rows.append((op, ours, threads, peer, peer_wall, ratio, aim, met))
def t(name):
    return res.get(name, (nan, nan, nan))
def fmt(x, spec="%.2f"):
    return "-" if x != x else spec % x

def vs(op, ours_name, threads, peer, peer_time, aim):
    w, c, _ = t(ours_name)
    r = peer_time / w if w == w else nan
    row(op, f"{fmt(w)} / {fmt(c)}", threads, peer, fmt(peer_time), fmt(r, "%.1fx"), f">= {aim}x",
        "met" if r >= aim else "NOT met")

mq_total = mq.get("pipeline_total", (nan,))[0]
py_total = py.get("pipeline_total", (nan,))[0]
vs(f"pipeline {n} spectra", "ours_pipeline_4", 4, "MALDIquant", mq_total, 25)
vs(f"pipeline {n} spectra", "ours_pipeline_1", 1, "MALDIquant", mq_total, 8)
vs(f"pipeline {n} spectra", "ours_pipeline_4", 4, "numpy/scipy", py_total, 15)

mem_w = t("ours_inmemory")[0] / n
for name, label in (("ours_stream_table", "one table"), ("ours_stream_files", "20 files")):
    w, c, rss = t(name)
    read = io_read(name)
    row(f"streamed {nstream}, {label}: bytes read", f"{read / 1e9:.2f} GB", 4, "input",
        f"{big_bytes / 1e9:.2f} GB", fmt(read / big_bytes, "%.2fx"), "<= 3x",
        "met" if read <= 3 * big_bytes else "NOT met")
    per = w / nstream
    row(f"streamed {nstream}, {label}: s per spectrum", f"{fmt(w)} / {fmt(c)} ({per * 1e3:.2f} ms)", 4,
        f"in-memory {n}", f"{mem_w * 1e3:.2f} ms", fmt(per / mem_w, "%.2fx"), "<= 1.3x",
        "met" if per <= 1.3 * mem_w else "NOT met")
    row(f"streamed {nstream}, {label}: peak RSS", f"{rss / 2**20:.0f} MiB", 4, "-", "-", "-",
        "<= 2048 MiB", "met" if rss <= 2 * 2**30 else "NOT met")

w1 = t("ours_mpi_np1")[0]
for np_, aim in ((2, 1.85), (4, 3.4)):
    w, c, _ = t(f"ours_mpi_np{np_}")
    r = w1 / w
    row(f"MPI -np {np_} vs -np 1, one input", f"{fmt(w)} / {fmt(c)}", f"{np_}x1", "-np 1",
        fmt(w1), fmt(r, "%.2fx"), f">= {aim}x", "met" if r >= aim else "NOT met")
row("MPI outputs byte-identical", "-", "-", "-np 1", "-", "-", "identical",
    "met" if mpi_same == "yes" else "NOT met")

vs(f"mzML import {n} spectra", "ours_mzml_4", 4, "pymzml", t("pymzml")[0], 5)
vs(f"mzML import {n} spectra", "ours_mzml_4", 4, "MALDIquantForeign", t("mqforeign")[0], 30)
decoded = raw + 8 * (raw // (8 * n))  # the intensities and one m/z axis, as doubles
rss = t("ours_mzml_4")[2]
row("mzML import: peak RSS / decoded data", f"{rss / 2**20:.0f} MiB", 4, "decoded",
    f"{decoded / 2**20:.0f} MiB", fmt(rss / decoded, "%.2fx"), "<= 1.5x",
    "met" if rss <= 1.5 * decoded else "NOT met")

mq_align = al.get("mq_align", (nan, nan))[0]
for step, label in (("rafft", "RAFFT"), ("pafft_warm", "PAFFT")):
    w, c = al.get(step, (nan, nan))
    r = mq_align / w
    row(f"{label} alignment {n} spectra", f"{fmt(w, '%.3f')} / {fmt(c, '%.3f')}", 4,
        "alignSpectra", fmt(mq_align), fmt(r, "%.1fx"), ">= 10x", "met" if r >= 10 else "NOT met")
row("RAFFT, PAFFT: 1 vs 4 threads", "-", "1, 4", "-", "-", "-", "bit-identical",
    "met" if align_same == "yes" else "NOT met")

w, c, rss = t("ours_pipeline_4")
row("in-memory pipeline: peak RSS / raw matrix", f"{rss / 2**20:.0f} MiB", 4, "raw matrix",
    f"{raw / 2**20:.0f} MiB", fmt(rss / raw, "%.2fx"), "<= 2.5x", "met" if rss <= 2.5 * raw else "NOT met")

la = os.getloadavg()
print(f"\nload average {la[0]:.2f} {la[1]:.2f} {la[2]:.2f}; {os.cpu_count()} processors, ours and the "
      f"peers pinned to {cores}; ours: wall / CPU seconds; ratio: peer / ours for times, ours / "
      "reference for bytes and memory")
head = ("operation", "ours (wall / CPU s)", "threads", "peer", "peer (s)", "ratio", "aim", "")
widths = [max(len(str(r[k])) for r in rows + [head]) for k in range(len(head))]
for r in [head] + rows:
    print(" | ".join(str(v).ljust(widths[k]) for k, v in enumerate(r)))
PYEOF
