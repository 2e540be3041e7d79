#!/usr/bin/env bash
# Starts Tavelin on a virtual X display (Xvfb), drives it like a user and
# saves what the user sees into screenshots/: the main window at start,
# during a run, after the run, and the help window; then the same of
# Tavelin.exe under Wine, in the classic look of the Windows tests, with an
# error box, as screenshots/windows-*.png.
# Usage (as root, from a clone of the repository): scripts/screenshots.sh
# The Linux run works on a small btrfs image mounted in a temporary folder,
# the Windows run on files in a Wine prefix made for it; never on the
# machine's own files.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"

scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target Tavelin -j "$(nproc)"
program="$repo/build/default/Tavelin"
cmake --preset windows
cmake --build --preset windows --target Tavelin -j "$(nproc)"
windows_program="$repo/build/windows/Tavelin.exe"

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

start_xvfb "$work"

"$program" &
tavelin_pid=$!
main=$(xdotool search --sync --name '^Quorvel - Tavelin v1\.04$' | head -n 1)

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

# Tavelin.exe under Wine, in a prefix of its own on the same display.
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

wine 'C:\Tavelin\Tavelin.exe' >/dev/null 2>&1 &
tavelin_pid=$!
main=$(xdotool search --sync --name '^Quorvel - Tavelin v1\.04$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$main")"
# The main window and what opens over it.
area="520x320+$((X - 76))+$((Y - 34))"
sleep 1
snap_screen "$area" windows-1-main-window-at-start.png

# A path without a wildcard: the error box.
xdotool mousemove --sync $((X + 200)) $((Y + 56)) click 1
xdotool key End shift+Home
xdotool type --delay 20 'C:\Tavelin\Data'
xdotool mousemove --sync $((X + 321)) $((Y + 87)) click 1
wait_for_caption '^Tavelin - Error$'
sleep 0.5
snap_screen "$area" windows-2-error-box.png
xdotool key Return
sleep 0.5

xdotool mousemove --sync $((X + 200)) $((Y + 56)) click 1
xdotool key End
xdotool type --delay 20 '\*'
xdotool mousemove --sync $((X + 321)) $((Y + 87)) click 1
wait_for_caption '^\(([3-9][0-9][0-9])/1200\) Compressing'
snap_screen "$area" windows-3-main-window-during-a-run.png

wait_for_caption '^Done\.  Log file saved to Tavelin\.log\.$'
sleep 0.5
snap_screen "$area" windows-4-main-window-after-the-run.png

xdotool mousemove --sync $((X + 321)) $((Y + 110)) click 1
wait_for_caption '^Tavelin - Help$'
help=$(xdotool search --name '^Tavelin - Help$' | head -n 1)
sleep 0.5
snap "$help" windows-5-help-window.png
