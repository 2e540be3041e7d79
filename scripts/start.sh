#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Tavelin and starts its window.
# Usage (as root, from a clone of the repository): scripts/start.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset run
cmake --build --preset run --target Tavelin -j "$(nproc)"
program="$PWD/build/run/Tavelin"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  cat <<EOF_TEXT
Tavelin is built: $program
There is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so its
window cannot be shown. Start it from a desktop session, or let it run
unattended with the window's defaults (every file below / that lies on the
same file system, 90 days, compress, decompress and defragment on):

    $program /autorun

It then needs no display, writes Tavelin.log next to the executable and ends
with exit code 0 (1 when its log could not be saved). See "Unattended runs"
in README.md for cron and systemd.
EOF_TEXT
  exit 0
fi

exec "$program"
