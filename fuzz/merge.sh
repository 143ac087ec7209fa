#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Folds what fuzzing runs found back into the kept corpora, fuzz/corpus/<target>,
# with libFuzzer's -merge=1: an input is kept only when it reaches coverage
# that the corpus does not yet reach.
#
#   fuzz/merge.sh BUILD_DIR TARGET...
#
# The inputs come from BUILD_DIR/campaign/<target> (fuzz/campaign.sh) and
# BUILD_DIR/corpus/<target> (make fuzz, make fuzz-long). With MINIMISE=1 the
# kept corpus is rebuilt from nothing out of itself and those inputs, which
# also drops inputs that newer ones have made redundant. Inputs are cut to
# FUZZ_MAX_LEN bytes (4096), as the campaigns' inputs are. Prints the corpus
# sizes afterwards; the whole should stay under about 2 MB.
set -euo pipefail
build=${1:?usage: fuzz/merge.sh BUILD_DIR TARGET...}
shift
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
for t in "${targets[@]}"; do
  kept=$here/corpus/$t
  mkdir -p "$kept"
  from=()
  for d in "$build/campaign/$t" "$build/corpus/$t"; do [ -d "$d" ] && from+=("$d"); done
  into=$kept
  if [ "${MINIMISE:-0}" = 1 ]; then
    into=$(mktemp -d "$build/merge-$t.XXXXXX")
    from=("$kept" "${from[@]}")
  fi
  [ ${#from[@]} -gt 0 ] || { echo "merge $t: nothing to fold in"; continue; }
  before=$(find "$kept" -type f | wc -l)
  "$build/fuzz/$t" -merge=1 -max_len="${FUZZ_MAX_LEN:-4096}" -timeout=10 -rss_limit_mb=2048 \
    "$into" "${from[@]}" >"$build/merge-$t.log" 2>&1 ||
    { echo "merge $t failed; see $build/merge-$t.log" >&2; exit 1; }
  if [ "$into" != "$kept" ]; then
    # The new corpus replaces the old one only once it is complete.
    rm -rf "$kept.old"
    mv "$kept" "$kept.old"
    mv "$into" "$kept"
    rm -rf "$kept.old"
  fi
  echo "merge $t: $before -> $(find "$kept" -type f | wc -l) inputs, $(du -sb "$kept" | cut -f1) bytes"
done
echo "kept corpora: $(du -sb "$here/corpus" | cut -f1) bytes in all"
