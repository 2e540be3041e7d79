#!/usr/bin/env bash
# Builds the release: the Debian packages (tavelin-cli, tavelin and their
# -dbgsym packages), checked with lintian, and the Windows zip (the stripped
# Tavelin.exe and tavelin-cli.exe, README, licence, SHA-256 sums), all into
# dist/. Needs root on a fresh machine, to install what it lacks.
# Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh package
version=$(sed -n 's/^project(Tavelin VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
if [[ "$(dpkg-parsechangelog -S Version)" != "$version" ]]; then
  echo "debian/changelog does not name version $version, as CMakeLists.txt does" >&2
  exit 1
fi
rm -rf dist
mkdir -p dist

# The packages are built from the files git knows, in a folder of their own,
# so that no build folder or local file goes into them.
work=$(mktemp -d /tmp/tavelin-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
source="$work/tavelin-$version"
mkdir "$source"
git ls-files -z | tar --null -T - -c | tar -x -C "$source"
(cd "$source" && dpkg-buildpackage -us -uc -b)
mv "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes dist/
lintian --fail-on error,warning dist/*.changes

scripts/windows-zip.sh "dist/Tavelin-$version-windows-x86_64.zip"
ls -l dist
