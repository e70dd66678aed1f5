#!/usr/bin/env bash
# Drawing-speed spike for the graph control: makes the 1000 x 42000 cohort in a temporary folder,
# then runs graph_spike in its three modes, each in a fresh process so that the resident-memory
# figures of one mode do not leak into the next.
#   bench/graph_spike.sh BUILD_DIR [PANELS] [POINTS]
set -euo pipefail
build=${1:?usage: graph_spike.sh BUILD_DIR [PANELS] [POINTS]}
panels=${2:-1000}
points=${3:-42000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$work/syn${panels}x${points}.csv
here=$(cd "$(dirname "$0")" && pwd)

# The cohort generator needs numpy from Debian's python3 (the peer tool set).
py=/usr/bin/python3
if ! "$py" -c 'import numpy' 2>/dev/null; then
    apt-get install -y python3-numpy >/dev/null
fi
if [ ! -s "$data" ]; then
    gen=$here/make_cohort.py
    "$py" "$gen" "$panels" "$points" 1 "$data"
fi

spike="$build/bench/graph_spike"
export QT_QPA_PLATFORM=offscreen
for mode in paint all pool; do
    "$spike" "$mode" "$data"
done
# The same data in a view of five times as many panels.
"$spike" pool "$data" $((panels * 5))
