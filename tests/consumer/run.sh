#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs a build into a temporary prefix and builds hosts against that
# prefix alone: a CMake project with find_package(vox) and a C host with
# pkg-config. Each renders the same tiny score as the build tree's host; the
# samples and the printed lengths must be the same.
#   run.sh CMAKE BUILD-DIR SOURCE-DIR WORK-DIR CC PKG-CONFIG INPUTS-EXE TREE-HOST-EXE VERSION
set -eu
cmake=$1 build=$2 src=$3 work=$4 cc=$5 pkgconfig=$6 inputs=$7 treehost=$8 version=$9
fail() { echo "consumer: $*" >&2; exit 1; }
command -v "$pkgconfig" >/dev/null 2>&1 || fail "pkg-config is not installed (tools/install-deps.sh base)"

rm -rf "$work"
mkdir -p "$work/inputs"
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
(cd "$work/inputs" && "$inputs") || fail "cannot write the inputs"

pcfile=$(find "$prefix" -name scorevox.pc)
[ -n "$pcfile" ] || fail "no scorevox.pc installed"
pcdir=$(dirname "$pcfile")
libdir=$(dirname "$pcdir")

# SONAME, and the names a host and the runtime look for.
for lib in scorevox blockvox dryvox; do
  [ -f "$libdir/lib$lib.so.$version" ] || fail "lib$lib.so.$version not installed"
  [ "$(readlink "$libdir/lib$lib.so.${version%%.*}")" = "lib$lib.so.$version" ] ||
    fail "lib$lib.so.${version%%.*} does not point to lib$lib.so.$version"
  [ "$(readlink "$libdir/lib$lib.so")" = "lib$lib.so.${version%%.*}" ] ||
    fail "lib$lib.so does not point to lib$lib.so.${version%%.*}"
  objdump -p "$libdir/lib$lib.so.$version" | grep -q "SONAME *lib$lib.so.${version%%.*}\$" ||
    fail "lib$lib.so.$version has not the SONAME lib$lib.so.${version%%.*}"
done

# Runs one host in a folder of its own with a copy of the inputs.
play() {
  mkdir "$work/$1"
  cp "$work/inputs/"* "$work/$1/"
  (cd "$work/$1" && "$2" >stdout) || fail "the $1 host failed"
}
# The host must use the library of the prefix, not the build tree's.
from_prefix() {
  ldd "$1" | grep -q "libscorevox.so.${version%%.*} => $libdir/" ||
    { ldd "$1"; fail "$1 does not load libscorevox from $libdir"; }
}
same() {
  cmp "$work/tree/out.raw" "$work/$1/out.raw" || fail "$1: samples differ from the build tree's"
  cmp "$work/tree/stdout" "$work/$1/stdout" || fail "$1: output differs from the build tree's"
}
play tree "$treehost"
# The README shows this host as the example; it must be this very source.
awk '/^<!-- example\/host.c -->$/{f=1;next} f&&/^```c$/{g=1;next} g&&/^```$/{exit} g' "$src/../../README.md" \
  >"$work/readme-host.c"
cmp -s "$src/host.c" "$work/readme-host.c" || fail "the README's example differs from tests/consumer/host.c"
# The tiny score, worked out by hand: entries 150 5 | 152 903 4400 6 3 6600 4 |
# 149 | 151 507 2200 8 | 149 | 139, so the end of score is entry 15. At
# 44100 Hz the first phrase lasts 5 + 6 + 3 + 4 cs = 7938 samples and ends
# before entry 10; the second lasts 8 cs = 3528 samples.
printf '%s\n' "score of 15 stream entries" "phrase of 7938 samples, next event at 10" \
  "phrase of 3528 samples, next event at 15" >"$work/expected"
diff "$work/expected" "$work/tree/stdout" || fail "the build tree's host: not the phrases worked out by hand"
[ "$(wc -c <"$work/tree/out.raw")" -eq $(((7938 + 3528) * 2)) ] || fail "the build tree's host: not 11466 samples"

# find_package, from the prefix only.
"$cmake" -S "$src/project" -B "$work/build-cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  -DVOX_HOST_SOURCE="$src/host.c" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; fail "the find_package project does not configure"; }
grep -q "found vox $version in $prefix/" "$work/cmake.log" || { cat "$work/cmake.log"; fail "vox $version not found in the prefix"; }
"$cmake" --build "$work/build-cmake" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the find_package project does not build"; }
from_prefix "$work/build-cmake/host"
for lib in scorevox blockvox dryvox; do
  "$work/build-cmake/libmain_$lib" || fail "vox::$lib: LibMain did not return 1"
done
play cmake "$work/build-cmake/host"
same cmake

# pkg-config, from the prefix only.
export PKG_CONFIG_LIBDIR="$pcdir" PKG_CONFIG_PATH=""
for lib in scorevox blockvox dryvox; do
  [ "$("$pkgconfig" --modversion $lib)" = "$version" ] || fail "$lib.pc: not version $version"
done
# shellcheck disable=SC2046
"$cc" -o "$work/host-pc" "$src/host.c" $("$pkgconfig" --cflags --libs scorevox) ||
  fail "the host does not build with pkg-config --cflags --libs scorevox"
LD_LIBRARY_PATH=$libdir
export LD_LIBRARY_PATH
from_prefix "$work/host-pc"
play pkg-config "$work/host-pc"
same pkg-config

echo "consumer: find_package and pkg-config hosts render what the build tree renders ($(wc -c <"$work/tree/out.raw") bytes)"
