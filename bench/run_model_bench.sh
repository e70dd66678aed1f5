#!/usr/bin/env bash
# Peak modelling speed, side by side with scipy.optimize.curve_fit in one run:
#  - one isolated Gaussian per problem (300 fixed problems): this program's from-scratch fit
#    against curve_fit of the same Gaussian on the same points from the same starting values,
#    wall time (the target) and processor time per fit, both on one thread;
#  - a whole modelling run (Gaussian) on 100 spectra of the synthetic cohort, on one thread
#    (VELTRANE_THREADS=1) and on all processors: fits per second of wall time.
# A fit counts as failed when it raises (scipy) or its area is more than 10 % off the true
# area; failed fits are timed like the others and stay in the time per fit. The machine may
# be shared: the load average is printed with the figures.
#
# Environment: BUILD (build folder, default build-bench under the source tree), VELTRANE_MODEL_BENCH_CSV
# (cohort table; by default bench/make_cohort.py makes one in a temporary folder), ROUNDS (passes over the one-peak
# problems, default 3; the best pass counts for both programs).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
DATA=${VELTRANE_MODEL_BENCH_CSV:-$SCRATCH/model_syn100.csv}
ROUNDS=${ROUNDS:-3}
PY=/usr/bin/python3  # the system interpreter, where the Debian packages go

if ! "$PY" -c 'import numpy, scipy' 2>/dev/null; then
    echo "installing python3-scipy" >&2
    apt-get install -y -q python3-numpy python3-scipy >&2
fi
if [ ! -f "$DATA" ]; then
    "$PY" "$ROOT/bench/make_cohort.py" 100 42000 1 "$DATA" >&2
fi

BIN=$BUILD/bench/model_benchmark
if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_BUILD_BENCH=ON \
        -DVELTRANE_BUILD_GUI=OFF >&2
fi
cmake --build "$BUILD" --target model_benchmark -j2 >&2

WORK=$SCRATCH
export VELTRANE_MODEL_BENCH_CSV=$DATA
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
VELTRANE_THREADS=1 VELTRANE_FIT_DUMP=$WORK/fits.txt "$BIN" --benchmark_filter=OnePeak \
    --benchmark_repetitions="$ROUNDS" --benchmark_format=json \
    --benchmark_out="$WORK/one.json" >/dev/null
VELTRANE_THREADS=1 "$BIN" --benchmark_filter=Cohort --benchmark_format=json \
    --benchmark_out="$WORK/cohort1.json" >/dev/null
"$BIN" --benchmark_filter=Cohort --benchmark_format=json --benchmark_out="$WORK/cohort.json" \
    >/dev/null

"$PY" - "$WORK" "$ROUNDS" "$(nproc)" <<'EOF'
import json, math, os, sys, time, warnings
import numpy as np
from scipy.optimize import curve_fit, OptimizeWarning

work, rounds, cores = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def benchmarks(name):
    return json.load(open(os.path.join(work, name)))["benchmarks"]

def seconds(b, key):
    return b[key] * {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[b["time_unit"]]

problems = []
for line in open(os.path.join(work, "fits.txt")):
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
best_cpu = best_wall = math.inf
for r in range(rounds):
    failed = 0
    cpu0, wall0 = time.process_time(), time.perf_counter()
    for area, p0, _, xs, ys in problems:
        try:
            p, _ = curve_fit(gaussian, xs, ys, p0=p0)
            fitted = p[0] if p[2] >= 0 else -p[0]
            if not abs(fitted - area) <= 0.1 * area:
                failed += 1
        except (RuntimeError, ValueError):
            failed += 1
    best_cpu = min(best_cpu, (time.process_time() - cpu0) / len(problems))
    best_wall = min(best_wall, (time.perf_counter() - wall0) / len(problems))
ours_failed = sum(1 for area, _, ours, _, _ in problems if not abs(ours - area) <= 0.1 * area)

count = len(problems)
runs = [b for b in benchmarks("one.json") if b.get("run_type") == "iteration"]
ours_cpu = min(seconds(b, "cpu_time") for b in runs) / count
ours_wall = min(seconds(b, "real_time") for b in runs) / count
points = np.mean([len(p[3]) for p in problems])
print(f"One-peak Gaussian fit: {count} problems, {points:.0f} points on average, same points and")
print(f"start, one thread, best of {len(runs)} passes (veltrane) and {rounds} passes (scipy)")
print(f"  {'':30s}{'wall us/fit':>12s}{'CPU us/fit':>12s}{'failed':>8s}")
print(f"  {'veltrane (Ceres LM, A m c w)':30s}{ours_wall * 1e6:12.1f}{ours_cpu * 1e6:12.1f}{ours_failed:8d}")
print(f"  {'scipy curve_fit (lm, A c w)':30s}{best_wall * 1e6:12.1f}{best_cpu * 1e6:12.1f}{failed:8d}")
print(f"  scipy / veltrane: {best_wall / ours_wall:.1f}x wall (target >= 5x), "
      f"{best_cpu / ours_cpu:.1f}x CPU")
print("  failed = fitted area more than 10 % off the true area, or no result; failed fits are")
print("  timed like the others")

print("Model peaks (Gaussian) on the synthetic cohort")
for name, label in (("cohort1.json", "1 thread"), ("cohort.json", f"default ({cores} processors)")):
    run = benchmarks(name)[0]
    if run.get("error_occurred"):
        print(f"  {label}: skipped ({run.get('error_message', '')})")
        continue
    wall, cpu = seconds(run, "real_time"), seconds(run, "cpu_time")
    fits = run["fits_per_run"]
    print(f"  {label:26s}{run['spectra']:.0f} spectra x {run['peaks_per_spectrum']:.0f} peaks, "
          f"{fits:.0f} fits: {wall:.2f} s wall, {cpu:.2f} s CPU, {fits / wall:.0f} fits/s")
EOF
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
