#!/usr/bin/env bash
# Smoothing, wavelet denoising, baselines and peak picking, side by side with the peers in one
# run on the same table:
#   smoothing      all spectra, 25-point filter    vs scipy.signal.savgol_filter(25, 3)
#   denoising      all spectra, sym4 shrinkage     vs pywt wavedec / soft threshold / waverec
#                                                     ('sym4', mode 'periodization')
#   baselines      calculateBaselines(20)          vs MALDIquant removeBaseline(method = "SNIP")
#   peak picking   pickPeaks(21, 0.5, 1.5)         vs MALDIquant detectPeaks(method = "MAD",
#                                                     halfWindowSize = 10) on every spectrum
# Every program loads the table itself; only the operations are timed, by wall time (what a
# user waits, the measure of the targets) and CPU time (all threads of the process; the
# machine may be shared). Ours runs twice: with the default threads and with
# VELTRANE_THREADS=1. Ratios are peer time / our time. Baselines are shown three ways: with
# the peaks of a pick in place (into new storage, as the first estimate of a loaded set),
# from scratch (the temporary pick included) and again into the storage of earlier baselines.
# The last lines show that one baseline estimate on 10x the points (and 10x the peaks) costs
# about 10x, and what the new baseline storage alone costs (populated as the estimate does, after
# a pause, with nothing computed) against the time the 10x target allows.
#
# Environment: BUILD (build folder, default build-bench under the source tree), DATA (table;
# by default bench/make_cohort.py 1000 42000 1 makes one in a temporary folder, removed at the end).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
PY=/usr/bin/python3  # the system interpreter, where the Debian packages go

missing=()
"$PY" -c 'import numpy, scipy' 2>/dev/null || missing+=(python3-numpy python3-scipy)
"$PY" -c 'import pywt' 2>/dev/null || missing+=(python3-pywt)
"$PY" -c 'import pandas' 2>/dev/null || missing+=(python3-pandas)
{ command -v Rscript >/dev/null && Rscript -e 'library(MALDIquant)' >/dev/null 2>&1; } ||
    missing+=(r-cran-maldiquant)
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing ${missing[*]}" >&2
    APT="apt-get -o DPkg::Lock::Timeout=900"
    $APT install -y -q "${missing[@]}" >&2 || { $APT update -q >&2 && $APT install -y -q "${missing[@]}" >&2; }
fi

BIN=$BUILD/bench/preprocess_benchmark
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_BUILD_BENCH=ON \
        -DVELTRANE_BUILD_GUI=OFF >&2
elif ! grep -q '^VELTRANE_BUILD_BENCH:BOOL=ON' "$BUILD/CMakeCache.txt"; then
    cmake -S "$ROOT" -B "$BUILD" -DVELTRANE_BUILD_BENCH=ON >&2
fi
cmake --build "$BUILD" --target preprocess_benchmark -j2 >&2

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
if [ -z "${DATA:-}" ]; then
    DATA=$WORK/syn1000.csv
    "$PY" "$ROOT/bench/make_cohort.py" 1000 42000 1 "$DATA" >&2
fi

echo "veltrane, default threads ..." >&2
env -u VELTRANE_THREADS "$BIN" "$DATA" > "$WORK/ours.txt"
echo "veltrane, VELTRANE_THREADS=1 ..." >&2
VELTRANE_THREADS=1 "$BIN" "$DATA" > "$WORK/ours1.txt"

echo "python peers ..." >&2
"$PY" - "$DATA" > "$WORK/python.txt" <<'PYEOF'
import sys, time
import numpy as np
import pywt
from scipy import signal

def timed(name, fn):
    c0, w0 = time.process_time(), time.perf_counter()
    out = fn()
    print(f"op={name} cpu={time.process_time() - c0:.4f} wall={time.perf_counter() - w0:.4f}",
          flush=True)
    return out

with open(sys.argv[1]) as fh:
    fh.readline()
    table = np.loadtxt(fh, delimiter=",", dtype=np.float64, ndmin=2)
Y = np.ascontiguousarray(table[:, 1:].T)
del table
m = Y.shape[1]

timed("smooth_sg25", lambda: signal.savgol_filter(Y, 25, 3, axis=1))

def denoise():
    w = pywt.Wavelet("sym4")
    level = pywt.dwt_max_level(m, w.dec_len)
    coeffs = pywt.wavedec(Y, w, mode="periodization", level=level, axis=-1)
    d = coeffs[-1]
    sigma = np.median(np.abs(d - np.median(d, axis=-1, keepdims=True)), axis=-1) / 0.6745
    thr = (sigma * np.sqrt(2.0 * np.log(m)))[:, None]
    for i in range(1, len(coeffs)):
        c = coeffs[i]
        coeffs[i] = np.sign(c) * np.maximum(np.abs(c) - thr, 0.0)
    return pywt.waverec(coeffs, w, mode="periodization", axis=-1)[:, :m]

timed("denoise_sym4", denoise)
PYEOF

echo "R peers ..." >&2
Rscript - "$DATA" > "$WORK/r.txt" <<'REOF'
suppressPackageStartupMessages(library(MALDIquant))
path <- commandArgs(trailingOnly = TRUE)[1]
d <- read.csv(path, header = TRUE, check.names = FALSE, colClasses = "numeric")
x <- d[[1]]
sp <- lapply(seq_len(ncol(d) - 1), function(j) createMassSpectrum(mass = x, intensity = d[[j + 1]]))
rm(d); invisible(gc())
timed <- function(name, expr) {
  t0 <- proc.time()
  force(expr)
  t <- proc.time() - t0
  cat(sprintf("op=%s cpu=%.4f wall=%.4f\n", name, t[["user.self"]] + t[["sys.self"]],
              t[["elapsed"]]))
}
timed("baselines", b <- removeBaseline(sp, method = "SNIP"))
timed("pick_peaks", p <- detectPeaks(sp, method = "MAD", halfWindowSize = 10))
REOF

"$PY" - "$WORK/ours.txt" "$WORK/ours1.txt" "$WORK/python.txt" "$WORK/r.txt" <<'PYEOF'
import os, sys

def read(path):
    ops, info = {}, []
    for line in open(path):
        if line.startswith("op="):
            kv = dict(part.split("=", 1) for part in line.split())
            ops[kv["op"]] = (float(kv["wall"]), float(kv["cpu"]))
        elif line.startswith("info="):
            info.append(line.strip())
    return ops, info

ours, info = read(sys.argv[1])
ours1, info1 = read(sys.argv[2])
py, _ = read(sys.argv[3])
r, _ = read(sys.argv[4])
threads = next((l.split("value=")[1] for l in info if l.startswith("info=threads")), "?")
rows = [
    ("smoothing, 25 points", "smooth_sg25", "scipy savgol_filter(25, 3)", py.get("smooth_sg25"), 5),
    ("wavelet denoising", "denoise_sym4", "pywt sym4 periodization", py.get("denoise_sym4"), 3),
    ("baselines, new storage", "baselines_with_peaks", "MALDIquant SNIP", r.get("baselines"), 10),
    ("baselines, new storage, again", "baselines_new_storage_again", "MALDIquant SNIP", r.get("baselines"), 10),
    ("baselines, storage reused", "baselines_storage_reused", "MALDIquant SNIP", r.get("baselines"), 10),
    ("baselines, from scratch (with pick)", "baselines_from_scratch", "MALDIquant SNIP", r.get("baselines"), 10),
    ("pickPeaks", "pick_peaks", "MALDIquant detectPeaks MAD hws 10", r.get("pick_peaks"), 2),
]
print(f"load average {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f} {os.getloadavg()[2]:.2f}; "
      f"times in s, wall / cpu; ratio = peer / ours; target on wall time")
head = (f"{'operation':36} | {'ours ' + threads + ' threads':>15} | {'ours 1 thread':>15} | "
        f"{'peer':33} {'wall':>6} {'cpu':>6} | {'ratio wall':>10} {'ratio cpu':>9} | "
        f"{'1 thread wall':>13} {'cpu':>6} | {'target':>6}")
print(head)
for label, key, peer, theirs, target in rows:
    mine, mine1 = ours.get(key), ours1.get(key)
    if mine is None or mine1 is None or theirs is None:
        print(f"{label:36} | missing measurement")
        continue
    ok = "met" if theirs[0] / mine[0] >= target else "NOT met"
    print(f"{label:36} | {mine[0]:7.3f} {mine[1]:7.3f} | {mine1[0]:7.3f} {mine1[1]:7.3f} | "
          f"{peer:33} {theirs[0]:6.2f} {theirs[1]:6.2f} | "
          f"{theirs[0] / mine[0]:9.1f}x {theirs[1] / mine[1]:8.1f}x | "
          f"{theirs[0] / mine1[0]:12.1f}x {theirs[1] / mine1[1]:5.1f}x | {target:5}x {ok}")
alone, peer = ours.get("baseline_storage_alone"), r.get("baselines")
if alone and peer:
    print(f"new baseline storage alone (populated, nothing computed): {alone[0]:.3f} s wall "
          f"= {alone[0] / (peer[0] / 10) * 100:.0f} % of a tenth of the peer's time "
          f"({peer[0] / 10:.3f} s)")
for line in info:
    print(line)
for line in info1:
    if line.startswith("info=baseline_scaling"):
        print(line + " (1 thread)")
PYEOF
