#!/usr/bin/env bash
# Fails, naming the files, when any C++ source differs from .clang-format.
# Usage: scripts/check-format.sh [--fix]   (--fix formats them in place)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh format
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [[ "${1:-}" == --fix ]]; then
  clang-format -i "${sources[@]}"
  exit 0
fi
clang-format --dry-run --Werror "${sources[@]}"
