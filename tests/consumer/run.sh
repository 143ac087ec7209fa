#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs a build into a temporary prefix and builds hosts against that
# prefix alone: a CMake project with find_package(vox) and a C host with
# pkg-config. Each renders the same tiny score as the build tree's host; the
# samples and the printed lengths must be the same. The hosts are built as a
# distribution builds programs, PIE without -fPIC (with CC, and with CLANG
# when given): each must read the engine's own datapos, and none may hold a
# copy of an engine variable. A position-dependent host must fail to link,
# naming the variable.
#   run.sh CMAKE BUILD-DIR SOURCE-DIR WORK-DIR CC PKG-CONFIG INPUTS-EXE TREE-HOST-EXE VERSION [CLANG]
set -eu
cmake=$1 build=$2 src=$3 work=$4 cc=$5 pkgconfig=$6 inputs=$7 treehost=$8 version=$9
clang=${10:-}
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
# No copy relocation of an engine variable: the host reads the library's
# variables where they are. (The C library's stderr may be copied.)
nocopy() {
  nm -D --defined-only "$libdir/libscorevox.so.$version" | awk '{print $3}' >"$work/engine-names"
  if readelf -rW "$1" | awk '$3 ~ /_COPY$/ {print $5}' | grep -xFf "$work/engine-names"; then
    fail "$1 holds copies of the engine variables above"
  fi
}
pie() {
  readelf -hW "$1" | grep -q 'Type: *DYN' || fail "$1 is not a PIE"
}
pie "$treehost"
nocopy "$treehost"
play tree "$treehost"
# The README shows this host as the example; it must be this very source.
awk '/^<!-- example\/host.c -->$/{f=1;next} f&&/^```c$/{g=1;next} g&&/^```$/{exit} g' "$src/../../README.md" \
  >"$work/readme-host.c"
grep -v '^// SPDX-License-Identifier:' "$src/host.c" | cmp -s - "$work/readme-host.c" ||
  fail "the README's example differs from tests/consumer/host.c (its licence line aside)"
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
nocopy "$work/build-cmake/host"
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
pie "$work/host-pc"
nocopy "$work/host-pc"
play pkg-config "$work/host-pc"
same pkg-config

# The same PIE host from clang, when given.
if [ -n "$clang" ] && command -v "$clang" >/dev/null 2>&1; then
  # shellcheck disable=SC2046
  "$clang" -o "$work/host-clang" "$src/host.c" $("$pkgconfig" --cflags --libs scorevox) ||
    fail "clang does not build the PIE host"
  pie "$work/host-clang"
  nocopy "$work/host-clang"
  play clang "$work/host-clang"
  same clang
else
  echo "consumer: no clang, its PIE host is not built"
fi

# A position-dependent host would need copies of the variables: the link
# must fail and name the variable, never give a program that reads a copy.
# shellcheck disable=SC2046
if "$cc" -fno-pic -no-pie -o "$work/host-nopie" "$src/host.c" $("$pkgconfig" --cflags --libs scorevox) \
     >"$work/nopie.log" 2>&1; then
  fail "a position-dependent host that copies datapos was linked"
fi
grep -q "datapos" "$work/nopie.log" || { cat "$work/nopie.log"; fail "the refused link does not name datapos"; }
echo "consumer: a position-dependent host is refused: $(grep -m1 datapos "$work/nopie.log")"

echo "consumer: find_package, pkg-config and clang PIE hosts render what the build tree renders ($(wc -c <"$work/tree/out.raw") bytes)"
