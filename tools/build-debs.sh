#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages as a distribution does, from debian/: copies the
# source tree (the files git knows, or every file but build folders outside a
# git checkout) into OUT/src/vox-VERSION, runs `dpkg-buildpackage -us -uc -b`
# there and moves the packages, with their .buildinfo and .changes, to OUT/deb.
# SOURCE_DATE_EPOCH, when not set, comes from debian/changelog (dpkg does
# that), so that two builds of the same tree give the same bytes.
#
#   tools/build-debs.sh OUT
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
src=$out/src/vox-$version

rm -rf "$out/src" "$out/deb"
mkdir -p "$src" "$out/deb"
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Tracked and new files; --ignore-failed-read skips those deleted but not yet committed.
  git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$src"
else
  tar --exclude='./build*' --exclude='./obj-*' -cf - . | tar -xf - -C "$src"
fi

cd "$src"
# As a distribution builds them: no compiler launcher (ccache's relative
# paths would end up in the debug symbols).
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
dpkg-buildpackage -us -uc -b >"$out/dpkg-buildpackage.log" 2>&1 ||
  { tail -n 60 "$out/dpkg-buildpackage.log"; echo "build-debs: dpkg-buildpackage failed (log: $out/dpkg-buildpackage.log)" >&2; exit 1; }
mv "$out"/src/*.deb "$out"/src/*.buildinfo "$out"/src/*.changes "$out/deb/"
mv "$out"/src/*.ddeb "$out/deb/" 2>/dev/null || true
ls "$out"/deb/*.deb
