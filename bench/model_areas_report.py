#!/usr/bin/env python3
"""How sound are the peak model areas on replicate data?

For each model type (0 Gaussian .. 4 Auto) runs the command-line tool on a spectrum table:

    import-file DATA [ORDER] pick-peaks model-peaks --type T export-areas --percent 100 OUT

with ORDER either "baseline --window 10 average" or "average baseline --window 10", and
compares every exported area with a yardstick taken from the data alone: the area between
the intensities and a straight line joining the window's ends, over a window of +-m/z/400
around the peak (about three standard deviations of a MALDI peak at resolution 500).

Counts per type: areas within 0.5-2x the yardstick, areas of 0 (failed fits) and the rest
("far off", negative areas included).

usage: model_areas_report.py VELTRANE_CLI DATA.csv [baseline-first|average-first]
"""
import csv
import os
import subprocess
import sys
import tempfile
from bisect import bisect_left, bisect_right


def read_table(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    values = [[float(c) for c in r] for r in rows[1:]]
    x = [r[0] for r in values]
    spectra = [[r[j] for r in values] for j in range(1, len(rows[0]))]
    return x, spectra


def yardstick(x, y, mz):
    half = mz / 400.0
    lo = bisect_left(x, mz - half)
    hi = bisect_right(x, mz + half)
    if hi - lo < 3:
        return 0.0
    xs, ys = x[lo:hi], y[lo:hi]
    ends = min(3, len(xs) // 3)
    y0, y1 = min(ys[:ends]), min(ys[-ends:])
    above = [max(v - (y0 + (y1 - y0) * (u - xs[0]) / (xs[-1] - xs[0])), 0.0)
             for u, v in zip(xs, ys)]
    return sum(0.5 * (above[k] + above[k + 1]) * (xs[k + 1] - xs[k])
               for k in range(len(xs) - 1))


def run(cli, data, order, model_type, out):
    steps = (["baseline", "--window", "10", "average"] if order == "baseline-first"
             else ["average", "baseline", "--window", "10"])
    cmd = [cli, "import-file", data] + steps + [
        "pick-peaks", "model-peaks", "--type", str(model_type),
        "export-areas", "--percent", "100", out]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out, newline="") as f:
        rows = list(csv.reader(f))
    return [(float(r[0]), [float(c) for c in r[1:]]) for r in rows[1:]]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    cli, data = sys.argv[1], sys.argv[2]
    order = sys.argv[3] if len(sys.argv) > 3 else "baseline-first"
    x, spectra = read_table(data)
    names = ["Gaussian", "Lorentzian", "Pseudo-Voigt", "Log-normal", "Auto"]
    print(f"order: {order}")
    print(f"{'type':<14}{'fits':>6}{'0.5-2x':>8}{'zero':>6}{'far off':>9}{'negative':>10}")
    with tempfile.TemporaryDirectory() as tmp:
        for t, name in enumerate(names):
            table = run(cli, data, order, t, os.path.join(tmp, f"areas{t}.csv"))
            sound = zero = far = negative = 0
            for mz, areas in table:
                for j, area in enumerate(areas):
                    ref = yardstick(x, spectra[j], mz)
                    if area == 0.0:
                        zero += 1
                    elif ref > 0 and 0.5 * ref <= area <= 2.0 * ref:
                        sound += 1
                    else:
                        far += 1
                        negative += area < 0
            print(f"{name:<14}{sound + zero + far:>6}{sound:>8}{zero:>6}{far:>9}{negative:>10}")


if __name__ == "__main__":
    main()
