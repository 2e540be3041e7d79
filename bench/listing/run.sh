#!/usr/bin/env bash
# Builds and runs the listing benchmark: GatherFileList as the run calls it,
# against find -printf, on a generated tree of 200,000 files in 20,000 folders.
# Usage: bench/listing/run.sh [--repetitions N] [--in FOLDER]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset default >/dev/null
cmake --build --preset default --target tavelin-listing-bench
exec build/default/bench/listing/tavelin-listing-bench "$@"
