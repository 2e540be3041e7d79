#!/usr/bin/env bash
# Builds the command-line program alone, as on a server without Qt: Qt is
# hidden from CMake, so the build fails if anything still asks for it; then
# checks that the program links no widget or display library.
# Usage: scripts/build-cli-alone.sh [build folder]   (default build/cli)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/cli}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELIN_WERROR=ON \
  -DTAVELIN_BUILD_WINDOW_PROGRAM=OFF -DTAVELIN_BUILD_TESTS=OFF -DTAVELIN_BUILD_BENCH=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=TRUE
cmake --build "$build" -j "$(nproc)" --target tavelin-cli
if ldd "$build/tavelin-cli" | grep -E 'libQt|libX11|libxcb|libGL|libwayland'; then
  echo "tavelin-cli links a widget or display library" >&2
  exit 1
fi
"$build/tavelin-cli" --version
