#!/usr/bin/env bash
# The literature's baselines, the MAD noise and the S/N peak detection against R MALDIquant's,
# in one run on the same table (1000 spectra x 42000 points by default, made by the
# repository's own cohort generator inside the build folder):
#   snip100        SNIP, 100 iterations          vs estimateBaseline(method = "SNIP", iterations = 100)
#   tophat100      TopHat, half window 100       vs estimateBaseline(method = "TopHat", halfWindowSize = 100)
#   median100      running median, half window 100 vs estimateBaseline(method = "median", halfWindowSize = 100)
#   noise_mad      MAD noise of every spectrum   vs estimateNoise(method = "MAD") on every spectrum
#   peaks_average  S/N peaks on the average      vs detectPeaks(avg, "MAD", halfWindowSize = 20, SNR = 3)
#                  (both sides: the time of one call, from 100 calls timed together)
# Both sides time the baselines of every spectrum (the reference's estimateBaseline, which
# removeBaseline calls before subtracting). Ours runs with the default threads and with
# VELTRANE_THREADS=1; wall time is what a user waits, CPU time counts all threads. Ratios are
# peer / ours. The load average is printed with the table: the machine may be shared.
#
# Environment: BUILD (build folder, default build-bench in the checkout), SPECTRA and POINTS
# (cohort size, default 1000 and 42000), REPEATS (best of, default 2).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
SPECTRA=${SPECTRA:-1000}
POINTS=${POINTS:-42000}
REPEATS=${REPEATS:-2}

source "$ROOT/bench/bench_setup.sh"
bench_build methods_benchmark

bench_cohort

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" > "$WORK/load.txt"

echo "veltrane, default threads ..." >&2
env -u VELTRANE_THREADS "$BUILD/bench/methods_benchmark" "$DATA" --repeats "$REPEATS" > "$WORK/ours.txt"
echo "veltrane, VELTRANE_THREADS=1 ..." >&2
VELTRANE_THREADS=1 "$BUILD/bench/methods_benchmark" "$DATA" --repeats "$REPEATS" > "$WORK/ours1.txt"

echo "MALDIquant ..." >&2
Rscript - "$DATA" "$REPEATS" > "$WORK/r.txt" <<'REOF'
suppressPackageStartupMessages(library(MALDIquant))
args <- commandArgs(trailingOnly = TRUE)
repeats <- as.integer(args[2])
d <- if (requireNamespace("data.table", quietly = TRUE)) {
  data.table::fread(args[1], sep = ",", header = TRUE, data.table = FALSE, showProgress = FALSE)
} else read.csv(args[1], header = TRUE, check.names = FALSE, colClasses = "numeric")
x <- d[[1]]
sp <- lapply(seq_len(ncol(d) - 1), function(j) createMassSpectrum(mass = x, intensity = d[[j + 1]]))
rm(d); invisible(gc())
# `calls`: how many times expr runs in one timing (the clock counts milliseconds); the time
# printed is per call.
timed <- function(name, expr, calls = 1) {
  best <- c(Inf, Inf)
  for (r in seq_len(repeats)) {
    t0 <- proc.time()
    for (k in seq_len(calls)) eval.parent(substitute(expr))
    t <- proc.time() - t0
    best <- pmin(best, c(t[["user.self"]] + t[["sys.self"]], t[["elapsed"]]) / calls)
  }
  cat(sprintf("op=%s cpu=%.6f wall=%.6f\n", name, best[1], best[2]))
}
timed("snip100", b <- lapply(sp, estimateBaseline, method = "SNIP", iterations = 100))
timed("tophat100", b <- lapply(sp, estimateBaseline, method = "TopHat", halfWindowSize = 100))
timed("median100", b <- lapply(sp, estimateBaseline, method = "median", halfWindowSize = 100))
timed("noise_mad", b <- lapply(sp, estimateNoise, method = "MAD"))
avg <- averageMassSpectra(sp, method = "mean")
timed("peaks_average", p <- detectPeaks(avg, method = "MAD", halfWindowSize = 20, SNR = 3),
      calls = 100)
cat(sprintf("info=peaks_on_average value=%d\n", length(p)))
REOF
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >> "$WORK/load.txt"

python3 - "$WORK/ours.txt" "$WORK/ours1.txt" "$WORK/r.txt" "$WORK/load.txt" "$SPECTRA" "$POINTS" <<'PYEOF'
import sys

def read(path):
    ops, info = {}, {}
    for line in open(path):
        kv = dict(part.split("=", 1) for part in line.split())
        if "op" in kv:
            ops[kv["op"]] = (float(kv["wall"]), float(kv["cpu"]))
        elif "info" in kv:
            info[kv["info"]] = kv.get("value", line.strip())
    return ops, info

ours, info = read(sys.argv[1])
ours1, _ = read(sys.argv[2])
peer, peer_info = read(sys.argv[3])
print(f"{sys.argv[5]} spectra x {sys.argv[6]} points; times in s (best of runs), wall / cpu; "
      f"ratio = MALDIquant / ours")
for line in open(sys.argv[4]):
    print(line.strip())
print(f"{'operation':14} | {'ours ' + info.get('threads', '?') + ' threads':>15} | {'ours 1 thread':>15} | "
      f"{'MALDIquant':>15} | {'ratio wall':>10} {'ratio cpu':>9} | {'1 thread wall':>13}")
for op in ["snip100", "tophat100", "median100", "noise_mad", "peaks_average"]:
    m, m1, p = ours.get(op), ours1.get(op), peer.get(op)
    if not (m and m1 and p):
        print(f"{op:14} | missing measurement")
        continue
    ratio = lambda a, b: f"{a / b:9.1f}x" if b > 0 else "      inf"
    print(f"{op:14} | {m[0]:7.4f} {m[1]:7.4f} | {m1[0]:7.4f} {m1[1]:7.4f} | {p[0]:7.4f} {p[1]:7.4f} | "
          f"{ratio(p[0], m[0])} {ratio(p[1], m[1])} | {ratio(p[0], m1[0]):>13}")
print(f"peaks on the average: ours {info.get('peaks_on_average')}, MALDIquant "
      f"{peer_info.get('peaks_on_average')}")
PYEOF
