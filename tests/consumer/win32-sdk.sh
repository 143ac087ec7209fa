#!/bin/sh
# SPDX-License-Identifier: MIT
# The Windows SDK as a host author uses it: unpacks the zip and, from its
# contents alone,
#  - checks each .def against its DLL's export table (data marked DATA);
#  - builds the example host with MinGW against the import library (implicit
#    linking, datapos through dllimport) and each library's entry function
#    against its own, runs them under Wine;
#  - builds the example for the Microsoft toolchain's .lib with clang
#    (i686-pc-windows-msvc, no Microsoft headers or C runtime) and lld-link,
#    checks the names it imports and runs it under Wine.
# The examples' samples and printed lines must equal the Linux build's.
#   win32-sdk.sh ZIP LINUX-BUILD WORK WINE MINGW-GCC OBJDUMP CLANG LLD-LINK LLVM-DLLTOOL LLVM-READOBJ
set -eu
zip=$1 linux=$2 work=$3 wine=$4 gcc=$5 objdump=$6 clang=$7 lldlink=$8 dlltool=$9
shift 9
readobj=$1
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "win32-sdk: $*" >&2; exit 1; }
for t in "$wine" "$gcc" "$objdump" "$clang" "$lldlink" "$dlltool" "$readobj"; do
  command -v "$t" >/dev/null 2>&1 || fail "$t not found (tools/install-deps.sh win32 installs what the SDK tests need)"
done

rm -rf "$work"
mkdir -p "$work/unpacked" "$work/linux"
(cd "$work/unpacked" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
sdk=$(echo "$work/unpacked"/vox-win32-sdk-*)
[ -d "$sdk" ] || fail "$zip holds no vox-win32-sdk-<version> folder"
version=${sdk##*/vox-win32-sdk-}
for f in README-WINDOWS.txt example/host.c include/scorevox.h include/voxdefs.h; do
  [ -f "$sdk/$f" ] || fail "the SDK has no $f"
done

# The reference: the same host and inputs on Linux.
(cd "$work/linux" && "$linux/tests/consumer/vox_consumer_inputs" && "$linux/tests/consumer/vox_consumer_host" >stdout) ||
  fail "the Linux host failed"

for lib in scorevox blockvox dryvox; do
  dll=$sdk/bin/${lib}32.dll def=$sdk/lib/${lib}32.def
  for f in "$dll" "$def" "$sdk/lib/lib${lib}32.dll.a" "$sdk/lib/${lib}32.lib"; do
    [ -f "$f" ] || fail "the SDK has no ${f#"$sdk"/}"
  done
  # The version resource: file name, description and the SDK's version.
  strings -el "$dll" >"$work/$lib.strings"
  for v in "${lib}32.dll" "$version" "vox wavetable synthesis engine: plays"; do
    grep -q "^$v" "$work/$lib.strings" || fail "${lib}32.dll: no \"$v\" in its version resource"
  done
  # .def against the export table: the same names; DATA exactly on the variables.
  "$objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/{f=1;next} f&&NF==0{f=0} f{print $NF}' |
    LC_ALL=C sort >"$work/$lib.exports"
  awk '/^EXPORTS/{f=1;next} f&&NF{print $1}' "$def" | LC_ALL=C sort >"$work/$lib.def-names"
  diff -u "$work/$lib.exports" "$work/$lib.def-names" || fail "${lib}32.def does not list the DLL's exports"
  awk '/^EXPORTS/{f=1;next} f&&NF{ if (($1 ~ /@/) == ($2 == "DATA")) print "wrong DATA mark: " $0 }' "$def" |
    grep . && fail "${lib}32.def marks data wrongly"

  # Each library's entry function through its MinGW import library.
  mkdir -p "$work/$lib"
  "$gcc" -Wall -Wextra -DVOX_HEADER="\"$lib.h\"" -I"$sdk/include" -o "$work/$lib/libmain.exe" \
    "$here/project/libmain.c" -L"$sdk/lib" -l${lib}32 || fail "LibMain does not link against lib${lib}32.dll.a"
  cp "$dll" "$work/$lib/"
  (cd "$work/$lib" && "$wine" libmain.exe) || fail "${lib}32: LibMain@16 through the import library did not return 1"
done

# Runs a Windows host in its folder with the inputs; compares with Linux.
play() {
  cp "$sdk/bin/scorevox32.dll" "$work/linux/song.bin" "$work/linux/bank.bin" "$work/linux/background.wav" "$work/$1/"
  (cd "$work/$1" && "$wine" "$2" | tr -d '\r' >stdout) || fail "$1: the host failed under Wine"
  cmp "$work/linux/out.raw" "$work/$1/out.raw" || fail "$1: samples differ from the Linux build's"
  diff "$work/linux/stdout" "$work/$1/stdout" || fail "$1: printed lines differ from the Linux build's"
}
imports() {
  "$readobj" --coff-imports "$1" | awk '/Name: /{dll=$2} /Symbol: /{print dll, $2}' | grep -i '^scorevox32' | LC_ALL=C sort
}

# MinGW, as the SDK's README says.
mkdir -p "$work/mingw"
(cd "$sdk" && "$gcc" example/host.c -Iinclude -Llib -lscorevox32 -o "$work/mingw/host.exe") ||
  fail "the example does not link with MinGW against libscorevox32.dll.a"
play mingw host.exe

# The Microsoft import library, with LLVM's linker. KERNEL32's own import
# library is made here: its exports carry no @n.
mkdir -p "$work/msvc"
printf 'LIBRARY kernel32.dll\nEXPORTS\n  CreateFileA@28\n  WriteFile@20\n  CloseHandle@4\n  GetStdHandle@4\n  ExitProcess@4\n' \
  >"$work/msvc/kernel32.def"
"$dlltool" -m i386 -k -d "$work/msvc/kernel32.def" -l "$work/msvc/kernel32.lib"
"$clang" --target=i686-pc-windows-msvc -ffreestanding -O2 -Wall -Wextra -I"$sdk/include" -c "$here/msvc_host.c" \
  -o "$work/msvc/host.obj" || fail "the Microsoft-toolchain host does not compile"
"$lldlink" /nologo /entry:start /subsystem:console /nodefaultlib /out:"$work/msvc/host.exe" "$work/msvc/host.obj" \
  "$sdk/lib/scorevox32.lib" "$work/msvc/kernel32.lib" || fail "the host does not link against scorevox32.lib"
printf 'scorevox32.dll datapos\nscorevox32.dll rdbin16@36\nscorevox32.dll wrtbin16@56\n' >"$work/msvc/want-imports"
imports "$work/msvc/host.exe" | diff -u "$work/msvc/want-imports" - || fail "the .lib gives the wrong import names"
play msvc host.exe

echo "win32-sdk: the SDK's import libraries link (MinGW, lld-link) and its example renders what Linux renders"
