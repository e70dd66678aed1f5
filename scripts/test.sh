#!/usr/bin/env bash
# Sets up, then builds and runs every test twice: optimised, and with AddressSanitizer and
# UndefinedBehaviorSanitizer. Warnings are errors here.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

# The optimised tree also builds the MPI runs (only the command-line tool's communicator and
# three short tests more), so no third tree is needed; setup.sh installs Open MPI.
bash scripts/setup.sh build/release -DVELTRANE_WERROR=ON -DVELTRANE_MPI=ON
ctest --test-dir build/release --output-on-failure -j "$jobs"

bash scripts/setup.sh build/asan -DVELTRANE_WERROR=ON -DVELTRANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"
