#!/bin/sh
# SPDX-License-Identifier: MIT
# Lists the inputs that the replay host runs: every kept corpus input of the
# engine fuzz targets (fuzz/corpus/) and every seed of fuzz/make-seeds.py,
# written to DIR/seeds (when python3 is there to write them). Writes
# DIR/list.txt ("target<TAB>path" a line) and prints its path.
#   corpus-list.sh SOURCE-DIR DIR
set -eu
src=$1 dir=$2
rm -rf "$dir"
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
! command -v python3 >/dev/null || python3 "$src/fuzz/make-seeds.py" "$dir/seeds" >/dev/null
: > "$dir/list.txt"
for lib in scorevox blockvox dryvox; do
  for t in ${lib}_load ${lib}_render; do
    for d in "$src/fuzz/corpus/$t" "$dir/seeds/$t"; do
      [ -d "$d" ] || continue
      find "$d" -type f | LC_ALL=C sort | sed "s|^|$t	|" >> "$dir/list.txt"
    done
  done
done
echo "$dir/list.txt"
