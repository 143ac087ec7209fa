#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One long fuzzing run of one target, at the lowest priority, recorded.
#
#   fuzz/campaign.sh TARGET SECONDS [BUILD_DIR]
#
# The run starts from the kept corpus (fuzz/corpus/TARGET) and the seeds and
# grows BUILD_DIR/campaign/TARGET; `make fuzz-merge` folds what it found back
# into the kept corpus. When the run ends, a line with the date, the target,
# the seconds, the executions, the coverage counters and the number of
# findings is added to fuzz/campaign.tsv (the README's campaign table sums
# it). A finding stops the run; it is saved as
# BUILD_DIR/artifacts/TARGET-crash-... (or -timeout-, -oom-).
set -euo pipefail
target=$1
seconds=$2
build=${3:-build-fuzz}
here=$(cd "$(dirname "$0")" && pwd)
work=$build/campaign/$target
mkdir -p "$work" "$build/artifacts" "$build/campaign/logs" "$here/corpus/$target"
log=$build/campaign/logs/$target-$(date -u +%Y%m%dT%H%M%S).log
seeds=()
[ -d "$build/seeds/$target" ] && seeds=("$build/seeds/$target")
status=0
nice -n 19 "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len="${FUZZ_MAX_LEN:-4096}" -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
  "$work" "$here/corpus/$target" "${seeds[@]}" >"$log" 2>&1 || status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 | awk '{print $2 "/" $4}')
findings=0
[ "$status" -eq 0 ] || findings=1
printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$(date -u +%Y-%m-%dT%H:%MZ)" "$target" "${took:-$seconds}" "${runs:-0}" \
  "${cov:-?}" "$findings" >>"$here/campaign.tsv"
echo "campaign $target: ${took:-$seconds}s, ${runs:-0} runs, cov/ft ${cov:-?}, exit $status; log $log"
exit "$status"
