# Shared by the scale benchmarks, which source it. The recipe they run: `recipe NAME` writes $work/r-NAME.txt,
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

# Runs a command under /usr/bin/time; prints "seconds peakKB cpuSeconds".
measure() {
  local name=$1; shift
  /usr/bin/time -f "%e %M %U %S" -o "$work/time-$name" "$@" > /dev/null
  awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time-$name"
}

# For mpirun the peak RSS of /usr/bin/time is mpirun's own: each rank is measured instead.
# Prints "seconds peakKB cpuSecondsOfAllRanks cpuSecondsOfTheBusiestRank".
measure_ranks() {
  local name=$1 np=$2; shift 2
  local start end
  start=$(date +%s.%N)
  # Each rank writes its own file, named after the rank mpirun gives it.
  mpirun --oversubscribe ${MPI_BIND:+--bind-to "$MPI_BIND"} -np "$np" bash -c 'exec /usr/bin/time -f "%M %U %S" -o "$0.$OMPI_COMM_WORLD_RANK" "$@"' \
    "$work/rss-$name" "$@" > /dev/null
  end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc) $(cat "$work"/rss-"$name".* | awk '
    { if ($1 > rss) rss = $1; c = $2 + $3; all += c; if (c > most) most = c }
    END { printf "%d %.2f %.2f", rss, all, most }')"
}

# Makes the run's scratch folder $work (removed when the script ends) with the cohort of
# bench/make_cohort.py in it, as one table ($work/cohort.csv) and cut into files of 50 spectra
# ($work/in): make_cohort_files NAME SPECTRA POINTS. Sets $PY to the system interpreter, where
# Debian's numpy goes.
make_cohort_files() {
  PY=/usr/bin/python3
  $PY -c "import numpy" 2>/dev/null || { echo "install python3-numpy first" >&2; exit 1; }
  work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-$1-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
  echo "cohort: $2 spectra x $3 points" >&2
  $PY bench/make_cohort.py "$2" "$3" 7 "$work/cohort.csv" >/dev/null
  $PY bench/split_cohort.py "$work/cohort.csv" 50 "$work/in"
}
