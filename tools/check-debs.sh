#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian packages that `make deb` wrote: names, versions, declared
# dependencies and files; then unpacks the runtime and tool packages (not the
# -dev one) into a scratch root and renders a tiny score with the unpacked
# vox, which must find the libraries by their SONAME and write the same file
# as the build tree's vox.
#
#   tools/check-debs.sh DEB-BUILD-DIR RELEASE-BUILD-DIR
set -euo pipefail
debbuild=$(cd "$1" && pwd) release=$(cd "$2" && pwd)
fail() { echo "check-debs: $*" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$debbuild/CMakeCache.txt")
major=${version%%.*}
arch=$(dpkg --print-architecture)
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=libvox${major}_${version}_$arch.deb dev=libvox-dev_${version}_$arch.deb tool=vox_${version}_$arch.deb
for d in "$lib" "$dev" "$tool"; do [ -f "$debbuild/deb/$d" ] || fail "no $d in $debbuild/deb"; done

field() { dpkg-deb -f "$debbuild/deb/$1" "$2"; }
files() { dpkg-deb -c "$debbuild/deb/$1" | awk '{print $6}' | sed 's|^\./||'; }
has() {  # package, file...
  local p=$1 f; shift
  for f in "$@"; do files "$p" | grep -qx "$f" || fail "$p has no $f"; done
}
depends() {  # package, dependency...
  local p=$1 d; shift
  for d in "$@"; do field "$p" Depends | tr ',' '\n' | sed 's/^ *//' | grep -qF -- "$d" || fail "$p does not depend on $d"; done
}

L=usr/lib/$triplet
has "$lib" "$L/libscorevox.so.$major" "$L/libblockvox.so.$major" "$L/libdryvox.so.$major" \
  "$L/libscorevox.so.$version" "$L/libblockvox.so.$version" "$L/libdryvox.so.$version"
dpkg-deb --ctrl-tarfile "$debbuild/deb/$lib" | tar t | grep -qx './shlibs' || fail "$lib has no shlibs file"
depends "$lib" libc6
has "$dev" usr/include/vox/scorevox.h usr/include/vox/blockvox.h usr/include/vox/dryvox.h usr/include/vox/voxdefs.h usr/include/vox/voxcodes.h \
  "$L/libscorevox.so" "$L/cmake/vox/voxConfig.cmake" "$L/cmake/vox/voxConfigVersion.cmake" \
  "$L/pkgconfig/scorevox.pc" "$L/pkgconfig/blockvox.pc" "$L/pkgconfig/dryvox.pc"
depends "$dev" "libvox$major (= $version)"
has "$tool" usr/bin/vox
depends "$tool" "libvox$major (= $version)" libsndfile1 libsamplerate0
if files "$lib" "$tool" | grep -q '^usr/include\|\.pc$\|/cmake/\|\.so$'; then
  fail "development files outside $dev"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for d in "$lib" "$tool"; do dpkg-deb -x "$debbuild/deb/$d" "$work/root"; done
mkdir "$work/run"
cd "$work/run"
"$release/tests/consumer/vox_consumer_inputs"
"$release/vox" render song.bin -b bank.bin -g background.wav -r 44100 -o tree.wav >/dev/null
LD_LIBRARY_PATH="$work/root/$L" "$work/root/usr/bin/vox" render song.bin -b bank.bin -g background.wav \
  -r 44100 -o deb.wav >/dev/null || fail "the packaged vox cannot render (does it find libscorevox.so.$major?)"
cmp tree.wav deb.wav || fail "the packaged vox renders differently from the build tree's"
echo "check-debs: $lib, $dev and $tool as expected; the packaged vox renders like the build tree's"
