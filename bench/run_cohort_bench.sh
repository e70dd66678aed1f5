#!/usr/bin/env bash
# The peak-matrix steps of the cohort analysis against R MALDIquant's, in one run on the same
# peaks: MALDIquant detects the peaks of every spectrum (detectPeaks, MAD, half window 20,
# S/N 3; not timed) and writes them; both sides then time
#   bin     binPeaks(method = "strict", tolerance = 0.002)      vs binPeaks
#   filter  filterPeaks(minFrequency = 0.25, labels, merged)   vs filterBins(..., classes)
#   matrix  intensityMatrix(peaks, spectra)                     vs intensityMatrix + fill
# on the cohort made by the repository's own generator (1000 spectra x 42000 points by default),
# both sides subtracting SNIP baselines (100 iterations, not timed) first, so that the spectra
# have their peaks and both fill the matrix from the same values. The first half of the spectra is
# class a, the rest class b. Ratios are MALDIquant / ours. Our side also prints the time of
# the statistics, the PCA and the classifier on its matrix. The bins and kept columns of both
# sides are printed: they must agree.
#
# Environment: BUILD (build folder, default build-bench), SPECTRA, POINTS, REPEATS (best of).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
SPECTRA=${SPECTRA:-1000}
POINTS=${POINTS:-42000}
REPEATS=${REPEATS:-2}

source "$ROOT/bench/bench_setup.sh"
bench_build cohort_benchmark

bench_cohort

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" > "$WORK/load.txt"

echo "MALDIquant ..." >&2
Rscript - "$DATA" "$REPEATS" "$WORK" > "$WORK/r.txt" <<'REOF'
suppressPackageStartupMessages(library(MALDIquant))
args <- commandArgs(trailingOnly = TRUE)
repeats <- as.integer(args[2]); work <- args[3]
d <- if (requireNamespace("data.table", quietly = TRUE)) {
  data.table::fread(args[1], sep = ",", header = TRUE, data.table = FALSE, showProgress = FALSE)
} else read.csv(args[1], header = TRUE, check.names = FALSE, colClasses = "numeric")
x <- d[[1]]
sp <- lapply(seq_len(ncol(d) - 1), function(j) createMassSpectrum(mass = x, intensity = d[[j + 1]]))
rm(d); invisible(gc())
sp <- removeBaseline(sp, method = "SNIP", iterations = 100)
peaks <- detectPeaks(sp, method = "MAD", halfWindowSize = 20, SNR = 3)
con <- file(file.path(work, "peaks.csv"), "w")
writeLines("spectrum,mz,intensity", con)
for (i in seq_along(peaks))
  writeLines(sprintf("%d,%.17g,%.17g", i, mass(peaks[[i]]), intensity(peaks[[i]])), con)
close(con)
labels <- rep(c("a", "b"), c(length(sp) %/% 2, length(sp) - length(sp) %/% 2))
timed <- function(name, expr) {
  best <- c(Inf, Inf)
  for (r in seq_len(repeats)) {
    t0 <- proc.time()
    eval.parent(substitute(expr))
    t <- proc.time() - t0
    best <- pmin(best, c(t[["user.self"]] + t[["sys.self"]], t[["elapsed"]]))
  }
  cat(sprintf("op=%s cpu=%.6f wall=%.6f\n", name, best[1], best[2]))
}
timed("bin", b <- binPeaks(peaks, method = "strict", tolerance = 0.002))
timed("filter", f <- filterPeaks(b, minFrequency = 0.25, labels = labels, mergeWhitelists = TRUE))
timed("matrix", im <- intensityMatrix(f, sp))
cat(sprintf("info=peaks value=%d\n", sum(lengths(peaks))))
cat(sprintf("info=bins value=%d\n", length(unique(unlist(lapply(b, mass))))))
cat(sprintf("info=kept value=%d\n", ncol(im)))
cat(sprintf("info=matrix_sum value=%.17g\n", sum(im)))
REOF
echo "veltrane ..." >&2
"$BUILD/bench/cohort_benchmark" "$DATA" "$WORK/peaks.csv" --repeats "$REPEATS" --snip > "$WORK/ours.txt"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >> "$WORK/load.txt"

python3 - "$WORK/ours.txt" "$WORK/r.txt" "$WORK/load.txt" "$SPECTRA" "$POINTS" <<'PYEOF'
import sys

def read(path):
    ops, info = {}, {}
    for line in open(path):
        kv = dict(part.split("=", 1) for part in line.split())
        if "op" in kv:
            ops[kv["op"]] = (float(kv["wall"]), float(kv["cpu"]))
        elif "info" in kv:
            info[kv["info"]] = kv.get("value", "")
    return ops, info

ours, info = read(sys.argv[1])
peer, peer_info = read(sys.argv[2])
print(f"{sys.argv[4]} spectra x {sys.argv[5]} points; seconds (best of runs), wall / cpu; "
      f"ratio = MALDIquant / ours; ours on {info.get('threads')} threads")
for line in open(sys.argv[3]):
    print(line.strip())
print(f"peaks: {peer_info.get('peaks')} (MALDIquant's detection, binned by both)")
print(f"{'step':8} | {'ours':>17} | {'MALDIquant':>17} | {'ratio wall':>10} {'ratio cpu':>9}")
total_o = [0.0, 0.0]; total_p = [0.0, 0.0]
ratio = lambda a, b: f"{a / b:9.1f}x" if b > 0 else "      inf"
for op in ["bin", "filter", "matrix"]:
    o, p = ours.get(op), peer.get(op)
    if not (o and p):
        print(f"{op:8} | missing measurement"); continue
    for k in range(2):
        total_o[k] += o[k]; total_p[k] += p[k]
    print(f"{op:8} | {o[0]:8.4f} {o[1]:8.4f} | {p[0]:8.4f} {p[1]:8.4f} | {ratio(p[0], o[0])} {ratio(p[1], o[1])}")
print(f"{'total':8} | {total_o[0]:8.4f} {total_o[1]:8.4f} | {total_p[0]:8.4f} {total_p[1]:8.4f} | "
      f"{ratio(total_p[0], total_o[0])} {ratio(total_p[1], total_o[1])}")
for k in ["bins", "kept", "matrix_sum"]:
    print(f"{k}: ours {info.get(k)}, MALDIquant {peer_info.get(k)}")
for op in ["peak_stats", "pca", "classify"]:
    if op in ours:
        print(f"ours {op}: {ours[op][0]:.4f} s wall")
PYEOF
