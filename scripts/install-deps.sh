#!/usr/bin/env bash
# Installs, from Debian's packages, what this machine lacks for the commands
# named: run (build and run the Linux programs; the default), format,
# test (the Linux tests), windows (the Windows build and its tests under
# Wine), package (the Debian packages and the Windows zip). Needs root;
# does nothing when all is there.
# Usage: scripts/install-deps.sh [run|format|test|windows|package]...
set -euo pipefail

run=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
  libzstd-dev zlib1g-dev liblzo2-dev xdg-utils)
format=(clang-format)
test=("${run[@]}" googletest libgtest-dev libgmock-dev
  btrfs-progs btrfs-compsize e2fsprogs util-linux
  xvfb xauth x11-apps xdotool imagemagick fonts-dejavu-core)
windows=("${test[@]}" g++-mingw-w64-x86-64-posix wine wine64 fonts-wine)
package=("${run[@]}" debhelper dpkg-dev lintian man-db systemd
  btrfs-progs btrfs-compsize util-linux g++-mingw-w64-x86-64-posix zip)

packages=()
for command in "${@:-run}"; do
  case "$command" in
    run) packages+=("${run[@]}") ;;
    format) packages+=("${format[@]}") ;;
    test) packages+=("${test[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    package) packages+=("${package[@]}") ;;
    *) echo "install-deps.sh: unknown command: $command" >&2; exit 2 ;;
  esac
done

missing=()
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
