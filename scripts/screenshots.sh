#!/usr/bin/env bash
# Starts Tavelin on a virtual X display (Xvfb), drives it like a user and
# saves what the user sees into screenshots/: the main window at start,
# during a run, after the run, and the help window.
# Usage (as root, from a clone of the repository): scripts/screenshots.sh
# The run works on a small btrfs image mounted in a temporary folder, never
# on the machine's own files.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"

scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target Tavelin -j "$(nproc)"
program="$repo/build/default/Tavelin"

shots="$repo/screenshots"
mkdir -p "$shots"
work=$(mktemp -d /tmp/tavelin-screenshots.XXXXXX)
xvfb_pid=""
tavelin_pid=""
cleanup() {
  [[ -n "$tavelin_pid" ]] && kill "$tavelin_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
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

# Xvfb picks a free display number and writes it once it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"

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
