#!/usr/bin/env python3
"""Picks the fuzz seeds worth checking in: reads a libFuzzer merge control file (which edges each
input reached) and prints, greedily, the inputs that add the most edges not yet covered, at most
LIMIT of them. Seeds written by hand (any name but libFuzzer's 40-digit hash) are kept first.
Usage: fuzz_seeds.py CONTROL_FILE LIMIT"""
import os
import re
import sys

control, limit = sys.argv[1], int(sys.argv[2])
lines = open(control).read().split("\n")
count = int(lines[0])
files = lines[2:2 + count]
edges = {}
for line in lines[2 + count:]:
    words = line.split()
    if len(words) >= 2 and words[0] == "COV":
        edges[int(words[1])] = set(map(int, words[2:]))
everything = set().union(*edges.values()) if edges else set()
chosen, covered = [], set()
for i, path in enumerate(files):
    if not re.fullmatch(r"[0-9a-f]{40}", os.path.basename(path)):
        chosen.append(i)
        covered |= edges.get(i, set())
while len(chosen) < limit:
    best, gain = None, 0
    for i, e in edges.items():
        if i in chosen:
            continue
        g = len(e - covered)
        if g > gain:
            best, gain = i, g
    if best is None:
        break
    chosen.append(best)
    covered |= edges[best]
print(f"{len(chosen)} inputs cover {len(covered)} of {len(everything)} edges", file=sys.stderr)
for i in chosen:
    print(files[i])
