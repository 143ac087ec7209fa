#!/bin/sh
# SPDX-License-Identifier: MIT
# The Windows SDK as a host author uses it: unpacks the zip and, from its
# contents alone, for each architecture it holds (x86 always, x64 when the
# SDK was built with it):
#  - checks the layout, the licence, the CRLF line ends of the text files, the
#    example's inputs (the same bytes as the Linux packaging test's);
#  - checks each .def against its DLL's export table (data marked DATA) and
#    each DLL's version resource (with the licence);
#  - links each library's entry function against its MinGW import library;
#  - runs README-WINDOWS.txt's MinGW build commands as written, from the
#    SDK's folder, and its run commands in Wine's command prompt;
#  - builds the example's CMake project (find_package(vox)) with MinGW;
#  - builds a host for the Microsoft toolchain's .lib with clang
#    (*-pc-windows-msvc, no Microsoft headers or C runtime) and lld-link,
#    checks the names it imports and runs it.
# Every example's samples and printed lines must equal the Linux build's.
#   win32-sdk.sh ZIP LINUX-BUILD WORK WINE MINGW-GCC OBJDUMP CLANG LLD-LINK LLVM-DLLTOOL LLVM-READOBJ CMAKE
#                [WINE64 MINGW64-GCC]
set -eu
zip=$1 linux=$2 work=$3 wine=$4 gcc32=$5 objdump=$6 clang=$7 lldlink=$8 dlltool=$9
shift 9
readobj=$1 cmake=$2 wine64=${3:-} gcc64=${4:-}
case $wine64 in *NOTFOUND) wine64= ;; esac
case $gcc64 in *NOTFOUND) gcc64= ;; esac
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "win32-sdk: $*" >&2; exit 1; }
for t in "$wine" "$gcc32" "$objdump" "$clang" "$lldlink" "$dlltool" "$readobj" "$cmake"; do
  command -v "$t" >/dev/null 2>&1 || fail "$t not found (tools/install-deps.sh win32 installs what the SDK tests need)"
done

rm -rf "$work"
mkdir -p "$work/unpacked" "$work/linux"
(cd "$work/unpacked" && "$cmake" -E tar xf "$zip") || fail "cannot unpack $zip"
sdk=$(echo "$work/unpacked"/vox-win32-sdk-*)
[ -d "$sdk" ] || fail "$zip holds no vox-win32-sdk-<version> folder"
version=${sdk##*/vox-win32-sdk-}
for f in README-WINDOWS.txt LICENSE.txt include/scorevox.h include/voxdefs.h lib/cmake/vox/voxConfig.cmake \
         lib/cmake/vox/voxConfigVersion.cmake example/host.c example/CMakeLists.txt \
         example/song.bin example/bank.bin example/background.wav; do
  [ -f "$sdk/$f" ] || fail "the SDK has no $f"
done
grep -q "Copyright (c) 2026 The vox authors" "$sdk/LICENSE.txt" || fail "LICENSE.txt does not hold the MIT licence"
# Text files: every line ends in CR LF.
for f in README-WINDOWS.txt LICENSE.txt example/host.c example/CMakeLists.txt include/*.h lib/*/*.def lib/cmake/vox/*.cmake; do
  for g in "$sdk"/$f; do
    lines=$(tr -cd '\n' <"$g" | wc -c) crlf=$(grep -c "$(printf '\r')\$" "$g" || true)
    [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "${g#"$sdk"/}: not every line ends in CR LF"
  done
done

# The reference: the same host and inputs on Linux.
(cd "$work/linux" && "$linux/tests/consumer/vox_consumer_inputs" && "$linux/tests/consumer/vox_consumer_host" >stdout) ||
  fail "the Linux host failed"
for f in song.bin bank.bin background.wav; do
  cmp "$sdk/example/$f" "$work/linux/$f" || fail "example/$f differs from the packaging test's input"
done

# Compares what a host wrote in DIR with Linux's.
same() {
  tr -d '\r' <"$1/stdout.raw" >"$1/stdout"
  cmp "$work/linux/out.raw" "$1/out.raw" || fail "$2: samples differ from the Linux build's"
  diff "$work/linux/stdout" "$1/stdout" || fail "$2: printed lines differ from the Linux build's"
}
# Runs a Windows program in DIR, with the inputs and the DLL beside it.
play() {  # dir, program, wine, dll
  cp "$sdk/example/song.bin" "$sdk/example/bank.bin" "$sdk/example/background.wav" "$4" "$1/"
  (cd "$1" && "$3" "$2" >stdout.raw) || fail "$1/$2 failed under Wine"
  same "$1" "$1/$2"
}
imports() {
  "$readobj" --coff-imports "$1" | awk '/Name: /{dll=$2} /Symbol: /{print dll, $2}' | grep -i '^scorevox' | LC_ALL=C sort
}

archs=x86
if [ -d "$sdk/bin/x64" ]; then
  archs="x86 x64"
  [ -x "$wine64" ] && command -v "$gcc64" >/dev/null 2>&1 ||
    fail "the SDK holds x64 DLLs, but wine64 or the x86_64 MinGW compiler is missing"
  # 64-bit programs need a 64-bit prefix of their own, removed at the end.
  prefix64=$(mktemp -d /tmp/vox-wineprefix64.XXXXXX)
  trap 'WINEPREFIX=$prefix64 wineserver -k 2>/dev/null || true; rm -rf "$prefix64"' EXIT
  run64() { WINEPREFIX=$prefix64 WINEARCH=win64 "$wine64" "$@"; }
  WINEPREFIX=$prefix64 WINEARCH=win64 wineserver -p
  WINEPREFIX=$prefix64 WINEARCH=win64 timeout 300 "$wine64" wineboot -i </dev/null >/dev/null 2>&1 ||
    echo "win32-sdk: wineboot (64-bit) did not finish cleanly" >&2
else
  echo "win32-sdk: this SDK holds no x64 DLLs; x86 only"
fi

for arch in $archs; do
  if [ "$arch" = x86 ]; then
    bits=32 gcc=$gcc32 run=$wine machine=i386 target=i686-pc-windows-msvc dump=$objdump
  else
    bits=64 gcc=$gcc64 run=run64 machine=i386:x86-64 target=x86_64-pc-windows-msvc
    dump=$(command -v x86_64-w64-mingw32-objdump) || fail "no x86_64-w64-mingw32-objdump for the x64 DLLs"
  fi
  for lib in scorevox blockvox dryvox; do
    dll=$sdk/bin/$arch/$lib$bits.dll def=$sdk/lib/$arch/$lib$bits.def
    for f in "$dll" "$def" "$sdk/lib/$arch/lib$lib$bits.dll.a" "$sdk/lib/$arch/$lib$bits.lib"; do
      [ -f "$f" ] || fail "the SDK has no ${f#"$sdk"/}"
    done
    # The version resource: file name, description, version and licence.
    strings -el "$dll" >"$work/$lib$bits.strings"
    for v in "$lib$bits.dll" "$version" "vox wavetable synthesis engine: plays" \
             "Copyright (c) 2026 The vox authors. MIT licence."; do
      grep -qF "$v" "$work/$lib$bits.strings" || fail "$lib$bits.dll: no \"$v\" in its version resource"
    done
    # .def against the export table: the same names; DATA exactly on the
    # variables (x86: the functions' names carry @n; x64: the .def marks data).
    "$dump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/{f=1;next} f&&NF==0{f=0} f{print $NF}' |
      LC_ALL=C sort >"$work/$lib$bits.exports"
    awk '/^EXPORTS/{f=1;next} f&&NF{print $1}' "$def" | tr -d '\r' | LC_ALL=C sort >"$work/$lib$bits.def-names"
    diff -u "$work/$lib$bits.exports" "$work/$lib$bits.def-names" || fail "$lib$bits.def does not list the DLL's exports"
    if [ "$arch" = x86 ]; then
      tr -d '\r' <"$def" | awk '/^EXPORTS/{f=1;next} f&&NF{ if (($1 ~ /@/) == ($2 == "DATA")) print "wrong DATA mark: " $0 }' |
        grep . && fail "$lib$bits.def marks data wrongly"
    fi
    # Each library's entry function through its MinGW import library.
    mkdir -p "$work/$lib$bits"
    "$gcc" -Wall -Wextra -DVOX_HEADER="\"$lib.h\"" -I"$sdk/include" -o "$work/$lib$bits/libmain.exe" \
      "$here/project/libmain.c" -L"$sdk/lib/$arch" -l$lib$bits || fail "LibMain does not link against lib$lib$bits.dll.a"
    cp "$dll" "$work/$lib$bits/"
    (cd "$work/$lib$bits" && "$run" libmain.exe) || fail "$lib$bits: LibMain through the import library did not return 1"
  done

  # README-WINDOWS.txt's MinGW command, as written, from the SDK's folder;
  # then its run commands in Wine's command prompt.
  line=$(tr -d '\r' <"$sdk/README-WINDOWS.txt" | grep "^    .*-w64-mingw32-gcc example/host.c .*host$bits.exe\$") ||
    fail "README-WINDOWS.txt has no MinGW command for host$bits.exe"
  (cd "$sdk" && sh -c "$line") || fail "README-WINDOWS.txt's command fails: $line"
  runs=$(tr -d '\r' <"$sdk/README-WINDOWS.txt" | grep -A2 "^    copy bin.$arch.scorevox$bits.dll example\$" | sed 's/^ *//' |
         awk 'NR>1{printf " & "} {printf "%s", $0}')
  [ -n "$runs" ] || fail "README-WINDOWS.txt does not say how to run host$bits.exe"
  (cd "$sdk" && "$run" cmd /c "$runs" >"$sdk/example/stdout.raw") || fail "README-WINDOWS.txt's run commands fail: $runs"
  same "$sdk/example" "README-WINDOWS.txt's host$bits.exe"
  rm -f "$sdk/example/out.raw" "$sdk/example/stdout.raw" "$sdk/example/stdout" "$sdk/example/scorevox$bits.dll" \
    "$sdk/example/host$bits.exe"

  # The example's CMake project, as README-WINDOWS.txt builds it, with a
  # MinGW toolchain file for this architecture.
  tc=$work/mingw-$arch.cmake
  printf 'set(CMAKE_SYSTEM_NAME Windows)\nset(CMAKE_C_COMPILER %s)\n' "$(command -v "$gcc")" >"$tc"
  "$cmake" -S "$sdk/example" -B "$work/cmake-$arch" -DCMAKE_TOOLCHAIN_FILE="$tc" >"$work/cmake-$arch.log" 2>&1 &&
    "$cmake" --build "$work/cmake-$arch" >>"$work/cmake-$arch.log" 2>&1 ||
    { cat "$work/cmake-$arch.log"; fail "the example's CMake project does not build for $arch"; }
  (cd "$work/cmake-$arch" && "$run" host.exe >stdout.raw) || fail "the CMake-built host fails for $arch"
  same "$work/cmake-$arch" "the CMake-built host ($arch)"

  # The Microsoft import library, with LLVM's linker. KERNEL32's own import
  # library is made here: its exports carry no @n.
  mkdir -p "$work/msvc$bits"
  printf 'LIBRARY kernel32.dll\nEXPORTS\n  CreateFileA@28\n  WriteFile@20\n  CloseHandle@4\n  GetStdHandle@4\n  ExitProcess@4\n' \
    >"$work/msvc$bits/kernel32.def"
  kill=-k
  if [ "$arch" = x64 ]; then
    printf 'LIBRARY kernel32.dll\nEXPORTS\n  CreateFileA\n  WriteFile\n  CloseHandle\n  GetStdHandle\n  ExitProcess\n' \
      >"$work/msvc$bits/kernel32.def"
    kill=
  fi
  "$dlltool" -m "$machine" $kill -d "$work/msvc$bits/kernel32.def" -l "$work/msvc$bits/kernel32.lib"
  "$clang" --target=$target -ffreestanding -O2 -Wall -Wextra -I"$sdk/include" -c "$here/msvc_host.c" \
    -o "$work/msvc$bits/host.obj" || fail "the Microsoft-toolchain host does not compile for $arch"
  "$lldlink" /nologo /entry:start /subsystem:console /nodefaultlib /out:"$work/msvc$bits/host.exe" \
    "$work/msvc$bits/host.obj" "$sdk/lib/$arch/scorevox$bits.lib" "$work/msvc$bits/kernel32.lib" ||
    fail "the host does not link against scorevox$bits.lib"
  if [ "$arch" = x86 ]; then
    printf 'scorevox32.dll datapos\nscorevox32.dll rdbin16@36\nscorevox32.dll wrtbin16@56\n' >"$work/msvc$bits/want-imports"
  else
    printf 'scorevox64.dll datapos\nscorevox64.dll rdbin16\nscorevox64.dll wrtbin16\n' >"$work/msvc$bits/want-imports"
  fi
  imports "$work/msvc$bits/host.exe" | diff -u "$work/msvc$bits/want-imports" - ||
    fail "scorevox$bits.lib gives the wrong import names"
  play "$work/msvc$bits" host.exe "$run" "$sdk/bin/$arch/scorevox$bits.dll"
  echo "win32-sdk: $arch: README-WINDOWS.txt's MinGW build and run, the CMake package and the Microsoft import library give Linux's samples"
done
