#!/bin/sh
# SPDX-License-Identifier: MIT
# The 64-bit DLLs' import libraries as a host author uses them: the example
# host built with MinGW-w64 against libscorevox64.dll.a, and the host
# without a C runtime built with clang (x86_64-pc-windows-msvc) and lld-link
# against scorevox64.lib, each checked for the names it imports, run under
# Wine's 64-bit loader and compared with the Linux build's samples and
# printed lines.
#   win64-implibs.sh WIN64-BUILD LINUX-BUILD WORK
set -eu
win=$(cd "$1" && pwd) linux=$(cd "$2" && pwd) work=$3
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
wine=/usr/lib/wine/wine64
fail() { echo "win64-implibs: $*" >&2; exit 1; }
for t in x86_64-w64-mingw32-gcc clang lld-link llvm-dlltool llvm-readobj "$wine"; do
  command -v "$t" >/dev/null 2>&1 || fail "$t not found (tools/install-deps.sh win32 cross installs it)"
done

rm -rf "$work"
mkdir -p "$work/linux" "$work/mingw" "$work/msvc"
(cd "$work/linux" && "$linux/tests/consumer/vox_consumer_inputs" && "$linux/tests/consumer/vox_consumer_host" >stdout) ||
  fail "the Linux host failed"

play() {
  cp "$win/scorevox64.dll" "$work/linux/song.bin" "$work/linux/bank.bin" "$work/linux/background.wav" "$work/$1/"
  (cd "$work/$1" && "$wine" host.exe </dev/null | tr -d '\r' >stdout) || fail "$1: the host failed under wine64"
  cmp "$work/linux/out.raw" "$work/$1/out.raw" || fail "$1: samples differ from the Linux build's"
  diff "$work/linux/stdout" "$work/$1/stdout" || fail "$1: printed lines differ from the Linux build's"
}
imports() {
  llvm-readobj --coff-imports "$1" | awk '/Name: /{dll=$2} /Symbol: /{print dll, $2}' | grep -i '^scorevox64' |
    LC_ALL=C sort
}
printf 'scorevox64.dll datapos\nscorevox64.dll rdbin16\nscorevox64.dll wrtbin16\n' >"$work/want-imports"

# MinGW-w64 against the MinGW import library.
x86_64-w64-mingw32-gcc -Wall -Wextra "$src/tests/consumer/host.c" -I"$src/include" -L"$win" -lscorevox64 \
  -o "$work/mingw/host.exe" || fail "the example does not link with MinGW against libscorevox64.dll.a"
imports "$work/mingw/host.exe" | diff -u "$work/want-imports" - || fail "libscorevox64.dll.a gives the wrong import names"
play mingw

# The Microsoft import library, with LLVM's linker; KERNEL32's own import
# library is made here. __stdcall means nothing on x64.
printf 'LIBRARY kernel32.dll\nEXPORTS\n  CreateFileA\n  WriteFile\n  CloseHandle\n  GetStdHandle\n  ExitProcess\n' \
  >"$work/msvc/kernel32.def"
llvm-dlltool -m i386:x86-64 -d "$work/msvc/kernel32.def" -l "$work/msvc/kernel32.lib"
clang --target=x86_64-pc-windows-msvc -ffreestanding -O2 -Wall -Wextra -Wno-ignored-attributes -I"$src/include" \
  -c "$src/tests/consumer/msvc_host.c" -o "$work/msvc/host.obj" || fail "the Microsoft-toolchain host does not compile"
lld-link /nologo /entry:start /subsystem:console /nodefaultlib /out:"$work/msvc/host.exe" "$work/msvc/host.obj" \
  "$win/scorevox64.lib" "$work/msvc/kernel32.lib" || fail "the host does not link against scorevox64.lib"
imports "$work/msvc/host.exe" | diff -u "$work/want-imports" - || fail "scorevox64.lib gives the wrong import names"
play msvc

echo "win64-implibs: the import libraries link (MinGW, lld-link) and the example renders what Linux renders"
