#!/usr/bin/env bash
# Sets up and builds Veltrane, makes a project of the bundled sample cohort with the
# command-line tool, and opens that project in the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
# The same options as scripts/test.sh gives this tree, so that running the tests after this
# (or this after the tests) reuses the build instead of reconfiguring and rebuilding it all.
# Only the two programs are built: the tests' own dependencies never stand between a new user
# and the desktop program.
VELTRANE_TARGETS="veltrane-cli veltrane" bash scripts/setup.sh build/release -DVELTRANE_WERROR=ON -DVELTRANE_MPI=ON
sample=examples/sample_cohort.csv
cli=build/release/cli/veltrane-cli
project=build/release/sample_cohort.vtn
"$cli" import-file "$sample" save "$project"
if [ -x build/release/app/veltrane ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec build/release/app/veltrane "$project"
fi
echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): showing the sample project with the command-line tool instead of the desktop program." >&2
exec "$cli" open "$project" info
