# Shared by the benchmark scripts that time one benchmark program on the synthetic cohort; they
# source it after setting ROOT, BUILD, SPECTRA and POINTS.
# `bench_build TARGET...` configures $BUILD with the benchmarks when it is not yet, and builds the
# targets with the cohort generator; `bench_cohort` sets DATA to the cohort table, made once per
# size under $BUILD/bench-data.
bench_build() {
    if [ ! -f "$BUILD/CMakeCache.txt" ]; then
        cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_BUILD_BENCH=ON \
            -DVELTRANE_BUILD_GUI=OFF -DVELTRANE_BUILD_TESTS=OFF >&2
    elif ! grep -q '^VELTRANE_BUILD_BENCH:BOOL=ON' "$BUILD/CMakeCache.txt"; then
        cmake -S "$ROOT" -B "$BUILD" -DVELTRANE_BUILD_BENCH=ON >&2
    fi
    cmake --build "$BUILD" --target "$@" veltrane-make_cohort -j3 >&2
}

bench_cohort() {
    local dir=$BUILD/bench-data
    DATA=$dir/cohort_${SPECTRA}x${POINTS}.csv
    mkdir -p "$dir"
    [ -f "$DATA" ] || "$BUILD/examples/veltrane-make_cohort" "$SPECTRA" "$POINTS" 1 "$DATA" >&2
}
