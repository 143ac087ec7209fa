#!/bin/sh
# SPDX-License-Identifier: MIT
# Compares a DLL's export table with a checked-in list of names, and checks
# that it is a DLL of the given format (pei-i386, the default, for 32-bit
# x86; pei-x86-64) importing only KERNEL32, USER32 and msvcrt.
#   check-dll.sh OBJDUMP DLL EXPECTED-EXPORTS [FORMAT]
set -eu
objdump=$1 dll=$2 expected=$3 format=${4:-pei-i386}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$objdump" -p "$dll" > "$tmp/p"
fail=0
if ! grep -q "file format $format\$" "$tmp/p"; then
  echo "$dll: not a DLL of format $format"; fail=1
fi
awk '/\[Ordinal\/Name Pointer\] Table/{f=1;next} f&&NF==0{f=0} f{print $NF}' "$tmp/p" | LC_ALL=C sort > "$tmp/exports"
LC_ALL=C sort "$expected" > "$tmp/want"
if ! diff -u "$tmp/want" "$tmp/exports"; then
  echo "$dll: the export table differs from $expected (- expected, + found)"; fail=1
fi
awk '/DLL Name:/{print toupper($3)}' "$tmp/p" | LC_ALL=C sort > "$tmp/imports"
printf 'KERNEL32.DLL\nMSVCRT.DLL\nUSER32.DLL\n' > "$tmp/wantimports"
if ! diff -u "$tmp/wantimports" "$tmp/imports"; then
  echo "$dll: imports other DLLs than KERNEL32, USER32 and msvcrt"; fail=1
fi
[ $fail = 0 ] && echo "$dll: exports and imports as expected"
exit $fail
