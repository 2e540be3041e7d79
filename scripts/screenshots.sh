#!/usr/bin/env bash
# Starts Tavelin on a virtual X display (Xvfb), drives it like a user and
# saves what the user sees into screenshots/: the main window at start,
# during a run, after the run, and the help window; then the same of
# Tavelin.exe under Wine, in the classic look of the Windows tests, with an
# error box, on screens of 96, 120 and 144 pixels per inch, as
# screenshots/windows-<DPI>dpi-*.png.
# Usage (as root, from a clone of the repository):
#   scripts/screenshots.sh [linux|windows]   (both when none is given)
# The Linux run works on a small btrfs image mounted in a temporary folder,
# the Windows run on files in a Wine prefix made for it; never on the
# machine's own files.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"

systems=${1:-both}
case "$systems" in
  linux | windows | both) ;;
  *)
    echo "usage: $0 [linux|windows]" >&2
    exit 2
    ;;
esac

scripts/install-deps.sh windows
if [[ "$systems" != windows ]]; then
  cmake --preset default
  cmake --build --preset default --target Tavelin -j "$(nproc)"
fi
program="$repo/build/default/Tavelin"
if [[ "$systems" != linux ]]; then
  cmake --preset windows
  cmake --build --preset windows --target Tavelin-on-ntfs -j "$(nproc)"
fi
# No drive of Wine's can compress, and Tavelin.exe refuses such a drive:
# the shots are of the same program as built for the tests of its runs,
# whose volume check reads the flag NTFS reports.
windows_program="$repo/build/windows/tests/win32shell/Tavelin-on-ntfs.exe"

shots="$repo/screenshots"
mkdir -p "$shots"
work=$(mktemp -d /tmp/tavelin-screenshots.XXXXXX)
source scripts/xvfb.sh
source scripts/wine-prefix.sh
tavelin_pid=""
cleanup() {
  [[ -n "$tavelin_pid" ]] && kill "$tavelin_pid" 2>/dev/null || true
  [[ -n "${WINEPREFIX:-}" ]] && stop_wine
  stop_xvfb
  mountpoint -q "$work/drive" && umount "$work/drive"
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work"

# Waits until a window caption matches, for at most a minute.
wait_for_caption() {
  for _ in $(seq 600); do
    if xdotool search --name "$1" >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  echo "No window caption matched $1" >&2
  return 1
}

snap() {
  import -window "$1" "$shots/$2"
  echo "Saved screenshots/$2"
}

# The part of the screen where the windows stand, message boxes included,
# which only a picture of the whole screen catches.
snap_screen() {
  import -window root -crop "$1" +repage "$shots/$2"
  echo "Saved screenshots/$2"
}

screenshots_of_linux() {
  # A tree of old files, each large enough for the window to show it while it
  # is compressed, and enough of them for a run of some seconds.
  mkdir "$work/drive"
  truncate -s 2G "$work/btrfs.img"
  mkfs.btrfs -q "$work/btrfs.img" >/dev/null
  mount -o loop "$work/btrfs.img" "$work/drive"
  for folder in Reports Photos Archive Mail; do
    mkdir -p "$work/drive/$folder"
    for number in $(seq 60); do
      head -c 1700000 /dev/urandom | base64 >"$work/drive/$folder/file$number.txt"
    done
  done
  echo "A file written today" >"$work/drive/Reports/today.txt"
  find "$work/drive" -name 'file*.txt' -exec touch -d '200 days ago' {} +
  sync

  "$program" &
  tavelin_pid=$!
  main=$(xdotool search --sync --name '^Quorvel - Tavelin v1\.04$' | head -n 1)

  sleep 0.5
  snap "$main" 1-main-window-at-start.png

  drive_path="C:${work//\//\\}\\drive\\*"
  xdotool mousemove --window "$main" 200 37 click --clearmodifiers 1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 5 "$drive_path"
  xdotool mousemove --window "$main" 318 68 click 1

  # Any file from the second quarter of the list on.
  wait_for_caption '^\(([6-9][0-9]|1[0-9][0-9])/240\) Compressing'
  snap "$main" 2-main-window-during-a-run.png

  wait_for_caption '^Done\.  Log file saved to Tavelin\.log\.$'
  sleep 0.5
  snap "$main" 3-main-window-after-the-run.png

  xdotool mousemove --window "$main" 318 91 click 1
  help=$(xdotool search --sync --name '^Tavelin - Help$' | head -n 1)
  sleep 0.5
  snap "$help" 4-help-window.png

  kill "$tavelin_pid" 2>/dev/null || true
  wait "$tavelin_pid" 2>/dev/null || true
  tavelin_pid=""
}

# Tavelin.exe under Wine, in a prefix of its own on the same display.
prepare_wine() {
  unset XDG_RUNTIME_DIR
  export HOME="$work/wine" TMPDIR="$work/wine" WINEPREFIX="$work/wine/prefix" WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  mkdir "$HOME"
  make_wine_prefix
  windows_folder="$WINEPREFIX/drive_c/Tavelin"
  mkdir -p "$windows_folder/Data"
  cp "$windows_program" "$windows_folder/"
  # Old files over 2 MB, each shown while its change is tried, and a young one.
  for folder in Reports Photos Archive; do
    mkdir -p "$windows_folder/Data/$folder"
    for number in $(seq 400); do
      truncate -s 2100000 "$windows_folder/Data/$folder/file$number.dat"
    done
  done
  touch -d '200 days ago' "$windows_folder"/Data/*/file*.dat
  echo "A file written today" >"$windows_folder/Data/Reports/today.txt"
}

# A length in pixels at 96 pixels per inch on the screen of $dpi, rounded as
# Windows rounds.
scaled() {
  echo $((($1 * dpi + 48) / 96))
}

# screenshots_of_windows <pixels per inch>: the screen's DPI as Wine takes it
# from the registry when a program starts.
screenshots_of_windows() {
  dpi=$1
  local name="windows-${dpi}dpi"
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  wine 'C:\Tavelin\Tavelin-on-ntfs.exe' >/dev/null 2>&1 &
  tavelin_pid=$!
  main=$(xdotool search --sync --name '^Quorvel - Tavelin v1\.04$' | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$main")"
  # The main window and what opens over it.
  area="$(scaled 520)x$(scaled 320)+$((X - $(scaled 76)))+$((Y - $(scaled 34)))"
  # Where a user clicks: the path, Go and Help.
  local path_x=$((X + $(scaled 200))) path_y=$((Y + $(scaled 56)))
  local button_x=$((X + $(scaled 321))) go_y=$((Y + $(scaled 87))) help_y=$((Y + $(scaled 110)))
  sleep 1
  snap_screen "$area" "$name-1-main-window-at-start.png"

  # A path without a wildcard: the error box.
  xdotool mousemove --sync "$path_x" "$path_y" click 1
  xdotool key End shift+Home
  xdotool type --delay 20 'C:\Tavelin\Data'
  xdotool mousemove --sync "$button_x" "$go_y" click 1
  wait_for_caption '^Tavelin - Error$'
  sleep 0.5
  snap_screen "$area" "$name-2-error-box.png"
  xdotool key Return
  sleep 0.5

  xdotool mousemove --sync "$path_x" "$path_y" click 1
  xdotool key End
  xdotool type --delay 20 '\*'
  xdotool mousemove --sync "$button_x" "$go_y" click 1
  wait_for_caption '^\(([3-9][0-9][0-9])/1200\) Compressing'
  snap_screen "$area" "$name-3-main-window-during-a-run.png"

  wait_for_caption '^Done\.  Log file saved to Tavelin\.log\.$'
  sleep 0.5
  snap_screen "$area" "$name-4-main-window-after-the-run.png"

  xdotool mousemove --sync "$button_x" "$help_y" click 1
  wait_for_caption '^Tavelin - Help$'
  help=$(xdotool search --name '^Tavelin - Help$' | head -n 1)
  sleep 0.5
  snap "$help" "$name-5-help-window.png"

  # Every program of the prefix ends with its server; the next DPI starts
  # with a new one.
  stop_wine
  wineserver -w
  wait "$tavelin_pid" 2>/dev/null || true
  tavelin_pid=""
  wineserver -p
}

if [[ "$systems" != windows ]]; then
  screenshots_of_linux
fi
if [[ "$systems" != linux ]]; then
  prepare_wine
  for dpi in 96 120 144; do
    screenshots_of_windows "$dpi"
  done
fi
