#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Replays every kept corpus input (fuzz/corpus/<target>) and every seed
# through the fuzz targets, built with the sanitizers: a regression test of
# seconds that fails on the first input that a target finds at fault.
#
#   fuzz/replay.sh BUILD_DIR TARGET...
set -euo pipefail
build=${1:?usage: fuzz/replay.sh BUILD_DIR TARGET...}
shift
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
mkdir -p "$build/logs" "$build/artifacts"
fail=0
for t in "${targets[@]}"; do
  dirs=()
  for d in "$here/corpus/$t" "$build/seeds/$t"; do [ -d "$d" ] && dirs+=("$d"); done
  count=0
  [ ${#dirs[@]} -eq 0 ] || count=$(find "${dirs[@]}" -type f | wc -l)
  log=$build/logs/replay-$t.log
  start=$(date +%s)
  if "$build/fuzz/$t" -runs=0 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build/artifacts/replay-$t-" \
      "${dirs[@]}" >"$log" 2>&1; then
    echo "fuzz-replay $t: $count inputs, $(($(date +%s) - start)) s, no finding"
  else
    echo "fuzz-replay $t: FINDING; log $log" >&2
    grep -v '^#' "$log" | tail -30 >&2
    fail=1
  fi
done
exit $fail
