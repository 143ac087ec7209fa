#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reproducible builds: builds the Debian packages and the Windows DLLs and SDK
# a second time, from a fresh copy of the tree in another folder, with
# SOURCE_DATE_EPOCH set to the release's date (debian/changelog), without
# ccache, under another umask, and compares every file byte for byte with the
# first build's (make deb, make test-win32). The Windows part is skipped,
# saying so, when the first build has no SDK zip.
#
#   tools/check-reproducible.sh DEB-BUILD-DIR WIN32-BUILD-DIR [WIN64-BUILD-DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb1=$(cd "$1" && pwd)
abs() { if [ -d "$1" ]; then (cd "$1" && pwd); else echo "$1"; fi; }
win32=$(abs "$2") win64=$(abs "${3:-}")
fail() { echo "check-reproducible: $*" >&2; exit 1; }
work=$(mktemp -d /tmp/vox-repro.XXXXXX)
trap 'rm -rf "$work"' EXIT
jobs=${JOBS:-2}

SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Timestamp)
export SOURCE_DATE_EPOCH CCACHE_DISABLE=1
umask 077
start=$(date +%s)

# Compares the files NAMES (relative) of folders A and B.
same() {  # what, a, b, names...
  local what=$1 a=$2 b=$3 n; shift 3
  for n in "$@"; do
    [ -f "$a/$n" ] || fail "$what: no $n in the first build ($a)"
    cmp "$a/$n" "$b/$n" || fail "$what: $n differs between two builds of the same sources"
  done
}

# The Debian packages, the debug symbols' packages with them.
(cd "$deb1/deb" && ls ./*.deb) >/dev/null 2>&1 || fail "no packages in $deb1/deb (make deb)"
"$root/tools/build-debs.sh" "$work/deb" >/dev/null
debs=$(cd "$deb1/deb" && ls ./*.deb | sed 's|^\./||')
# shellcheck disable=SC2086
same "Debian packages" "$deb1/deb" "$work/deb/deb" $debs
echo "check-reproducible: the same bytes twice: $(echo $debs) ($(($(date +%s) - start)) s)"

# The Windows DLLs, their import libraries and the SDK zip.
zip=$(ls "$win32"/vox-win32-sdk-*.zip 2>/dev/null || true)
if [ -z "$zip" ]; then
  echo "check-reproducible: no Windows SDK in $win32 (make test-win32): the DLLs and the zip are not checked"
  exit 0
fi
start=$(date +%s)
mkdir -p "$work/src"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
   tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -xf - -C "$work/src"
cd "$work/src"
names64=
if [ -n "$win64" ] && [ -f "$win64/scorevox64.dll" ]; then
  cmake -S . -B "$work/win64" -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release \
    -DVOX_TESTS=OFF >/dev/null
  cmake --build "$work/win64" -j"$jobs" --target scorevox blockvox dryvox win64-implibs >/dev/null
  names64="scorevox64.dll blockvox64.dll dryvox64.dll libscorevox64.dll.a scorevox64.lib"
  # shellcheck disable=SC2086
  same "64-bit DLLs" "$win64" "$work/win64" $names64
fi
cmake -S . -B "$work/win32" -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release \
  -DVOX_TESTS=OFF ${names64:+-DVOX_WIN64_BUILD="$work/win64"} >/dev/null
cmake --build "$work/win32" -j"$jobs" --target win32-sdk >/dev/null
same "32-bit DLLs and the SDK" "$win32" "$work/win32" scorevox32.dll blockvox32.dll dryvox32.dll "${zip##*/}"
echo "check-reproducible: the same bytes twice: the DLLs${names64:+ (x86 and x64)}, their import libraries and ${zip##*/} ($(($(date +%s) - start)) s)"
