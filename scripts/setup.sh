#!/usr/bin/env bash
# Installs the build dependencies that are missing (Debian packages), then configures and builds.
# dpkg-dev makes the Debian packages; lintian, desktop-file-utils, man-db and groff-base check them.
# Usage: scripts/setup.sh [BUILD_DIR [extra cmake arguments...]]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev strace
          qt6-base-dev qt6-base-dev-tools libqt6gui6 fonts-dejavu-core
          dpkg-dev lintian desktop-file-utils man-db groff-base)

scripts/need-packages.sh "${packages[@]}"

build=${1:-build}
shift || true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build"
