#!/usr/bin/env bash
# Screenshot of the graph control demo: under Xvfb when it is installed (a real X server, as a
# user would see it), else with Qt's offscreen platform.
#   bench/graph_screenshot.sh BUILD_DIR [OUT.png]
set -euo pipefail
build=${1:?usage: graph_screenshot.sh BUILD_DIR [OUT.png]}
out=${2:-graph-demo.png}
demo="$build/bench/graph-demo"
if command -v xvfb-run >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" "$demo" --screenshot "$out"
else
    QT_QPA_PLATFORM=offscreen "$demo" --screenshot "$out"
fi
