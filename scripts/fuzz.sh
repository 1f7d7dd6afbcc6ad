#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz) and runs one of them.
# Usage: scripts/fuzz.sh [TARGET [SECONDS]]   (default: fuzz_pdb_open for 600 seconds)
# The corpus grows in build-fuzz/corpus/TARGET; the real PDB files beside the repository seed it.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-fuzz_pdb_open}
seconds=${2:-600}
scripts/need-packages.sh clang libclang-rt-14-dev
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DBRISVEL_BUILD_FUZZ=ON -DBRISVEL_BUILD_TESTS=OFF -DBRISVEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "$target"

corpus=build-fuzz/corpus/$target
mkdir -p "$corpus"
seeds=()
if [ -d ../shared/fixtures/real-pdb ]; then seeds+=(../shared/fixtures/real-pdb); fi
ASAN_OPTIONS=detect_leaks=1 "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
    -print_final_stats=1 "$corpus" "${seeds[@]}"
