#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Line coverage reached by the fuzz corpora: builds the fuzz targets with
# source-based coverage, runs each target once over its kept corpus
# (fuzz/corpus), the corpora of the last runs and campaigns and the seeds,
# and reports on the engine (core/ and the library sources, from the engine
# targets) and on the vox tool (tools/vox/, from the vox_* targets).
#
#   fuzz/coverage.sh [FUZZ_BUILD_DIR] [COVERAGE_BUILD_DIR]
set -euo pipefail
fuzzbuild=${1:-build-fuzz}
covbuild=${2:-build-fuzz-cov}
CC=clang CXX=clang++ cmake -S . -B "$covbuild" -DVOX_FUZZ=ON -DVOX_FUZZ_COVERAGE=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$covbuild" -j2 >/dev/null
rm -rf "$covbuild/prof"
mkdir -p "$covbuild/prof"

# Runs each of the given targets over its inputs; prints the llvm-cov object
# arguments for them.
profile() {
  local objects=() exe t d dirs
  for exe in "$@"; do
    t=$(basename "$exe")
    dirs=()
    for d in fuzz/corpus/"$t" "$fuzzbuild/corpus/$t" "$fuzzbuild/campaign/$t" "$fuzzbuild/seeds/$t"; do
      [ -d "$d" ] && dirs+=("$d")
    done
    LLVM_PROFILE_FILE="$covbuild/prof/$t.profraw" "$exe" -runs=0 "${dirs[@]}" >/dev/null 2>&1 ||
      echo "coverage: $t stopped on an input (a finding); its coverage is partial" >&2
    if [ ${#objects[@]} -eq 0 ]; then objects+=("$exe"); else objects+=(-object "$exe"); fi
  done
  echo "${objects[@]}"
}

read -r -a engine <<<"$(profile "$covbuild"/fuzz/*_load "$covbuild"/fuzz/*_render)"
read -r -a tool <<<"$(profile "$covbuild"/fuzz/vox_*)"
llvm-profdata merge -sparse "$covbuild"/prof/*.profraw -o "$covbuild/prof/all.profdata"
sources=(core scorevox blockvox dryvox)
llvm-cov report "${engine[@]}" -instr-profile="$covbuild/prof/all.profdata" "${sources[@]}"
for lib in scorevox blockvox dryvox; do
  echo
  echo "== $lib engine (its load and render targets)"
  llvm-cov report "$covbuild/fuzz/${lib}_load" -object "$covbuild/fuzz/${lib}_render" \
    -instr-profile="$covbuild/prof/all.profdata" "${sources[@]}" | tail -1
done
echo
echo "== vox tool (the vox_* targets)"
llvm-cov report "${tool[@]}" -instr-profile="$covbuild/prof/all.profdata" tools/vox
