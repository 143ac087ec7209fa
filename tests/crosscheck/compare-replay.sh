#!/bin/sh
# SPDX-License-Identifier: MIT
# Replays the kept corpora of the engine fuzz targets and their seeds
# (corpus-list.sh) through the Linux libraries natively and through the
# Windows DLLs under Wine (compare.sh), digests compared byte for byte.
#   compare-replay.sh SOURCE-DIR LINUX-HOST LINUX-LIBDIR WINE WINDOWS-HOST WORKDIR
set -eu
src=$1 linux=$2 libdir=$3 wine=$4 win=$5 work=$6
here=$(dirname "$0")
list=$(sh "$here/corpus-list.sh" "$src" "$work-inputs")
echo "replaying $(wc -l < "$list") inputs"
exec sh "$here/compare.sh" "$linux" "$libdir" "$wine" "$win" "$work" --list "$list"
