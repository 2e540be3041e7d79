#!/usr/bin/env bash
# Builds the packages and the Windows zip (scripts/package.sh, lintian
# included), installs the packages on this machine, runs both programs'
# --version, lets the installed service's command line compress a small
# btrfs image as the timer would, checks where the installed programs keep
# their logs, and removes the packages again. Needs root.
# Usage: scripts/test-packages.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/package.sh
work=$(mktemp -d /tmp/tavelin-installed.XXXXXX)
mountpoint="$work/mnt"
clean_up() {
  umount "$mountpoint" 2>/dev/null || true
  dpkg --purge tavelin tavelin-cli >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap clean_up EXIT
fail() {
  echo "test-packages.sh: $*" >&2
  exit 1
}

dpkg -i dist/tavelin-cli_*.deb dist/tavelin_*.deb
tavelin-cli --version
Tavelin --version
systemd-analyze verify /lib/systemd/system/tavelin.service /lib/systemd/system/tavelin.timer

# A small btrfs with old files, named in /etc/default/tavelin.
truncate -s 200M "$work/image"
mkfs.btrfs -q "$work/image" >/dev/null
mkdir "$mountpoint"
mount -o loop "$work/image" "$mountpoint"
mkdir "$mountpoint/data"
for i in $(seq 1 20); do
  seq 1 20000 > "$mountpoint/data/file$i.txt"
done
touch -d '200 days ago' "$mountpoint/data"/*
sed -i "s|^TAVELIN_PATHS=.*|TAVELIN_PATHS=\"$mountpoint/data\"|" /etc/default/tavelin

# The service as systemd starts it, or its own lines where systemd is not
# running (as in a container): the condition, then the run.
if [[ -d /run/systemd/system ]]; then
  systemctl start tavelin.service
else
  unit=/lib/systemd/system/tavelin.service
  condition=$(sed -n 's/^ExecCondition=//p' "$unit")
  command=$(sed -n 's/^ExecStart=//p' "$unit")
  (
    set -a
    source /etc/default/tavelin
    set +a
    # eval splits the unquoted $VARIABLES into words, as systemd does.
    eval "$condition"
    eval "$command"
  ) || fail "the service's command failed"
fi
log=/var/log/tavelin/tavelin.log
[[ -f "$log" ]] || fail "no log at $log"
[[ "$(stat -c %a /var/log/tavelin)" == 700 ]] || fail "/var/log/tavelin is not owner-only"
grep -q "Compressing" "$log" || fail "the log names no compressed file"
for file in "$mountpoint/data"/*; do
  [[ "$(btrfs property get "$file" compression)" == "compression=zstd" ]] ||
    fail "$file was not compressed"
done
echo "The service compressed $(ls "$mountpoint/data" | wc -l) files; its log is $log."

# The installed window program keeps its log with the installed programs'
# logs. A file system that cannot compress is refused at once: its one line
# is logged, nothing is listed.
if [[ "$(stat -f -c %T /)" != btrfs ]]; then
  Tavelin /autorun && fail "Tavelin /autorun did not refuse a file system that cannot compress"
  [[ -f /var/log/tavelin/Tavelin.log ]] || fail "root's window program log is not in /var/log/tavelin"
  home="$work/home"
  mkdir "$home"
  chmod 711 "$work"
  chown nobody:nogroup "$home"
  setpriv --reuid=nobody --regid=nogroup --clear-groups env -u XDG_STATE_HOME HOME="$home" \
    Tavelin /autorun && fail "Tavelin /autorun did not refuse a file system that cannot compress"
  [[ -f "$home/.local/state/tavelin/Tavelin.log" ]] ||
    fail "a user's window program log is not in the user's state folder"
  echo "Tavelin keeps its logs in /var/log/tavelin for root and in ~/.local/state/tavelin."
fi

umount "$mountpoint"
dpkg --purge tavelin tavelin-cli
[[ ! -e /usr/bin/tavelin-cli && ! -e /var/log/tavelin && ! -e /etc/default/tavelin ]] ||
  fail "the packages left files behind"
echo "Packages installed, run and removed."
