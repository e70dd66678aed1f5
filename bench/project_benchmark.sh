#!/usr/bin/env bash
# Save and reopen a 1000 x 42000 project, beside the cost of deflating and inflating the same
# table with gzip -1 / gunzip (the compression every save and open has to pay at least).
#   bench/project_benchmark.sh BUILD_DIR [N M]
# Builds BUILD_DIR/bench/project_benchmark first (configure BUILD_DIR with
# -DVELTRANE_BUILD_BENCH=ON). The data set is made in a temporary folder, removed at the end.
set -euo pipefail
build=${1:?usage: project_benchmark.sh BUILD_DIR [N M]}
n=${2:-1000}
m=${3:-42000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$work/syn${n}x${m}.csv

# Debian's python3 has numpy; a pyenv one on PATH may not.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
[ -s "$data" ] || "$py" "$here/make_cohort.py" "$n" "$m" 1 "$data" >&2
cmake --build "$build" --target project_benchmark -j2 >&2

cpu() { /usr/bin/time -f '%e %U %S' "$@" 2>&1 >/dev/null | tail -1; }
echo "== veltrane: import, save, open (${n} x ${m}) =="
"$build/bench/project_benchmark" "$data" "$work" | tee "$work/veltrane.txt"
echo "== reference: gzip -1 and gunzip of the input table =="
read -r gzw gzu gzs < <(cpu sh -c "gzip -1 -c '$data' > '$work/t.gz'")
read -r guw guu gus < <(cpu sh -c "gunzip -c '$work/t.gz' > '$work/t.csv'")
gz_cpu=$(awk "BEGIN{print $gzu + $gzs}")
gu_cpu=$(awk "BEGIN{print $guu + $gus}")
echo "gzip -1: wall ${gzw}s cpu ${gz_cpu}s, $(du -m "$work/t.gz" | cut -f1) MiB"
echo "gunzip:  wall ${guw}s cpu ${gu_cpu}s"
save_cpu=$(sed -n 's/^step=save .*cpu_seconds=//p' "$work/veltrane.txt")
open_cpu=$(sed -n 's/^step=open .*cpu_seconds=//p' "$work/veltrane.txt")
awk "BEGIN{printf \"ratio save cpu / gzip -1 cpu: %.2f\\n\", $save_cpu / $gz_cpu}"
awk "BEGIN{printf \"ratio open cpu / gunzip cpu:  %.2f\\n\", $open_cpu / $gu_cpu}"
