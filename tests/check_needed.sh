#!/bin/sh
# SPDX-License-Identifier: MIT
# Usage: check_needed.sh OBJDUMP LIBRARY NAME...
# Fails unless every shared library that LIBRARY needs is one of the NAMEs.
objdump=$1
lib=$2
shift 2
needed=$("$objdump" -p "$lib" | awk '$1 == "NEEDED" { print $2 }') || exit 1
extra=$(printf '%s\n' "$needed" | grep -vxF "$(printf '%s\n' "$@")")
if [ -n "$extra" ]; then
  echo "$lib needs more than $*:"
  printf '%s\n' "$extra"
  exit 1
fi
echo "$lib: needs" $needed
