#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the normal build, then the ASan+UBSan build.
set -euo pipefail
cd "$(dirname "$0")/.."
# A failure stops the script with the failing step's own report above; this line ends it.
trap 'status=$?; echo "== scripts/test.sh: FAILED (status $status) at: $BASH_COMMAND;" \
    "$((SECONDS / 60))m$((SECONDS % 60))s" >&2' ERR

scripts/setup.sh build -DBRISVEL_WERROR=ON
ctest --test-dir build --output-on-failure -j "$(nproc)"

scripts/setup.sh build-asan -DBRISVEL_WERROR=ON -DBRISVEL_SANITIZE=ON -DBRISVEL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$(nproc)"

# A short bounded run of the libFuzzer targets (scripts/fuzz.sh TARGET SECONDS runs them long).
scripts/fuzz.sh fuzz_pdb_open 5
scripts/fuzz.sh fuzz_syncindex 5
scripts/fuzz.sh fuzz_appforge 5
scripts/fuzz.sh fuzz_ini 5
scripts/fuzz.sh fuzz_registry 5

# The one line that says how it went.
count() { ctest --test-dir "$1" -N | sed -n 's/^Total Tests: //p'; }
echo "== scripts/test.sh: all passed: $(count build) tests (normal build), $(count build-asan)" \
     "tests (ASan+UBSan build), 5 fuzz targets; $((SECONDS / 60))m$((SECONDS % 60))s"
