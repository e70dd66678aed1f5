#!/usr/bin/env python3
"""Cuts a cohort table (x column, one column per spectrum) into files of K spectra each.
Usage: split_cohort.py COHORT.csv K OUT_DIR"""
import os
import sys

src, k, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
os.makedirs(out, exist_ok=True)
with open(src, newline='') as f:
    header = f.readline().rstrip('\r\n').split(',')
    n = len(header) - 1
    files = [open(os.path.join(out, 'part%06d.csv' % (s // k)), 'w', newline='') for s in range(0, n, k)]
    def emit(cells):
        for i, fh in enumerate(files):
            fh.write(','.join([cells[0]] + cells[1 + i * k:1 + (i + 1) * k]) + '\r\n')
    emit(header)
    for line in f:
        emit(line.rstrip('\r\n').split(','))
    for fh in files:
        fh.close()
