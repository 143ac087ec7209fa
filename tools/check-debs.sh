#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian packages that `make deb` wrote (tools/build-debs.sh):
# names, versions, declared dependencies and files, the control data a
# distribution asks for (DEP-5 copyright with the licence, changelog, symbols,
# ldconfig by trigger, compressed man pages, Multi-Arch), lintian (no error,
# no warning that debian/ does not justify) and hardening-check; then unpacks
# the runtime and tool packages (not the -dev one) into a scratch root and
# renders a tiny score with the unpacked vox, which must find the libraries
# by their SONAME and write the same file as the build tree's vox.
#
#   tools/check-debs.sh DEB-BUILD-DIR RELEASE-BUILD-DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
debbuild=$(cd "$1" && pwd) release=$(cd "$2" && pwd)
fail() { echo "check-debs: $*" >&2; exit 1; }
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
cmake_version=$(sed -n 's/^project(vox VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ "$version" = "$cmake_version" ] ||
  fail "debian/changelog is at $version, CMakeLists.txt at $cmake_version: give both the one version"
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
control() { dpkg-deb --ctrl-tarfile "$debbuild/deb/$1" | tar t | sed 's|^\./||'; }
for f in shlibs symbols triggers; do control "$lib" | grep -x "$f" >/dev/null || fail "$lib has no $f file"; done
dpkg-deb -I "$debbuild/deb/$lib" triggers | grep -qx 'activate-noawait ldconfig' || fail "$lib: ldconfig is not triggered"
! control "$lib" | grep -x 'postinst\|postrm' >/dev/null || fail "$lib runs maintainer scripts: ldconfig belongs to the trigger"
depends "$lib" libc6
for p in "$lib" "$dev"; do [ "$(field "$p" Multi-Arch)" = same ] || fail "$p is not Multi-Arch: same"; done
for p in "$lib" "$dev" "$tool"; do
  name=$(field "$p" Package)
  has "$p" "usr/share/doc/$name/copyright" "usr/share/doc/$name/changelog.gz"
  field "$p" Description | head -n1 | grep -qi "^$name\b" && fail "$p: the description starts with the package's name"
  copyright=$(dpkg-deb --fsys-tarfile "$debbuild/deb/$p" | tar xOf - "./usr/share/doc/$name/copyright")
  head -n1 <<<"$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$p: the copyright file is not DEP-5"
  grep -q '^Copyright: 2026 The vox authors$' <<<"$copyright" && grep -q '^License: Expat$' <<<"$copyright" ||
    fail "$p: the copyright file does not give the MIT (Expat) licence of The vox authors"
done
has "$dev" usr/include/vox/scorevox.h usr/include/vox/blockvox.h usr/include/vox/dryvox.h usr/include/vox/voxdefs.h usr/include/vox/voxcodes.h \
  "$L/libscorevox.so" "$L/cmake/vox/voxConfig.cmake" "$L/cmake/vox/voxConfigVersion.cmake" \
  "$L/pkgconfig/scorevox.pc" "$L/pkgconfig/blockvox.pc" "$L/pkgconfig/dryvox.pc"
depends "$dev" "libvox$major (= $version)"
has "$tool" usr/bin/vox usr/share/man/man1/vox.1.gz usr/share/man/man5/vox-score.5.gz
if files "$tool" | grep '^usr/share/man/.*[0-9]$'; then fail "$tool: man pages above are not compressed"; fi
depends "$tool" "libvox$major (= $version)" libsndfile1 libsamplerate0 libstdc++6 libc6
if files "$lib" "$tool" | grep -q '^usr/include\|\.pc$\|/cmake/\|\.so$'; then
  fail "development files outside $dev"
fi

# lintian: no error, and every warning overridden in debian/ with its reason.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$debbuild"/deb/*.changes >"$debbuild/lintian.log" 2>&1 ||
    { cat "$debbuild/lintian.log"; fail "lintian reports errors or unjustified warnings"; }
  echo "check-debs: lintian: no error, no warning left (overrides with reasons in debian/)"
else
  fail "lintian is not installed (tools/install-deps.sh deb)"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for d in "$lib" "$tool"; do dpkg-deb -x "$debbuild/deb/$d" "$work/root"; done
# Hardening, on what the packages install. Control-flow protection aside:
# Debian 12's C start files carry no CET note, so no program linked there
# can (the code is compiled with -fcf-protection all the same).
command -v hardening-check >/dev/null || fail "hardening-check is not installed (devscripts, tools/install-deps.sh deb)"
hardening-check --nocfprotection "$work/root/$L"/lib*.so."$version" "$work/root/usr/bin/vox" >"$debbuild/hardening.log" ||
  { cat "$debbuild/hardening.log"; fail "hardening-check fails"; }
mkdir "$work/run"
cd "$work/run"
"$release/tests/consumer/vox_consumer_inputs"
"$release/vox" render song.bin -b bank.bin -g background.wav -r 44100 -o tree.wav >/dev/null
LD_LIBRARY_PATH="$work/root/$L" "$work/root/usr/bin/vox" render song.bin -b bank.bin -g background.wav \
  -r 44100 -o deb.wav >/dev/null || fail "the packaged vox cannot render (does it find libscorevox.so.$major?)"
cmp tree.wav deb.wav || fail "the packaged vox renders differently from the build tree's"
echo "check-debs: $lib, $dev and $tool as expected; the packaged vox renders like the build tree's"
