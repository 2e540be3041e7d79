#!/usr/bin/env bash
# Builds the Windows programs with mingw-w64 and puts them into one zip with
# the README, the licence and their SHA-256 sums. The programs are the
# stripped ones; their debug information stays in the build folder
# (Tavelin.exe.debug, tavelin-cli.exe.debug).
# Usage: scripts/windows-zip.sh ZIP
set -euo pipefail
cd "$(dirname "$0")/.."
zip=$(realpath -m "$1")

scripts/install-deps.sh package
cmake --preset windows
cmake --build --preset windows --target Tavelin tavelin-cli -j "$(nproc)"

folder=$(mktemp -d /tmp/tavelin-zip.XXXXXX)
trap 'rm -rf "$folder"' EXIT
name=$(basename "$zip" .zip)
mkdir "$folder/$name"
cp build/windows/Tavelin.exe build/windows/tavelin-cli.exe README.md "$folder/$name/"
cp LICENSE "$folder/$name/LICENSE.txt"
(cd "$folder/$name" && sha256sum Tavelin.exe tavelin-cli.exe README.md LICENSE.txt > SHA256SUMS)
rm -f "$zip"
(cd "$folder" && zip -q -X -r "$zip" "$name")
echo "$zip"
