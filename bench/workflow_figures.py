#!/usr/bin/env python3
"""The figures of a peak workflow on the 16 real spectra, against MALDIquant's standard workflow.

Usage: workflow_figures.py MQ_DIR [sqrt:]NAME=PEAKS.csv[:ALIGNED.csv] ...

For each named Veltrane peak table (export-peaks: "Average m/z", then one height column per
spectrum) it prints
  peaks      the rows of the table;
  common     how many of them lie within 200 ppm of a peak of MALDIquant's standard workflow
             (MQ_DIR/mq_peaks.csv, written by workflow_peer.R);
  cv         the median, over peaks and the 8 technical replicate pairs (spectra 1-2, 3-4, ...),
             of the coefficient of variation of the pair's heights (sd / mean of the two);
and, for an aligned table (export-single after the alignment, one column per spectrum),
  spread     the median over the reference peaks of the standard deviation, in ppm, of the
             16 spectra's apex positions; the reference peaks are MALDIquant's peaks detected
             in all 16 spectra, and a spectrum's apex is the vertex of the parabola
             through its highest point within 100 ppm of the reference and that point's two
             neighbours.
  cv counts  the same CV on the scale of the counts: for a workflow marked sqrt: (heights on the
             square-root scale, as MALDIquant's standard workflow and the recipe have them) of
             the squared heights, which is about twice the CV on the square-root scale.
MALDIquant's own line is computed the same way from its peak matrix and aligned spectra.
Only the Python standard library is used.
"""

import bisect
import csv
import math
import statistics
import sys

PPM = 1e-6


def read_table(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    header = rows[0]
    body = [[float(v) for v in r] for r in rows[1:] if r]
    return header, body


def replicate_cv(body, squared=False):
    cvs = []
    for row in body:
        heights = [h * h for h in row[1:]] if squared else row[1:]
        for k in range(0, len(heights) - 1, 2):
            a, b = heights[k], heights[k + 1]
            mean = (a + b) / 2
            if mean > 0:
                cvs.append(abs(a - b) / math.sqrt(2) / mean)
    return statistics.median(cvs) if cvs else float("nan")


def near(mz, references, tolerance=200 * PPM):
    """references ascending."""
    i = bisect.bisect_left(references, mz)
    return any(abs(mz - references[j]) <= tolerance * references[j]
               for j in (i - 1, i) if 0 <= j < len(references))


def apex(xs, ys, centre, tolerance=100 * PPM):
    lo, hi = centre * (1 - tolerance), centre * (1 + tolerance)
    best = None
    for i in range(bisect.bisect_left(xs, lo), bisect.bisect_right(xs, hi)):
        if best is None or ys[i] > ys[best]:
            best = i
    if best is None:
        return None
    if 0 < best < len(xs) - 1:
        x0, x1, x2 = xs[best - 1], xs[best], xs[best + 1]
        y0, y1, y2 = ys[best - 1], ys[best], ys[best + 1]
        denominator = (x0 - x1) * (x0 - x2) * (x1 - x2)
        if denominator != 0:
            a = (x2 * (y1 - y0) + x1 * (y0 - y2) + x0 * (y2 - y1)) / denominator
            b = (x2 * x2 * (y0 - y1) + x1 * x1 * (y2 - y0) + x0 * x0 * (y1 - y2)) / denominator
            if a < 0:
                return min(max(-b / (2 * a), x0), x2)
    return xs[best]


def spread(spectra, references):
    """spectra: list of (xs, ys)."""
    spreads = []
    for r in references:
        apexes = [apex(xs, ys, r) for xs, ys in spectra]
        apexes = [a for a in apexes if a is not None]
        if len(apexes) >= 2:
            spreads.append(statistics.pstdev(apexes) / r / PPM)
    return statistics.median(spreads) if spreads else float("nan")


def sliced(xs, ys, references, tolerance=300 * PPM):
    """Only the points near a reference (xs ascending), so the apex search stays quick."""
    keep = set()
    for r in references:
        keep.update(range(bisect.bisect_left(xs, r * (1 - tolerance)),
                          bisect.bisect_right(xs, r * (1 + tolerance))))
    keep = sorted(keep)
    return [xs[i] for i in keep], [ys[i] for i in keep]


def main():
    mq_dir = sys.argv[1]
    _, mq = read_table(f"{mq_dir}/mq_peaks.csv")
    mq_mz = sorted(r[0] for r in mq)
    with open(f"{mq_dir}/mq_found.csv", newline="") as f:
        references = [float(r["mz"]) for r in csv.DictReader(f) if int(r["found"]) >= 16]
    by_spectrum = {}
    with open(f"{mq_dir}/mq_aligned.csv", newline="") as f:
        for row in csv.DictReader(f):
            k = int(row["spectrum"])
            by_spectrum.setdefault(k, ([], []))
            by_spectrum[k][0].append(float(row["mz"]))
            by_spectrum[k][1].append(float(row["intensity"]))
    mq_spectra = [sliced(*by_spectrum[k], references) for k in sorted(by_spectrum)]
    print(f"{'workflow':<30} {'peaks':>6} {'common':>7} {'cv %':>6} {'cv counts %':>12} "
          f"{'spread ppm':>11}")
    print(f"{'MALDIquant standard':<30} {len(mq):>6} {len(mq):>7} "
          f"{100 * replicate_cv(mq):>6.1f} {100 * replicate_cv(mq, True):>12.1f} "
          f"{spread(mq_spectra, references):>11.1f}")
    for argument in sys.argv[2:]:
        squared = argument.startswith("sqrt:")
        name, files = argument.removeprefix("sqrt:").split("=", 1)
        peaks_file, _, aligned_file = files.partition(":")
        _, body = read_table(peaks_file)
        common = sum(1 for r in body if near(r[0], mq_mz))
        text = "-"
        if aligned_file:
            _, table = read_table(aligned_file)
            xs = [r[0] for r in table]
            spectra = [sliced(xs, [r[k] for r in table], references)
                       for k in range(1, len(table[0]))]
            text = f"{spread(spectra, references):.1f}"
        print(f"{name:<30} {len(body):>6} {common:>7} {100 * replicate_cv(body):>6.1f} "
              f"{100 * replicate_cv(body, squared):>12.1f} {text:>11}")


if __name__ == "__main__":
    main()
