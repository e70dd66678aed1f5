#!/usr/bin/env bash
# Spectrum file import against the peers' readers, in one run on the same files:
#  - Import File on a 1000 x 42000 cohort as one indexed mzML (zlib, 64-bit m/z, 32-bit
#    intensities) against R MALDIquantForeign's importMzMl and python3-pymzml (every spectrum's
#    m/z and intensity arrays decoded);
#  - Import Folder on the same cohort as 1000 Bruker flex acquisitions against
#    MALDIquantForeign's importBrukerFlex;
#  - our peak resident memory against the decoded data.
# Everything is made from the repository alone: the cohort table by examples/make_cohort, the
# mzML and the flex folder from it by bench/formats_benchmark, all inside the build folder.
# Prints every run with the load average, then the ratios: peer seconds / our seconds (> 1 means
# faster here), wall and processor time. On a shared machine wall times mean little unless the
# load is low.
#
# Environment: BUILD (build folder, default build-bench under the source tree), N and M
# (spectra and points, default 1000 and 42000), REPS (interleaved repetitions, default 1),
# PEERS_R=0 / PEERS_PY=0 leave a peer out.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
N=${N:-1000}
M=${M:-42000}
REPS=${REPS:-1}
PEERS_R=${PEERS_R:-1}
PEERS_PY=${PEERS_PY:-1}
PY=/usr/bin/python3  # the system interpreter, where the Debian packages go
DATA=$BUILD/formats-data

if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_BUILD_BENCH=ON \
        -DVELTRANE_BUILD_GUI=OFF >&2
fi
cmake --build "$BUILD" --target formats_benchmark veltrane-make_cohort -j2 >&2
BIN=$BUILD/bench/formats_benchmark

mkdir -p "$DATA"
TABLE=$DATA/cohort_${N}x${M}.csv
MZML=$DATA/cohort_${N}x${M}.mzML
FLEX=$DATA/flex_${N}x${M}
if [ ! -f "$TABLE" ]; then "$BUILD/examples/veltrane-make_cohort" "$N" "$M" 1 "$TABLE" >&2; fi
if [ ! -f "$MZML" ] || [ ! -d "$FLEX" ]; then
    rm -rf "$FLEX"
    echo "writing the mzML file and the flex acquisitions" >&2
    "$BIN" --make "$TABLE" "$MZML" "$FLEX"
fi

r_import() {  # r_import importMzMl|importBrukerFlex PATH
    Rscript -e 'suppressMessages(library(MALDIquantForeign)); a <- commandArgs(TRUE);
                t <- proc.time(); s <- get(a[1])(a[2], verbose = FALSE); e <- proc.time() - t;
                cat(sprintf("step=R_%s seconds=%.3f cpu_seconds=%.3f spectra=%d points=%d\n", a[1], e[["elapsed"]],
                            e[["user.self"]] + e[["sys.self"]], length(s), length(MALDIquant::mass(s[[1]]))))' "$1" "$2"
}

pymzml_import() {
    "$PY" - "$MZML" <<'PYEOF'
import sys, time
import pymzml
t = time.perf_counter()
c = time.process_time()
n = points = 0
for s in pymzml.run.Reader(sys.argv[1]):
    mz, i = s.mz, s.i
    n += 1
    points = len(mz)
print("step=pymzml seconds=%.3f cpu_seconds=%.3f spectra=%d points=%d"
      % (time.perf_counter() - t, time.process_time() - c, n, points))
PYEOF
}

LOG=$(mktemp)
trap 'rm -f "$LOG"' EXIT
for rep in $(seq "$REPS"); do
    echo "--- run $rep, load average: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$LOG"
    "$BIN" "$MZML" | tee -a "$LOG"
    if [ "$PEERS_PY" = 1 ]; then pymzml_import | tee -a "$LOG"; fi
    if [ "$PEERS_R" = 1 ]; then r_import importMzMl "$MZML" | tee -a "$LOG"; fi
    "$BIN" "$FLEX" | tee -a "$LOG"
    if [ "$PEERS_R" = 1 ]; then r_import importBrukerFlex "$FLEX" | tee -a "$LOG"; fi
    echo "--- end of run $rep, load average: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$LOG"
done

"$PY" - "$LOG" <<'PYEOF'
import re, sys
wall, cpu, mem = {}, {}, {}
for line in open(sys.argv[1]):
    m = re.match(r"step=(\S+) seconds=(\S+) cpu_seconds=(\S+)", line)
    if m:
        wall.setdefault(m.group(1), []).append(float(m.group(2)))
        cpu.setdefault(m.group(1), []).append(float(m.group(3)))
    m = re.match(r"info=(\S+)_memory .*peak_ratio_decoded=(\S+) peak_ratio_held=(\S+)", line)
    if m:
        mem.setdefault(m.group(1), []).append((float(m.group(2)), float(m.group(3))))
print("\nbest of runs, wall seconds: " + ", ".join("%s %.2f" % (k, min(v)) for k, v in wall.items()))
print("best of runs, processor seconds: " + ", ".join("%s %.2f" % (k, min(v)) for k, v in cpu.items()))
for ours, peer, target in (("ours_mzml", "R_importMzMl", 3), ("ours_mzml", "pymzml", 1),
                           ("ours_flex_folder", "R_importBrukerFlex", 3)):
    if ours in wall and peer in wall:
        print("ratio=%s/%s wall %.2f (target >= %g), processor %.2f" % (
            peer, ours, min(wall[peer]) / min(wall[ours]), target, min(cpu[peer]) / min(cpu[ours])))
for ours, runs in mem.items():
    print("ratio=%s_peak_memory/decoded_data %.2f (target < 1.5); against the data the set keeps "
          "(its intensities and one axis) %.2f" % (ours, max(r[0] for r in runs), max(r[1] for r in runs)))
PYEOF
