#!/usr/bin/env bash
# Installs, from Debian's packages, whatever this machine lacks to build,
# test and run Tavelin. Needs root; does nothing when all is there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config clang-format
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libzstd-dev zlib1g-dev liblzo2-dev
  btrfs-progs btrfs-compsize e2fsprogs util-linux
  xvfb xauth x11-apps xdotool imagemagick
  fonts-wine fonts-dejavu-core
  g++-mingw-w64-x86-64-posix wine wine64 xdg-utils
)

missing=()
for package in "${packages[@]}"; do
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
