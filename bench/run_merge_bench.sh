#!/usr/bin/env bash
# Reconciling by merge, against R, in one run on the same file: an LC-MS-like mzML of SPECTRA
# (default 500) profile spectra of 300 to 600 points, every one on its own m/z values, imported
# with the axes merged (their union, every spectrum re-sampled onto it):
#  - here: Import File answering "merge" (bench/merge_benchmark);
#  - R: MALDIquantForeign's importMzMl, then the same merge in R: the union of all masses and
#    every spectrum interpolated onto it with approx (0 outside its own range), into one matrix.
# Prints both runs with the load average, then the ratio R seconds / our seconds (> 1 means
# faster here) and our peak resident memory over the merged matrix (spectra x union x 8 bytes).
# The file is made from the repository alone, in a temporary folder removed at the end.
#
# Environment: BUILD (build folder, default build-bench under the source tree), SPECTRA.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
SPECTRA=${SPECTRA:-500}

if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_BUILD_BENCH=ON \
        -DVELTRANE_BUILD_GUI=OFF >&2
fi
cmake --build "$BUILD" --target merge_benchmark -j2 >&2
BIN=$BUILD/bench/merge_benchmark

DATA=$(mktemp -d)
trap 'rm -rf "$DATA"' EXIT
MZML=$DATA/lcms_${SPECTRA}.mzML
"$BIN" --make "$MZML" "$SPECTRA"
echo "file: $(du -h "$MZML" | cut -f1), load average: $(cut -d' ' -f1-3 /proc/loadavg)"

OURS=$("$BIN" "$MZML")
echo "$OURS"
THEIRS=$(Rscript -e 'suppressMessages(library(MALDIquantForeign)); a <- commandArgs(TRUE);
    t <- proc.time(); s <- importMzMl(a[1], verbose = FALSE);
    all <- sort(unique(unlist(lapply(s, MALDIquant::mass))));
    m <- matrix(0, nrow = length(s), ncol = length(all));
    for (k in seq_along(s))
        m[k, ] <- approx(MALDIquant::mass(s[[k]]), MALDIquant::intensity(s[[k]]), xout = all,
                         yleft = 0, yright = 0)$y;
    e <- proc.time() - t;
    cat(sprintf("step=R_importMzMl_merge seconds=%.3f cpu_seconds=%.3f spectra=%d union_points=%d\n",
        e[["elapsed"]], e[["user.self"]] + e[["sys.self"]], nrow(m), ncol(m)))' "$MZML")
echo "$THEIRS"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }
ours=$(field seconds "$OURS")
theirs=$(field seconds "$THEIRS")
[ "$(field union_points "$OURS")" = "$(field union_points "$THEIRS")" ] ||
    echo "warning: the two merged axes differ in length" >&2
awk -v o="$ours" -v t="$theirs" -v p="$(field peak_over_matrix "$OURS")" 'BEGIN {
    printf "ratio R/veltrane (wall) = %.2f; veltrane peak memory = %.2f x the merged matrix\n", t / o, p }'
