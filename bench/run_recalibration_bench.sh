#!/usr/bin/env bash
# Recalibration against R MALDIquant's warping (determineWarpingFunctions + warpMassSpectra with
# the same calibrants as reference), in one run:
#   1. Accuracy: the mean of MALDIquant's 16 real spectra (less its SNIP baseline) copied 16
#      times, each copy's m/z axis distorted by a known polynomial
#      m' = m (1 + (a + b (m-5000) + c (m-5000)^2) 1e-6), a in +-300 ppm, b in +-0.04 ppm/Da,
#      c in +-5e-6 ppm/Da^2; 8 calibrants from the undistorted spectrum's peaks; the median
#      error in ppm of the held-out peaks before and after, per model, on both sides.
#      Skipped when R lacks MALDIquant's data (it is shipped with the package).
#   2. Speed: a cohort (1000 spectra x 42000 points by default, made by the repository's own
#      generator inside the build folder), 8 calibrants from the mean's peaks; both sides find
#      the peaks of every spectrum (S/N 3, half window 20), fit a quadratic and correct every
#      spectrum. Ours also re-samples the intensities onto the set's axis; MALDIquant's
#      warpMassSpectra only rewrites the mass values. Ours runs with the default threads and with
#      VELTRANE_THREADS=1 (whose results must have the same checksum); ratio = MALDIquant / ours.
#
# Environment: BUILD (build folder, default build-bench in the checkout), SPECTRA and POINTS
# (cohort size), REPEATS (best of, default 2).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
SPECTRA=${SPECTRA:-1000}
POINTS=${POINTS:-42000}
REPEATS=${REPEATS:-2}

source "$ROOT/bench/bench_setup.sh"
bench_build recalibration_benchmark
BENCH=$BUILD/bench/recalibration_benchmark

bench_cohort

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== Known distortions of the real mean spectrum (median |ppm| of the held-out peaks)"
if Rscript "$ROOT/tests/peers/real16_mean.R" "$WORK/mean.csv" 2>/dev/null; then
    mkdir -p "$WORK/dist"
    "$BENCH" distortion "$WORK/mean.csv" "$WORK/dist" > "$WORK/ours_dist.txt"
    Rscript "$ROOT/bench/recalibration_peer.R" distortion "$WORK/dist" > "$WORK/r_dist.txt"
    python3 - "$WORK/ours_dist.txt" "$WORK/r_dist.txt" <<'PYEOF'
import sys
def read(path):
    rows, info = {}, {}
    for line in open(path):
        kv = dict(p.split("=", 1) for p in line.split())
        if "model" in kv: rows[kv["model"]] = kv
        elif "info" in kv: info[kv["info"]] = kv["value"]
    return rows, info
ours, info = read(sys.argv[1]); peer, _ = read(sys.argv[2])
print(f"{info.get('heldout')} held-out peaks x 16 copies; 8 calibrants")
print(f"{'model':10} | {'ours before':>11} {'ours after':>10} | {'MALDIquant before':>17} {'after':>8}")
for m in ["cubic", "quadratic", "linear"]:
    o, p = ours.get(m, {}), peer.get(m, {})
    print(f"{m:10} | {float(o.get('before','nan')):11.2f} {float(o.get('after','nan')):10.3f} | "
          f"{float(p.get('before','nan')):17.2f} {float(p.get('after','nan')):8.3f}")
PYEOF
else
    echo "(skipped: R with MALDIquant is not installed)"
fi

echo "== Speed: $SPECTRA spectra x $POINTS points, 8 calibrants, quadratic (best of $REPEATS)"
mkdir -p "$WORK/speed"
env -u VELTRANE_THREADS "$BENCH" speed "$DATA" "$WORK/speed" --repeats "$REPEATS" > "$WORK/ours.txt"
VELTRANE_THREADS=1 "$BENCH" speed "$DATA" "$WORK/speed" --repeats "$REPEATS" > "$WORK/ours1.txt"
Rscript "$ROOT/bench/recalibration_peer.R" speed "$DATA" "$WORK/speed/calibrants.csv" "$REPEATS" \
    > "$WORK/r.txt"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$WORK/ours.txt" "$WORK/ours1.txt" "$WORK/r.txt" <<'PYEOF'
import sys
def read(path):
    ops, info = {}, {}
    for line in open(path):
        kv = dict(p.split("=", 1) for p in line.split())
        if "op" in kv: ops[kv["op"]] = (float(kv["wall"]), float(kv["cpu"]))
        elif "info" in kv: info[kv["info"]] = kv["value"]
    return ops, info
ours, info = read(sys.argv[1]); ours1, _ = read(sys.argv[2]); peer, _ = read(sys.argv[3])
o, o1, p = ours["recalibrate"], ours1["recalibrate"], peer["recalibrate"]
ours1_info = read(sys.argv[2])[1]
print(f"spectra recalibrated by ours: {info.get('recalibrated')} of {info.get('spectra')}")
same = info.get('checksum') == ours1_info.get('checksum')
print(f"result checksum {info.get('checksum')}: "
      f"{'the same' if same else 'DIFFERENT'} with {info.get('threads')} threads and with 1")
print(f"{'':12} | {'wall s':>8} {'cpu s':>8}")
print(f"{'ours ' + info.get('threads','?') + ' thr':12} | {o[0]:8.3f} {o[1]:8.3f}")
print(f"{'ours 1 thr':12} | {o1[0]:8.3f} {o1[1]:8.3f}")
print(f"{'MALDIquant':12} | {p[0]:8.3f} {p[1]:8.3f}")
print(f"ratio MALDIquant / ours: wall {p[0]/o[0]:.1f}x, cpu {p[1]/o[1]:.1f}x; "
      f"one thread: wall {p[0]/o1[0]:.1f}x")
PYEOF
