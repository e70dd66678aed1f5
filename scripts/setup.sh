#!/usr/bin/env bash
# Installs the Debian 12 packages Veltrane needs (only those missing), then configures and
# builds one tree. Usage: scripts/setup.sh [BUILD_DIR] [extra cmake arguments...]
# VELTRANE_TARGETS="a b" builds only those targets (and what they need) instead of all.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-svg-dev libqcustomplot-dev
  libfftw3-dev libzip-dev zlib1g-dev libdeflate-dev
  libxml2-dev libarchive-dev libmsnumpress-dev libssl-dev libpwizlite-dev libboost-dev
  libceres-dev libeigen3-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  ccache
  libopenmpi-dev openmpi-bin
  clang libclang-rt-14-dev
  # The peers the tests compare with where the definitions meet (tests/peers and the readers'
  # peer tests): R with MALDIquant and its readers, pymzml and OpenMS's FileInfo. Never linked.
  r-base-core r-cran-maldiquant r-cran-maldiquantforeign r-cran-readbrukerflexdata
  python3-pymzml topp
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build_dir=${1:-build/release}
shift || true
# A compiler cache keyed on paths relative to this checkout, so a second tree, a fresh clone
# elsewhere or a rebuild after switching options reuses what was compiled before.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_COMPILERCHECK=content
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" >/dev/null
targets=()
for t in ${VELTRANE_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build_dir" "${targets[@]}"
