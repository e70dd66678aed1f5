#!/usr/bin/env bash
# Screenshots of the desktop program under Xvfb, as a person sees it: the panels of a project,
# the overlapping graph with its legend, the heat map, the Spectra dock, the manual, the Sample
# properties dialog with its list of line types open, a figure exported as SVG and the print
# to PDF (both rendered to PNG to look at them).
#   bench/desktop_screenshots.sh BUILD_DIR PROJECT.vtn OUTDIR [NAME]
# BUILD_DIR must be configured with -DVELTRANE_BUILD_BENCH=ON (target desktop-tour).
set -euo pipefail
build=${1:?usage: desktop_screenshots.sh BUILD_DIR PROJECT.vtn OUTDIR [NAME]}
project=${2:?project file}
out=${3:?output folder}
name=${4:-$(basename "$project" .vtn)}
mkdir -p "$out"
tour="$build/bench/desktop-tour"
for step in ${STEPS:-panels overlapping heatmap dock help properties-list noise}; do
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "
        '$tour' '$project' $step & pid=\$!
        sleep ${WAIT:-6}
        import -window root '$out/$name-$step.png'
        kill \$pid"
    echo "$out/$name-$step.png"
done
"$build/cli/veltrane-cli" open "$project" plot "$out/$name-combined.svg" --combined
QT_QPA_PLATFORM=offscreen "$tour" --svg-to-png "$out/$name-combined.svg" "$out/$name-combined-svg.png"
echo "$out/$name-combined-svg.png"
QT_QPA_PLATFORM=offscreen "$build/app/veltrane" --print "$project" --pdf "$out/$name-print.pdf"
pdftoppm -png -r 80 -singlefile "$out/$name-print.pdf" "$out/$name-print"
echo "$out/$name-print.png"
