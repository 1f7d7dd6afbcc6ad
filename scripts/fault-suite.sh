#!/usr/bin/env bash
# Runs the integrity suite on the built programs: fault injection (every injection point of every
# file of a memo run), runs at once (50 trials), hostile input and kills during an ActiveSync
# write-back. ctest runs a short share of the same tests; this script runs the share asked for,
# the full one by default.
# Usage: scripts/fault-suite.sh [BUILD_DIR [full|short]]   (or BRISVEL_SUITE_SHARE=full|short)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
share=${2:-${BRISVEL_SUITE_SHARE:-full}}
case "$share" in full|short) ;; *) echo "unknown share '$share' (full or short)" >&2; exit 64 ;; esac

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    scripts/setup.sh "$build" >/dev/null
fi
if grep -q '^BRISVEL_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    echo "$build is a sanitizer build; the integrity suite runs on a normal build" >&2
    exit 64
fi
suites=(FaultInjection ConcurrentRuns HostileInput ActiveSyncKill)
cmake --build "$build" --target "${suites[@]/#/integration_}"

export BRISVEL_SUITE_SHARE=$share
status=0
for suite in "${suites[@]}"; do
    echo "== $suite ($share share)"
    "$build/tests/integration/integration_$suite" --gtest_brief=1 || status=1
done
exit "$status"
