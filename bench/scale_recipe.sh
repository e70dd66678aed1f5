# The recipe the scale benchmarks run, sourced by them: `recipe NAME` writes $work/r-NAME.txt,
# whose areas table goes to $work/out-NAME/areas.csv.
recipe() {
  mkdir -p "$work/out-$1"
  cat > "$work/r-$1.txt" <<END
tic
smooth --width 8
baseline --window 20
subtract-baseline
average
pick-peaks
align-rafft --shift 20
model-peaks --type 0 --auto-baseline
export-areas --percent 68 $work/out-$1/areas.csv
END
}
