#!/usr/bin/env bash
# Import speed and memory, side by side with the peers' readers in one run:
#  - loadTextFile on a 1000 x 42000 cohort table (about 330 MB) against pandas.read_csv (C
#    engine) and, when R's data.table is installed, fread on one thread, same file, interleaved;
#  - loadFolder on the same data as 1000 two-column files, per byte against loadTextFile.
# Each importer runs in a process of its own, with the default thread count and again with
# VELTRANE_THREADS=1. Prints every run, then ratios for wall time (the target) and processor
# time: peer seconds / our seconds (> 1 means faster here), and the importers' peak resident
# memory against the data held as doubles. The load average is printed with the runs: on a
# shared machine wall times mean little unless it is low.
#
# Environment: BUILD (build folder, default build-bench under the source tree), DATA (folder for the
# generated data, kept; by default a temporary folder removed at the end), N and M (spectra and points, default
# 1000 and 42000), REPS (interleaved repetitions, default 2), FOLDER=0 skips the folder part.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
DATA=${DATA:-$SCRATCH/data}
N=${N:-1000}
M=${M:-42000}
REPS=${REPS:-2}
FOLDER=${FOLDER:-1}
PY=/usr/bin/python3  # the system interpreter, where the Debian packages go

if ! "$PY" -c 'import numpy, pandas' 2>/dev/null; then
    echo "installing python3-pandas" >&2
    apt-get install -y -q python3-numpy python3-pandas >&2
fi

BIN=$BUILD/bench/import_benchmark
if [ ! -x "$BIN" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_BUILD_BENCH=ON \
        -DVELTRANE_BUILD_GUI=OFF >&2
fi
cmake --build "$BUILD" --target import_benchmark -j2 >&2

mkdir -p "$DATA"
TABLE=$DATA/cohort_${N}x${M}.csv
if [ ! -f "$TABLE" ]; then
    "$PY" "$ROOT/bench/make_cohort.py" "$N" "$M" 1 "$TABLE" >&2
fi

HAVE_FREAD=0
if command -v Rscript >/dev/null && Rscript -e 'quit(status = !requireNamespace("data.table", quietly = TRUE))' 2>/dev/null; then
    HAVE_FREAD=1
fi

pandas_read() {
    "$PY" - "$TABLE" <<'PYEOF'
import resource, sys, time
import pandas
t = time.perf_counter()
c = time.process_time()
df = pandas.read_csv(sys.argv[1], engine="c")
s = time.perf_counter() - t
c = time.process_time() - c
print("step=pandas_read_csv seconds=%.3f cpu_seconds=%.3f shape=%dx%d peak_rss_MB=%.0f"
      % (s, c, df.shape[0], df.shape[1], resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))
PYEOF
}

fread_read() {
    Rscript -e 'suppressMessages(library(data.table)); setDTthreads(1); f <- commandArgs(TRUE)[1];
                t <- proc.time(); d <- fread(f); s <- proc.time() - t;
                cat(sprintf("step=fread seconds=%.3f cpu_seconds=%.3f shape=%dx%d\n", s[["elapsed"]],
                            s[["user.self"]] + s[["sys.self"]], nrow(d), ncol(d)))' "$TABLE"
}

LOG=$SCRATCH/log
if [ "$FOLDER" = 1 ] && [ ! -d "$DATA/folder_${N}x${M}" ]; then
    echo "writing the folder of two-column files" >&2
    "$BIN" --folder "$DATA/folder_${N}x${M}" "$TABLE" >/dev/null
fi
ours() {  # ours SUFFIX ARGS...: one importer run, its step names tagged with SUFFIX
    local suffix=$1
    shift
    "$BIN" "$@" | sed -E "s/^(step|info)=([A-Za-z_]+)/\1=\2$suffix/"
}
for rep in $(seq "$REPS"); do
    echo "--- run $rep, load average: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$LOG"
    ours "" "$TABLE" | tee -a "$LOG"
    VELTRANE_THREADS=1 ours _1thread "$TABLE" | tee -a "$LOG"
    pandas_read | tee -a "$LOG"
    if [ "$HAVE_FREAD" = 1 ]; then fread_read | tee -a "$LOG"; fi
    if [ "$FOLDER" = 1 ]; then
        ours "" --folder "$DATA/folder_${N}x${M}" | tee -a "$LOG"
        VELTRANE_THREADS=1 ours _1thread --folder "$DATA/folder_${N}x${M}" | tee -a "$LOG"
    fi
done

"$PY" - "$LOG" <<'PYEOF'
import re, sys
wall, cpu, size = {}, {}, {}
for line in open(sys.argv[1]):
    m = re.match(r"step=(\S+) seconds=(\S+)(?: cpu_seconds=(\S+))?", line)
    if m:
        wall.setdefault(m.group(1), []).append(float(m.group(2)))
        if m.group(3):
            cpu.setdefault(m.group(1), []).append(float(m.group(3)))
        b = re.search(r" bytes=(\d+)", line)
        if b:
            size[m.group(1)] = float(b.group(1))
print("\nbest of runs, wall seconds: " + ", ".join("%s %.3f" % (k, min(v)) for k, v in wall.items()))
print("best of runs, processor seconds: " + ", ".join("%s %.3f" % (k, min(v)) for k, v in cpu.items()))
for ours in ("loadTextFile", "loadTextFile_1thread"):
    for peer, target in (("pandas_read_csv", 4.0), ("fread", None)):
        for kind, runs in (("wall", wall), ("processor", cpu)):
            if peer in runs and ours in runs:
                paired = [p / o for p, o in zip(runs[peer], runs[ours])]
                print("ratio=%s/%s %s time, per run: %s, best/best %.2f%s" % (
                    peer, ours, kind, ", ".join("%.2f" % r for r in paired), min(runs[peer]) / min(runs[ours]),
                    "  (target >= %.0f)" % target if target and ours == "loadTextFile" and kind == "wall" else ""))
for suffix in ("", "_1thread"):
    folder, table = "loadFolder" + suffix, "loadTextFile" + suffix
    for kind, runs in (("wall", wall), ("processor", cpu)):
        if folder in runs and table in runs and folder in size and table in size:
            ratio = (size[folder] / min(runs[folder])) / (size[table] / min(runs[table]))
            print("ratio=%s_vs_%s_per_byte %s time, best of runs: %.2f%s" % (
                folder, table, kind, ratio, "  (target >= 1)" if not suffix and kind == "wall" else ""))
PYEOF
