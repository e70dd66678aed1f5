#!/usr/bin/env bash
# Sets up, builds and runs Veltrane on the bundled sample cohort.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh build/release
sample=examples/sample_cohort.csv
if [ -x build/release/app/veltrane ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec build/release/app/veltrane "$sample"
fi
exec build/release/cli/veltrane-cli import-file "$sample" info
