#!/usr/bin/env bash
# Peak modelling speed, side by side with scipy.optimize.curve_fit in one run:
#  - one isolated Gaussian per problem (300 fixed problems): this program's from-scratch fit
#    against curve_fit of the same Gaussian on the same points from the same starting values;
#  - a whole modelling run (Gaussian) on 100 spectra of the synthetic cohort: fits per second.
# Times are CPU times of the fitting process (the machine may be shared); wall times are shown
# too. A fit counts as failed when it raises (scipy) or its area is more than 10 % off the true
# area; failed fits stay in the time per fit.
#
# Environment: BUILD (build folder, default build-bench under the source tree), PEERS (folder
# of make_cohort.py, default /work/shared/peers), VELTRANE_MODEL_BENCH_CSV (cohort table,
# default /tmp/model_syn100.csv, generated when missing), ROUNDS (scipy passes, default 3).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
PEERS=${PEERS:-/work/shared/peers}
DATA=${VELTRANE_MODEL_BENCH_CSV:-/tmp/model_syn100.csv}
ROUNDS=${ROUNDS:-3}
PY=/usr/bin/python3  # the system interpreter, where the Debian packages go

if ! "$PY" -c 'import numpy, scipy' 2>/dev/null; then
    echo "installing python3-scipy" >&2
    apt-get install -y -q python3-numpy python3-scipy >&2
fi
if [ ! -f "$DATA" ]; then
    "$PY" "$PEERS/make_cohort.py" 100 42000 1 "$DATA" >&2
fi

BIN=$BUILD/bench/model_benchmark
if [ ! -x "$BIN" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_BUILD_BENCH=ON \
        -DVELTRANE_BUILD_GUI=OFF >&2
fi
cmake --build "$BUILD" --target model_benchmark -j2 >&2

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
VELTRANE_MODEL_BENCH_CSV=$DATA VELTRANE_FIT_DUMP=$WORK/fits.txt "$BIN" \
    --benchmark_format=json --benchmark_out="$WORK/bench.json" >/dev/null

"$PY" - "$WORK/bench.json" "$WORK/fits.txt" "$ROUNDS" <<'EOF'
import json, math, sys, time, warnings
import numpy as np
from scipy.optimize import curve_fit, OptimizeWarning

bench = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
rounds = int(sys.argv[3])

problems = []
for line in open(sys.argv[2]):
    v = line.split()
    area, centre, width, a0, c0, w0, ours = map(float, v[:7])
    n = int(v[7])
    pts = np.array(list(map(float, v[8:8 + 2 * n]))).reshape(n, 2)
    problems.append((area, (a0, c0, w0), ours, pts[:, 0].copy(), pts[:, 1].copy()))

def gaussian(x, a, c, w):
    sigma = w / 2.3548200450309493
    return a * np.exp(-(x - c) ** 2 / (2 * sigma * sigma)) / (sigma * 2.5066282746310002)

warnings.simplefilter("ignore", OptimizeWarning)
warnings.simplefilter("ignore", RuntimeWarning)
failed = 0
cpu0, wall0 = time.process_time(), time.perf_counter()
for r in range(rounds):
    failed = 0
    for area, p0, _, xs, ys in problems:
        try:
            p, _ = curve_fit(gaussian, xs, ys, p0=p0)
            fitted = p[0] if p[2] >= 0 else -p[0]
            if not abs(fitted - area) <= 0.1 * area:
                failed += 1
        except (RuntimeError, ValueError):
            failed += 1
cpu = (time.process_time() - cpu0) / (rounds * len(problems))
wall = (time.perf_counter() - wall0) / (rounds * len(problems))
ours_failed = sum(1 for area, _, ours, _, _ in problems if not abs(ours - area) <= 0.1 * area)

one = bench["BM_OnePeakGaussianFit"]
count = len(problems)
def per_fit_us(b, key):
    # Google Benchmark reports per-iteration times in the benchmark's unit (ms here).
    return b[key] * {"ms": 1e3, "us": 1.0, "ns": 1e-3, "s": 1e6}[b["time_unit"]] / count
ours_cpu, ours_wall = per_fit_us(one, "cpu_time"), per_fit_us(one, "real_time")
points = np.mean([len(p[3]) for p in problems])
print(f"One-peak Gaussian fit, {count} problems, {points:.0f} points on average, same points and start")
print(f"  {'':28s}{'CPU us/fit':>12s}{'wall us/fit':>13s}{'failed':>8s}")
print(f"  {'veltrane (Ceres LM, A m c w)':28s}{ours_cpu:12.1f}{ours_wall:13.1f}{ours_failed:8d}")
print(f"  {'scipy curve_fit (lm, A c w)':28s}{cpu * 1e6:12.1f}{wall * 1e6:13.1f}{failed:8d}")
print(f"  scipy / veltrane: {cpu * 1e6 / ours_cpu:.1f}x CPU, {wall * 1e6 / ours_wall:.1f}x wall (target >= 5x)")

run = bench.get("BM_ModelPeaksCohort")
if run and not run.get("error_occurred"):
    unit = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[run["time_unit"]]
    print(f"Model peaks (Gaussian), {run['spectra']:.0f} spectra, {run['peaks_per_spectrum']:.0f} peaks each")
    print(f"  {run['fits_per_run']:.0f} fits per run, {run['cpu_time'] * unit:.2f} s CPU "
          f"({run['real_time'] * unit:.2f} s wall) per run, {run['fits_per_second']:.0f} fits per CPU second")
else:
    print("Model peaks: skipped (" + (run or {}).get("error_message", "no cohort") + ")")
EOF
