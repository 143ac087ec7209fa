#!/bin/sh
# Replays the kept corpora of the engine fuzz targets (fuzz/corpus/) and their
# seeds through the Linux libraries natively and through the Windows DLLs
# under Wine (compare.sh), digests compared byte for byte.
#   compare-replay.sh SOURCE-DIR LINUX-HOST LINUX-LIBDIR WINE WINDOWS-HOST WORKDIR
set -eu
src=$1 linux=$2 libdir=$3 wine=$4 win=$5 work=$6
inputs=$work-inputs
rm -rf "$inputs"
mkdir -p "$inputs"
inputs=$(cd "$inputs" && pwd)
python3 "$src/fuzz/make-seeds.py" "$inputs/seeds" >/dev/null
: > "$inputs/list.txt"
for lib in scorevox blockvox dryvox; do
  for t in ${lib}_load ${lib}_render; do
    for d in "$src/fuzz/corpus/$t" "$inputs/seeds/$t"; do
      [ -d "$d" ] || continue
      find "$d" -type f | LC_ALL=C sort | sed "s|^|$t	|" >> "$inputs/list.txt"
    done
  done
done
echo "replaying $(wc -l < "$inputs/list.txt") inputs"
exec sh "$(dirname "$0")/compare.sh" "$linux" "$libdir" "$wine" "$win" "$work" --list "$inputs/list.txt"
