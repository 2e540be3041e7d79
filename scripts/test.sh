#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Tavelin and runs every test.
# Usage: scripts/test.sh [preset]   (preset: default, sanitize or windows)
# The windows preset cross-builds the Windows programs with mingw-w64 and
# runs their tests under Wine, in Wine prefixes made for the run in a
# temporary folder and removed after it, also when a step fails, with an X
# display of their own (Xvfb) on which the tests of Tavelin.exe click and type.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}

if [[ "$preset" == windows ]]; then
  scripts/install-deps.sh windows
else
  scripts/install-deps.sh test
fi
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)"

if [[ "$preset" != windows ]]; then
  ctest --preset "$preset" -j "$(nproc)"
  exit 0
fi

wine_home=$(mktemp -d /tmp/tavelin-wine.XXXXXX)
# Wine keeps its prefix, its server's socket folder (TMPDIR) and what it
# writes for the desktop (HOME) in the temporary folder.
unset XDG_RUNTIME_DIR
export HOME="$wine_home" TMPDIR="$wine_home" WINEPREFIX="$wine_home/prefix" WINEDEBUG=-all
# No Mono or Gecko to install, and no menu entries on the host's desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
unprivileged_home="$wine_home/nobody"

source scripts/wine-prefix.sh
source scripts/xvfb.sh

clean_up() {
  stop_wine
  if [[ -n "${TAVELIN_UNPRIVILEGED_PREFIX:-}" ]]; then
    "${as_nobody[@]}" env HOME="$unprivileged_home" TMPDIR="$unprivileged_home" \
      WINEPREFIX="$TAVELIN_UNPRIVILEGED_PREFIX" wineserver -k 2>/dev/null || true
  fi
  stop_xvfb
  rm -rf "$wine_home"
}
trap clean_up EXIT

start_xvfb "$wine_home"
make_wine_prefix

# Windows refuses some things to every user that Wine refuses only to
# users without root's rights; those tests run as nobody, in a prefix of
# nobody's own (see tests/platform/win32/run-unprivileged.sh).
if [[ $(id -u) -eq 0 ]]; then
  chmod 711 "$wine_home"
  mkdir "$unprivileged_home"
  chown nobody:nogroup "$unprivileged_home"
  export TAVELIN_UNPRIVILEGED_PREFIX="$unprivileged_home/prefix"
  # Nobody's programs show no windows: they need no display.
  "${as_nobody[@]}" env -u DISPLAY HOME="$unprivileged_home" TMPDIR="$unprivileged_home" \
    WINEPREFIX="$TAVELIN_UNPRIVILEGED_PREFIX" wineboot --init
fi

ctest --preset windows -j "$(nproc)"
