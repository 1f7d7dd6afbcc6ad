#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz) and runs one of them, or replays them all.
# Usage: scripts/fuzz.sh [--werror] [TARGET [SECONDS]]   (default: fuzz_pdb_open for 600 seconds)
#        scripts/fuzz.sh [--werror] replay               (every target once over its seed corpus)
# --werror builds with BRISVEL_WERROR. A run's corpus grows in build-fuzz/corpus/TARGET; the seeds
# in fuzz/corpus/TARGET and the real PDB files beside the repository (when they are there) seed it.
set -euo pipefail
cd "$(dirname "$0")/.."

options=()
if [[ ${1:-} == --werror ]]; then
    options+=(-DBRISVEL_WERROR=ON)
    shift
fi
target=${1:-fuzz_pdb_open}
seconds=${2:-600}
scripts/need-packages.sh clang-14 libclang-rt-14-dev
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DBRISVEL_BUILD_FUZZ=ON -DBRISVEL_BUILD_TESTS=OFF -DBRISVEL_BUILD_BENCH=OFF "${options[@]}" >/dev/null
cmake --build build-fuzz --target brisvel_fuzzers

if [[ $target == replay ]]; then
    exec ctest --test-dir build-fuzz --output-on-failure -R '^FuzzReplay\.'
fi
corpus=build-fuzz/corpus/$target
mkdir -p "$corpus"
seeds=("fuzz/corpus/$target")
if [ -d ../shared/fixtures/real-pdb ]; then seeds+=(../shared/fixtures/real-pdb); fi
ASAN_OPTIONS=detect_leaks=1 "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
    -print_final_stats=1 "$corpus" "${seeds[@]}"
