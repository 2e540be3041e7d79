#!/usr/bin/env bash
# Runs a Windows test program under Wine as the user nobody, in the Wine
# prefix that scripts/test.sh makes for that user (TAVELIN_UNPRIVILEGED_PREFIX),
# so that Wine refuses what Windows refuses every user and Wine lets root do.
# Usage: run-unprivileged.sh <wine> <program.exe> [arguments...]
# Exits 77 (skipped) where no such prefix was made or the user cannot be changed.
set -euo pipefail
wine=$1
shift

prefix=${TAVELIN_UNPRIVILEGED_PREFIX:-}
if [[ -z "$prefix" || $(id -u) -ne 0 ]]; then
  echo "Skipped: needs root and the unprivileged Wine prefix of 'scripts/test.sh windows'" >&2
  exit 77
fi
home=$(dirname "$prefix")
exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env -u DISPLAY HOME="$home" TMPDIR="$home" WINEPREFIX="$prefix" WINEDEBUG=-all "$wine" "$@"
