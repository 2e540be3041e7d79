#!/usr/bin/env bash
# Builds and runs the listing benchmark (see README.md beside this file).
# Needs root: it mounts a btrfs image of its own and drops the caches.
# Usage: bench/listing/run.sh [--files N] [--rounds N] [--read-ahead-sweep | --memory-by-depth]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset default >/dev/null
cmake --build --preset default -j2 --target tavelin-listing-bench tavelin-listing-probe
exec build/default/bench/listing/tavelin-listing-bench "$@"
