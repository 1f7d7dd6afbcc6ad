#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the normal build (with the format check), the
# ASan+UBSan build, then each fuzz target over its seeds and for a few seconds. Every build treats
# warnings as errors. What cannot run here (the fuzz step without clang, fixtures kept outside the
# tree) is said when it is found and again in the last line.
set -euo pipefail
cd "$(dirname "$0")/.."
# A failure stops the script with the failing step's own report above; this line ends it.
trap 'status=$?; echo "== scripts/test.sh: FAILED (status $status) at: $BASH_COMMAND;" \
    "$((SECONDS / 60))m$((SECONDS % 60))s" >&2' ERR
skipped=()

# The fixture folders outside the tree that the build files name; tests that need one skip without.
mapfile -t named < <(grep -rhoE --include=CMakeLists.txt --exclude-dir='build*' \
    '\.\./shared/fixtures/[A-Za-z0-9_.-]+' . | sort -u)
missing=()
for dir in "${named[@]}"; do [ -d "$dir" ] || missing+=("$dir"); done
if ((${#missing[@]} > 0)); then
    echo "== scripts/test.sh: fixture folders not found, the tests that read them will skip:" \
         "${missing[*]}" >&2
    skipped+=("tests that read ${missing[*]}")
fi

# The format check is a test of the normal build; it skips when clang-format is missing.
scripts/need-packages.sh clang-format ||
    echo "== scripts/test.sh: clang-format is missing; the format check will skip" >&2

scripts/setup.sh build -DBRISVEL_WERROR=ON
ctest --test-dir build --output-on-failure -j "$(nproc)"

scripts/setup.sh build-asan -DBRISVEL_WERROR=ON -DBRISVEL_SANITIZE=ON -DBRISVEL_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$(nproc)"

# The fuzz build needs clang and its fuzzer runtime: installed here when they can be, and the
# step skipped, saying so, when they cannot. Each target replays its seeds, then runs briefly
# (scripts/fuzz.sh TARGET SECONDS runs one long).
fuzz_packages=(clang-14 libclang-rt-14-dev)
if scripts/need-packages.sh "${fuzz_packages[@]}"; then
    scripts/fuzz.sh --werror replay
    mapfile -t targets < <(ctest --test-dir build-fuzz -N | sed -n 's/.*FuzzReplay\.//p')
    for target in "${targets[@]}"; do scripts/fuzz.sh --werror "$target" 5; done
    fuzzed="${#targets[@]} fuzz targets"
else
    echo "== scripts/test.sh: fuzz step SKIPPED: clang is missing (${fuzz_packages[*]})" \
         "and could not be installed here; install them to run it" >&2
    fuzzed="no fuzz targets"
    skipped+=("the fuzz step (no clang)")
fi

# The one line that says how it went.
count() { ctest --test-dir "$1" -N | sed -n 's/^Total Tests: //p'; }
summary="all passed: $(count build) tests (normal build), $(count build-asan) tests (ASan+UBSan"
summary+=" build), $fuzzed"
if ((${#skipped[@]} > 0)); then
    printf -v joined '%s, ' "${skipped[@]}"
    summary+="; SKIPPED: ${joined%, }"
fi
echo "== scripts/test.sh: $summary; $((SECONDS / 60))m$((SECONDS % 60))s"
