#!/usr/bin/env bash
# Runs a streamed recipe on 1, 2 and 3 processes and compares every table byte for byte with
# the single-process run, on several input files and on a single one. Usage: stream_ranks.sh CLI SAMPLE_COHORT NP
set -euo pipefail
cli=$1 sample=$2 np=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 OMPI_MCA_rmaps_base_oversubscribe=1
# The cohort cut into files of 1 to 7 spectra, so the ranks get uneven shares.
python3 - "$sample" "$work/in" <<'PY'
import os, sys
rows = [l.rstrip('\r\n').split(',') for l in open(sys.argv[1]) if l.strip()]
os.makedirs(sys.argv[2])
cuts = [0, 5, 6, 13, 17, 24]
for k in range(len(cuts) - 1):
    with open(os.path.join(sys.argv[2], 'p%d.csv' % k), 'w', newline='') as f:
        for r in rows:
            f.write(','.join([r[0]] + r[1 + cuts[k]:1 + cuts[k + 1]]) + '\r\n')
PY
recipe() {
  cat > "$work/r$1.txt" <<END
tic --lower 1500 --upper 10000
smooth --width 8
baseline --window 20
subtract-baseline
average
pick-peaks
align-rafft --shift 20
model-peaks --type 0 --auto-baseline
export-areas --percent 68 $work/out$1/areas.csv
export-peaks $work/out$1/peaks.csv
export-single $work/out$1/all.csv
detect-peaks-each
bin-peaks --tolerance 0.002
filter-peaks --min-frequency 0.25 --by-class 1
export-matrix $work/out$1/matrix.csv
END
  mkdir -p "$work/out$1"
}
recipe serial
recipe mpi
# The ranks share the spectra, not the files: the several files above, and the whole cohort as
# one file, which every rank then reads a part of.
for input in "$work/in" "$sample"; do
  "$cli" run --recipe "$work/rserial.txt" --block 2 --stream "$input"
  VELTRANE_STREAM_BLOCKS=1 mpirun --oversubscribe -np "$np" "$cli" run --recipe "$work/rmpi.txt" \
    --block 2 --stream "$input" 2> "$work/blocks"
  for f in areas.csv peaks.csv all.csv matrix.csv; do
    cmp "$work/outserial/$f" "$work/outmpi/$f"
  done
  for ((r = 0; r < np; r++)); do
    grep -q "of process $r holds [12] spectra" "$work/blocks" || { cat "$work/blocks" >&2; exit 1; }
  done
  if grep -v "holds [12] spectra" "$work/blocks" | grep -q holds; then cat "$work/blocks" >&2; exit 1; fi
  # A single input is parsed by every rank, each reading its own stretch of lines only: the
  # stretches tile the file and are about equal.
  if [ -f "$input" ] && [ "$np" -gt 1 ]; then
    python3 - "$work/blocks" "$input" "$np" <<'PY' || { cat "$work/blocks" >&2; exit 1; }
import os, re, sys
blocks, path, np_ = sys.argv[1], sys.argv[2], int(sys.argv[3])
shares = {}
for line in open(blocks):
    m = re.match(r'run: process (\d+) parsed bytes (\d+)-(\d+) of .* \(read (\d+)\)', line)
    if m:
        shares[int(m.group(1))] = tuple(int(g) for g in m.groups()[1:])
size = os.path.getsize(path)
assert sorted(shares) == list(range(np_)), shares
at = 0
for r in range(np_):
    begin, end, read = shares[r]
    assert begin == at and read == end - begin, (r, shares)
    assert abs((end - begin) - size / np_) < size / np_ / 10, (r, shares)
    at = end
assert at == size, shares
PY
  fi
done
# A rank that fails ends the whole run with its message: every rank stops cleanly (no abort
# banner, no rank waiting for another, no message of the others about files gone under them),
# the temporary folder is left empty, and the tables of the earlier run stay as they were,
# never replaced by a partial one. The inputs fail while they are read (p3, on the last rank
# but for np 1) and in the first pass (p4 on another x axis, found by the rank that holds it).
failing_run() {  # INPUTS MESSAGE
  mkdir -p "$work/tmp"
  local status=0
  timeout 120 mpirun --oversubscribe -np "$np" "$cli" run --recipe "$work/rmpi.txt" --block 2 \
    --temp "$work/tmp" --stream "$1" > "$work/err" 2>&1 || status=$?
  if [ "$status" = 0 ] || [ "$status" = 124 ]; then
    echo "the run with a broken input ended with $status" >&2; cat "$work/err" >&2; exit 1
  fi
  grep -qF "$2" "$work/err" || { cat "$work/err" >&2; exit 1; }
  if grep -q "MPI_ABORT\|temporary file\|Error reading file" "$work/err"; then
    cat "$work/err" >&2; exit 1
  fi
  [ -z "$(ls -A "$work/tmp")" ] || { ls -R "$work/tmp" >&2; exit 1; }
  for f in areas.csv peaks.csv all.csv matrix.csv; do
    cmp "$work/outserial/$f" "$work/outmpi/$f"
  done
}
cp -r "$work/in" "$work/shifted"
python3 - "$work/shifted/p4.csv" <<'PY'
import sys
lines = open(sys.argv[1], newline='').read().split('\r\n')
out = [lines[0]] + [str(float(l.split(',')[0]) + 0.5) + l[l.index(','):] for l in lines[1:] if l]
open(sys.argv[1], 'w', newline='').write('\r\n'.join(out) + '\r\n')
PY
failing_run "$work/shifted" "p4.csv is not on the x axis of the first input"
echo "not a spectrum table" > "$work/in/p3.csv"
failing_run "$work/in" "p3.csv: import-file:"
# The cohort analyses on the whole cohort: classes and groups read against every rank's names,
# and the tables of the gathered matrix, the same as on one process.
python3 - "$sample" "$work/classes.csv" "$work/groups.csv" <<'PY'
import sys
names = open(sys.argv[1]).readline().rstrip('\r\n').split(',')[1:]
with open(sys.argv[2], 'w') as c, open(sys.argv[3], 'w') as g:
    for k, n in enumerate(names):
        c.write('%s,%s\n' % (n, 'control' if k % 2 == 0 else 'cancer'))
        g.write('%s,p%d\n' % (n, k // 2))
PY
for run in serial mpi; do
  mkdir -p "$work/cohort$run"
  cat > "$work/c$run.txt" <<END
classes $work/classes.csv
groups $work/groups.csv
smooth --width 8
detect-peaks-each
bin-peaks
filter-peaks --min-frequency 0.25 --by-class 1
export-matrix $work/cohort$run/matrix.csv
peak-stats $work/cohort$run/stats.csv --test wilcoxon
pca $work/cohort$run/pca.csv
classify $work/cohort$run/cls.csv --method lda
qc $work/cohort$run/qc.csv
END
done
"$cli" run --recipe "$work/cserial.txt" --block 3 --stream "$sample"
mpirun --oversubscribe -np "$np" "$cli" run --recipe "$work/cmpi.txt" --block 3 --stream "$sample"
for f in matrix.csv stats.csv pca.csv cls.csv qc.csv; do
  cmp "$work/cohortserial/$f" "$work/cohortmpi/$f"
done
echo "np=$np: identical"
