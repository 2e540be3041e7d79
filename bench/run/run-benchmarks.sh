#!/usr/bin/env bash
# Builds and runs the run's benchmarks (see README.md beside this file). Needs root.
# Usage: bench/run/run-benchmarks.sh [--rounds N | --files-in-flight-sweep]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/bench-run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELIN_WERROR=ON >/dev/null
cmake --build "$build" -j2 --target tavelin-pass-bench tavelin-compression-bench \
  tavelin-stop-latency-bench
status=0
"$build/bench/run/tavelin-pass-bench" || status=1
"$build/bench/run/tavelin-compression-bench" "$@" || status=1
"$build/bench/run/tavelin-stop-latency-bench" || status=1
exit $status
