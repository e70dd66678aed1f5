#!/usr/bin/env bash
# The desktop program on large projects, beside the command-line tool opening the same file:
#   bench/desktop_benchmark.sh BUILD_DIR [N M ...]
# (default shapes: 1000 x 42000 and 10000 x 5000). Configure BUILD_DIR with
# -DVELTRANE_BUILD_BENCH=ON. The projects are made under BUILD_DIR/bench-data and kept.
# Targets: open to a drawn first screen within 1.5 x the CLI's open, a new screen of panels
# within 30 ms of GUI-thread time, the window's memory within 25 % of the document's.
set -euo pipefail
build=${1:?usage: desktop_benchmark.sh BUILD_DIR [N M ...]}
shift
shapes=("$@")
((${#shapes[@]})) || shapes=(1000 42000 10000 5000)
cmake --build "$build" --target desktop_bench veltrane-cli >&2
data="$build/bench-data"
mkdir -p "$data"
export QT_QPA_PLATFORM=offscreen VELTRANE_NO_REGISTER=1
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
export XDG_CONFIG_HOME="$settings" XDG_DATA_HOME="$settings" XDG_CACHE_HOME="$settings"

value() { sed -n "s/^$1=//p" <<<"$2"; }
while ((${#shapes[@]} >= 2)); do
  n=${shapes[0]} m=${shapes[1]}
  shapes=("${shapes[@]:2}")
  vtn="$data/desktop_${n}x${m}.vtn"
  [ -s "$vtn" ] || { echo "making $vtn" >&2; "$build/bench/desktop_bench" make "$n" "$m" "$vtn"; }
  read -r cli_s cli_user cli_sys < <( { /usr/bin/time -f '%e %U %S' "$build/cli/veltrane-cli" open "$vtn" >/dev/null; } 2>&1 | tail -1)
  cli_cpu=$(awk -v u="$cli_user" -v s="$cli_sys" 'BEGIN{print u + s}')
  out=$("$build/bench/desktop_bench" gui "$vtn")
  open_s=$(value open_to_first_screen_s "$out")
  echo "== ${n} spectra x ${m} points =="
  echo "$out" | sed 's/^/  /'
  echo "  cli_open_s=$cli_s cli_open_cpu_s=$cli_cpu"
  awk -v o="$open_s" -v c="$cli_s" 'BEGIN{printf "  open to first screen / CLI open, wall: %.2f (target <= 1.5)\n", o / c}'
  awk -v o="$(value open_to_first_screen_cpu_s "$out")" -v c="$cli_cpu" \
    'BEGIN{printf "  open to first screen / CLI open, CPU:  %.2f\n", o / c}'
  echo "  new screen of panels, median GUI-thread CPU: $(value screen_cpu_ms_median "$out") ms (target <= 30)"
  awk -v s="$(value gui_share "$out")" 'BEGIN{printf "  window memory over the document, most after any view: %.0f %% (target <= 25 %%)\n", 100 * s}'
done
