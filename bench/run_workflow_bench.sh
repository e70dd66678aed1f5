#!/usr/bin/env bash
# The figures of the shipped MALDI recipe (examples/recipes/maldi-profile.txt) and of the
# README's order (TIC first, the program's own baseline and picking) on the 16 real spectra of
# R's MALDIquant, against MALDIquant's standard workflow: peaks found, peaks within 200 ppm of
# MALDIquant's, median CV of the heights between the 8 technical replicate pairs, and the
# spread of the apexes (ppm) with each of the four alignments (bench/workflow_figures.py says
# how each is measured). Needs R with MALDIquant (r-cran-maldiquant) and python3.
# Usage: bench/run_workflow_bench.sh [BUILD_DIR]   (default $BUILD, as bench/run_all.sh sets it,
# else build/release)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
cli=${1:-${BUILD:-$repo/build/release}}/cli/veltrane-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

Rscript "$repo/tests/cli/make_real16.R" "$work/real16.csv"
Rscript "$here/workflow_peer.R" "$work"

recipe="$repo/examples/recipes/maldi-profile.txt"
# The recipe without its alignment, to try each of the four on the same data.
grep -v '^align' "$recipe" > "$work/unaligned.txt"
readme_steps=(tic --lower 1500 smooth --width 8 baseline --window 20 average pick-peaks)

args=()
run() {  # [sqrt:]NAME STEPS...: the peak table and the aligned spectra of one workflow
    local mark="" name=$1
    shift
    case $name in sqrt:*) mark=sqrt: name=${name#sqrt:} ;; esac
    "$cli" import-file "$work/real16.csv" "$@" export-peaks "$work/$name-peaks.csv" \
        export-single --digits full "$work/$name-aligned.csv" > /dev/null
    args+=("$mark$name=$work/$name-peaks.csv:$work/$name-aligned.csv")
}
run "sqrt:recipe (align-peaks)" --recipe "$recipe"
run "README order, align-rafft" "${readme_steps[@]}" align-rafft --shift 20
for align in none align-peaks align-pafft align-rafft align-combined; do
    steps=()
    [ "$align" = none ] || steps=("$align")
    run "sqrt:recipe steps, $align" --recipe "$work/unaligned.txt" "${steps[@]}"
    run "README steps, $align" "${readme_steps[@]}" "${steps[@]}"
done
python3 "$here/workflow_figures.py" "$work" "${args[@]}"
