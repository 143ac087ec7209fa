#!/bin/sh
# Replays the kept corpora of the engine fuzz targets (fuzz/corpus/) and their
# seeds through the Linux libraries natively and through the Windows DLLs
# under Wine, and compares the two digests byte for byte.
#   compare-replay.sh SOURCE-DIR LINUX-HOST LINUX-LIBDIR WINE WINDOWS-HOST WORKDIR
set -eu
src=$1 linux=$2 libdir=$3 wine=$4 win=$5 work=$6
rm -rf "$work"
mkdir -p "$work/linux" "$work/wine"
work=$(cd "$work" && pwd)
python3 "$src/fuzz/make-seeds.py" "$work/seeds" >/dev/null
: > "$work/list.txt"
for lib in scorevox blockvox dryvox; do
  for t in ${lib}_load ${lib}_render; do
    for d in "$src/fuzz/corpus/$t" "$work/seeds/$t"; do
      [ -d "$d" ] || continue
      find "$d" -type f | LC_ALL=C sort | sed "s|^|$t	|" >> "$work/list.txt"
    done
  done
done
echo "replaying $(wc -l < "$work/list.txt") inputs"
windir=$(dirname "$win")
fail=0
timeout 300 "$linux" --libdir "$libdir" --work "$work/linux" --list "$work/list.txt" \
  --digest "$work/digest-linux.txt" > "$work/linux.out" || fail=1
cat "$work/linux.out"
(cd "$windir" && timeout 480 "$wine" "$win" --libdir . --work "$work/wine" --list "$work/list.txt" \
  --digest "$work/digest-wine.txt" </dev/null) | tr -d '\r' > "$work/wine.out" || fail=1
cat "$work/wine.out"
grep -q ' replayed, 0 failed$' "$work/linux.out" || { echo "the Linux run failed"; fail=1; }
grep -q ' replayed, 0 failed$' "$work/wine.out" || { echo "the Wine run failed"; fail=1; }
if [ -s "$work/digest-linux.txt" ] && cmp -s "$work/digest-linux.txt" "$work/digest-wine.txt"; then
  echo "digests identical ($(wc -l < "$work/digest-linux.txt") lines)"
else
  echo "the digests differ (- Linux, + Windows):"
  diff -u "$work/digest-linux.txt" "$work/digest-wine.txt" | head -60 || true
  fail=1
fi
exit $fail
