#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The campaign table of the README from fuzz/campaign.tsv: per target the
# runs, the seconds and executions in all, the coverage counters (libFuzzer's
# cov and ft) of its latest run and the runs that ended in a finding.
#
#   fuzz/campaign-table.sh [fuzz/campaign.tsv]
set -euo pipefail
tsv=${1:-$(dirname "$0")/campaign.tsv}
awk -F'\t' '
  !($2 in secs) { order[++n] = $2 }
  { runs[$2]++; secs[$2] += $3; execs[$2] += $4; cov[$2] = $5; found[$2] += $6 }
  END {
    print "| target | runs | seconds | executions | cov/ft (latest) | findings |"
    print "|--------|-----:|--------:|-----------:|----------------:|---------:|"
    for (i = 1; i <= n; i++) {
      t = order[i]
      printf "| `%s` | %d | %d | %d | %s | %d |\n", t, runs[t], secs[t], execs[t], cov[t], found[t]
    }
  }' "$tsv"
