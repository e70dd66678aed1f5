#!/usr/bin/env bash
# Agreement of the baselines, noise and peak detection with the reference implementation
# (R MALDIquant), on the 16 real spectra and on a synthetic cohort. Run by hand; needs R with
# MALDIquant and python3 with numpy. Builds what it needs in BUILD (default build-bench).
#
#   tests/peers/run_methods_peer.sh REAL16.csv
#
# REAL16.csv: MALDIquant's fiedler2009subset as a table (the peers' make_data.R writes it).
# The synthetic cohort (20 x 42000, seed 1) is made by the repository's own generator.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
REAL=${1:?usage: run_methods_peer.sh REAL16.csv}
HERE=$ROOT/tests/peers

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_BUILD_BENCH=ON \
        -DVELTRANE_BUILD_GUI=OFF -DVELTRANE_BUILD_TESTS=OFF >&2
fi
cmake --build "$BUILD" --target methods_benchmark veltrane-make_cohort >&2

WORK=$BUILD/methods-peer
mkdir -p "$WORK"
SYN=$WORK/syn20.csv
[ -f "$SYN" ] || "$BUILD/examples/veltrane-make_cohort" 20 42000 1 "$SYN" >&2

for data in "$REAL" "$SYN"; do
    name=$(basename "$data" .csv)
    mkdir -p "$WORK/$name/ours" "$WORK/$name/reference"
    "$BUILD/bench/methods_benchmark" "$data" --write "$WORK/$name/ours"
    Rscript "$HERE/maldiquant_methods.R" "$data" "$WORK/$name/reference"
    /usr/bin/python3 "$HERE/compare_methods.py" "$WORK/$name/ours" "$WORK/$name/reference" "$name"
done
