#!/usr/bin/env python3
"""Sets our results beside the reference's (both written by run_methods_peer.sh) and prints,
per method, the largest relative difference |a - b| / max(|a|, |b|) over all points, and over
the points away from the ends (the half window, or the iterations, at each end), with where
the largest one lies. Peaks: the positions only one side found.

Usage: compare_methods.py OURS_DIR REFERENCE_DIR LABEL
"""
import sys

import numpy as np

ours, ref, label = sys.argv[1], sys.argv[2], sys.argv[3]


def load(folder, name):
    return np.loadtxt(f"{folder}/{name}", delimiter=",", ndmin=2)


def rel(a, b):
    scale = np.maximum(np.abs(a), np.abs(b))
    d = np.abs(a - b)
    return np.where(scale > 0, d / np.where(scale > 0, scale, 1), d)


print(f"{label}: method, max rel diff (all points), (away from the ends), where (point, spectrum)")
for name, edge in [("snip.csv", 100), ("snip_increasing.csv", 100), ("tophat.csv", 100),
                   ("median.csv", 100), ("noise.csv", 0), ("average.csv", 0)]:
    a, b = load(ours, name), load(ref, name)
    if a.shape != b.shape:
        print(f"  {name:22} shapes differ: {a.shape} vs {b.shape}")
        continue
    r = rel(a, b)
    inner = r[edge:r.shape[0] - edge] if edge else r
    where = np.unravel_index(np.argmax(r), r.shape)
    print(f"  {name:22} {r.max():.3g}  {inner.max():.3g}  at {where[0] + 1}, {where[1] + 1} of {r.shape}")

a, b = load(ours, "peaks.csv"), load(ref, "peaks.csv")
mine, theirs = set(a[:, 0].astype(int)), set(b[:, 0].astype(int))
print(f"  peaks.csv              ours {len(mine)}, reference {len(theirs)}, common {len(mine & theirs)}; "
      f"only ours {sorted(mine - theirs)}, only reference {sorted(theirs - mine)}")
