#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The same bits everywhere: runs the cross-check host (every case of
# tests/crosscheck) and the replay host (every kept input of the engine fuzz
# corpora, and the seeds) on each platform cell and compares each cell's two
# digests with those of the native build's one-sample path (VOX_CPU=none).
# Prints one line per cell and closes with "N passed, M failed".
#
#   tools/test-cross.sh [NATIVE-BUILD]        (default: build)
#
# Cells:
#   x86-64 <path>            the native build, narrowed by VOX_CPU to each
#                            path that this processor has
#   x86-64 qemu <model>      the same binaries under qemu-x86_64 -cpu <model>,
#                            whatever this processor has: qemu64 (SSE2 pairs),
#                            Nehalem (SSE4.1), SandyBridge (AVX), Haswell-noTSX
#                            (AVX2); qemu has no AVX-512
#   i686 Win32               the digests that make test-win32 wrote (Wine)
#   x86-64 Win64             build-win64 (MinGW-w64) under wine64, with its
#                            import libraries linked into the example host
#   aarch64, armhf, riscv64  build-<arch> (Debian's cross compilers) under
#                            qemu-user
#   wasm32                   build-wasm-hosts (emscripten, WebAssembly SIMD)
#                            under node, and the lane tests there
# A cell whose tools are missing says so and counts as skipped
# (tools/install-deps.sh cross web win32 installs them). VOX_CROSS_CELLS
# (a space-separated list of the cells' first words: x86-64, qemu, win32,
# win64, aarch64, armhf, riscv64, wasm32) runs only those. VOX_CROSS_GTEST
# names the architectures whose GoogleTest suites run under qemu too
# (aarch64 unless set; "all" for the three, "none" for none).
set -uo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
native=${1:-build}
jobs=${JOBS:-2}
win32=${VOX_WIN32_BUILD:-build-win32}
work=$native/cross
cells=${VOX_CROSS_CELLS:-x86-64 qemu win32 win64 aarch64 armhf riscv64 wasm32}
gtest=${VOX_CROSS_GTEST:-aarch64}

passed=0 failed=0 skipped=0
# Each cell's time, from its build to its comparison.
times=() started=$SECONDS
start() { started=$SECONDS; }
took() { times+=("$1 $((SECONDS - started)) s"); }
[ -x "$native/tests/crosscheck/crosscheck" ] && [ -x "$native/tests/crosscheck/replay" ] ||
  { echo "test-cross: no native build with its hosts in $native (make build)" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
list=$(sh tests/crosscheck/corpus-list.sh "$src" "$work/inputs")
inputs=$(wc -l < "$list")

# hosts DIR LIBDIR CROSSCHECK REPLAY [RUNNER...]: both hosts, each digest
# into DIR, their output into DIR/*.out.
hosts() {
  local dir=$1 libdir=$2 cc=$3 rp=$4
  shift 4
  mkdir -p "$dir/cc" "$dir/rp"
  timeout 600 "$@" "$cc" --libdir "$libdir" --work "$dir/cc" --digest "$dir/cc.txt" </dev/null 2>&1 |
    tr -d '\r' > "$dir/cc.out"
  timeout 1200 "$@" "$rp" --libdir "$libdir" --work "$dir/rp" --digest "$dir/rp.txt" --list "$list" </dev/null 2>&1 |
    tr -d '\r' > "$dir/rp.out"
}

# The cases of a cross-check digest: its loads, renders and host
# environment cases.
cases() { grep -cE '^(load|render|fpenv) ' "$1"; }

# report NAME DIR [nofpenv]: compares DIR's digests with the reference. A
# cell without a host environment of other rounding modes (WebAssembly)
# is compared without the reference's fpenv lines.
report() {
  local name=$1 dir=$2 ref=$work/ref
  local refcc=$ref/cc.txt
  if [ "${3:-}" = nofpenv ]; then
    grep -v '^fpenv ' "$ref/cc.txt" > "$dir/ref-cc.txt"
    refcc=$dir/ref-cc.txt
  fi
  local what=()
  grep -q ', 0 failed$' "$dir/cc.out" 2>/dev/null || what+=("the cross-check host failed: $(tail -1 "$dir/cc.out" 2>/dev/null)")
  grep -q ' inputs replayed, 0 failed$' "$dir/rp.out" 2>/dev/null ||
    what+=("the replay host failed: $(tail -1 "$dir/rp.out" 2>/dev/null)")
  local k
  for k in cc rp; do
    local want=$refcc
    [ $k = rp ] && want=$ref/rp.txt
    if [ -s "$dir/$k.txt" ] && ! cmp -s "$want" "$dir/$k.txt"; then
      local line
      line=$(cmp "$want" "$dir/$k.txt" 2>&1 | sed -n 's/.* line \([0-9]*\).*/\1/p')
      what+=("the $([ $k = cc ] && echo cross-check || echo replay) digest differs from line ${line:-?}:" \
             "$(sed -n "${line:-1}p" "$dir/$k.txt" | cut -c1-100)")
    elif [ ! -s "$dir/$k.txt" ]; then
      what+=("no $k digest")
    fi
  done
  took "$name"
  if [ ${#what[@]} = 0 ]; then
    echo "platform $name: digests equal ($(cases "$dir/cc.txt") cases, $inputs corpus inputs)"
    passed=$((passed + 1))
  else
    echo "platform $name: FAILED: ${what[*]} (see $dir)"
    failed=$((failed + 1))
  fi
}

skip() {
  echo "platform $1: skipped: $2"
  skipped=$((skipped + 1))
}

want() { [[ " $cells " == *" $1 "* ]]; }

# The reference: the native build, one sample at a time everywhere.
start
VOX_CPU=none hosts "$work/ref" "$native" "$native/tests/crosscheck/crosscheck" "$native/tests/crosscheck/replay"
if ! grep -q ', 0 failed$' "$work/ref/cc.out" || ! grep -q ' inputs replayed, 0 failed$' "$work/ref/rp.out"; then
  echo "platform x86-64 one-sample (the reference): FAILED: $(tail -1 "$work/ref/cc.out"); $(tail -1 "$work/ref/rp.out")"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "platform x86-64 one-sample (VOX_CPU=none, the reference): $(cases "$work/ref/cc.txt") cases, $inputs corpus inputs"
took "x86-64 one-sample"

# Native cells: each instruction set's path that this processor has.
cpuflags=$(grep -m1 '^flags' /proc/cpuinfo 2>/dev/null || true)
has() { [[ " $cpuflags " == *" $1 "* ]]; }
if want x86-64; then
  for path in avx512 avx2 avx sse4.1 sse2; do
    case $path in
      avx512) ok=$(has avx512f && has avx512vl && echo 1) ;;
      sse4.1) ok=$(has sse4_1 && echo 1) ;;
      *) ok=$(has "$path" && echo 1) ;;
    esac
    if [ "$(uname -m)" != x86_64 ] || [ -z "$ok" ]; then
      skip "x86-64 $path" "this processor has no ${path^^}"
      continue
    fi
    start
    VOX_CPU=$path hosts "$work/x86-64-$path" "$native" "$native/tests/crosscheck/crosscheck" \
      "$native/tests/crosscheck/replay"
    report "x86-64 $path (VOX_CPU=$path)" "$work/x86-64-$path"
  done
fi

# The same binaries on emulated processors, so that each path runs
# whatever processor this machine has.
if want qemu; then
  for model in Haswell-noTSX:AVX2 SandyBridge:AVX Nehalem:SSE4.1 qemu64:SSE2; do
    name=${model%%:*} path=${model#*:}
    if ! command -v qemu-x86_64 >/dev/null || [ "$(uname -m)" != x86_64 ]; then
      skip "x86-64 qemu $name ($path)" "qemu-x86_64 is not installed"
      continue
    fi
    start
    hosts "$work/qemu-$name" "$native" "$native/tests/crosscheck/crosscheck" "$native/tests/crosscheck/replay" \
      qemu-x86_64 -cpu "$name"
    report "x86-64 qemu $name ($path)" "$work/qemu-$name"
  done
fi

# 32-bit Windows: make test-win32 compared its digests with the native
# build's; here they are compared with the one-sample path's.
if want win32; then
  start
  w=$win32/tests/crosscheck/work
  if [ -s "$w/compare/digest-wine.txt" ] && [ -s "$w/replay/digest-wine.txt" ]; then
    mkdir -p "$work/win32"
    cp "$w/compare/digest-wine.txt" "$work/win32/cc.txt"
    cp "$w/replay/digest-wine.txt" "$work/win32/rp.txt"
    tr -d '\r' < "$w/compare/wine.out" > "$work/win32/cc.out"
    tr -d '\r' < "$w/replay/wine.out" > "$work/win32/rp.out"
    report "i686 Win32 (Wine, from make test-win32)" "$work/win32"
  else
    skip "i686 Win32" "no digests of make test-win32 in $win32"
  fi
fi

# 64-bit Windows: the DLLs and hosts cross-built with MinGW-w64, their
# export and import tables checked, the hosts run by Wine's 64-bit loader in
# a prefix of its own.
if want win64; then
  if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || [ ! -x /usr/lib/wine/wine64 ]; then
    skip "x86-64 Win64" "MinGW-w64 x86-64 or wine64 is not installed"
  elif start; ! { cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake \
             -DCMAKE_BUILD_TYPE=Release -DVOX_LINUX_BUILD="$src/$native" >"$work/win64-build.log" 2>&1 &&
           cmake --build build-win64 -j"$jobs" >>"$work/win64-build.log" 2>&1; }; then
    echo "platform x86-64 Win64: FAILED: the build failed (see $work/win64-build.log)"
    failed=$((failed + 1))
  else
    mkdir -p "$work/win64"
    if ! ctest --test-dir build-win64 -R win64_exports --output-on-failure > "$work/win64/exports.out" 2>&1; then
      echo "platform x86-64 Win64: FAILED: the DLLs' export or import tables (see $work/win64/exports.out)"
      failed=$((failed + 1))
    else
      prefix=$(mktemp -d /tmp/vox-wineprefix64.XXXXXX)
      (
        export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
        unset DISPLAY WAYLAND_DISPLAY
        wineserver -p
        timeout 300 /usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1
        # The import libraries, linked as a host author links them.
        sh tests/consumer/win64-implibs.sh build-win64 "$native" "$work/win64/implibs" \
          >"$work/win64/implibs.out" 2>&1 && touch "$work/win64/implibs.ok"
        cd build-win64 && hosts "$work/win64" . ./crosscheck.exe ./replay.exe /usr/lib/wine/wine64
        WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
      )
      rm -rf "$prefix"
      if [ -e "$work/win64/implibs.ok" ]; then
        report "x86-64 Win64 (MinGW-w64, wine64)" "$work/win64"
      else
        echo "platform x86-64 Win64: FAILED: the import libraries: $(tail -1 "$work/win64/implibs.out")"
        failed=$((failed + 1))
      fi
    fi
  fi
fi

# Linux on other architectures: the libraries and the hosts cross-built,
# run under qemu-user with the target's C library.
for cell in aarch64:aarch64-linux-gnu:aarch64 armhf:arm-linux-gnueabihf:arm riscv64:riscv64-linux-gnu:riscv64; do
  IFS=: read -r arch triplet qemu <<< "$cell"
  want "$arch" || continue
  if ! command -v "$triplet-g++" >/dev/null || ! command -v "qemu-$qemu" >/dev/null; then
    skip "$arch Linux" "$triplet-g++ or qemu-$qemu is not installed"
    continue
  fi
  b=build-$arch
  start
  if ! { cmake -S . -B "$b" -DCMAKE_TOOLCHAIN_FILE="cmake/$triplet.cmake" -DCMAKE_BUILD_TYPE=Release \
           -DVOX_TOOLS=OFF >"$work/$arch-build.log" 2>&1 &&
         cmake --build "$b" -j"$jobs" --target scorevox blockvox dryvox crosscheck replay \
           >>"$work/$arch-build.log" 2>&1; }; then
    echo "platform $arch Linux: FAILED: the build failed (see $work/$arch-build.log)"
    failed=$((failed + 1))
    continue
  fi
  hosts "$work/$arch" "$b" "$b/tests/crosscheck/crosscheck" "$b/tests/crosscheck/replay" "qemu-$qemu" -L "/usr/$triplet"
  report "$arch Linux (qemu-$qemu)" "$work/$arch"
  # The GoogleTest suites too, built for the target from Debian's
  # googletest sources, each run under qemu by CTest. Not the two tests
  # that start the programs through sh (qemu-user is not registered with
  # the kernel): the corpora replay is the cell above, and the packaging
  # test builds a host with the build machine's compiler.
  [[ " $gtest " == *" $arch "* || "$gtest" == all ]] || continue
  start
  if ! cmake --build "$b" -j"$jobs" >>"$work/$arch-build.log" 2>&1; then
    echo "platform $arch Linux GoogleTest suites: FAILED: the build failed (see $work/$arch-build.log)"
    failed=$((failed + 1))
  elif ctest --test-dir "$b" -j"$jobs" --timeout 900 -E '^(replay_corpora|consumer_packages)$' \
         >"$work/$arch-ctest.log" 2>&1; then
    echo "platform $arch Linux GoogleTest suites (qemu-$qemu): all $(sed -n 's/.* tests failed out of \([0-9]*\).*/\1/p' \
      "$work/$arch-ctest.log") tests passed"
    passed=$((passed + 1))
  else
    echo "platform $arch Linux GoogleTest suites (qemu-$qemu): FAILED: $(grep -c '(Failed)' "$work/$arch-ctest.log") failed (see $work/$arch-ctest.log)"
    failed=$((failed + 1))
  fi
  took "$arch GoogleTest"
done

# WebAssembly: the libraries as side modules, loaded by the hosts with
# dlopen under node.
if want wasm32; then
  if ! command -v emcmake >/dev/null || ! command -v node >/dev/null; then
    skip "wasm32" "emscripten or node is not installed"
  elif start; ! { NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-wasm-hosts -DCMAKE_BUILD_TYPE=Release \
             -DVOX_TESTS=OFF -DVOX_TOOLS=OFF -DVOX_WASM_HOSTS=ON >"$work/wasm32-build.log" 2>&1 &&
           NODE_PATH=/usr/share/nodejs cmake --build build-wasm-hosts -j"$jobs" >>"$work/wasm32-build.log" 2>&1; }; then
    echo "platform wasm32: FAILED: the build failed (see $work/wasm32-build.log)"
    failed=$((failed + 1))
  else
    hosts "$work/wasm32" build-wasm-hosts build-wasm-hosts/crosscheck.js build-wasm-hosts/replay.js node
    report "wasm32 (emscripten, node; no host rounding modes)" "$work/wasm32" nofpenv
    # The lane tests (WebAssembly SIMD against the one-sample path), where
    # GoogleTest's sources let the build make them.
    start
    lanetests=(build-wasm-hosts/tests/*_test.js) lanefailed=()
    if [ ! -e "${lanetests[0]}" ]; then
      skip "wasm32 lane tests" "no GoogleTest sources (tools/install-deps.sh base)"
    else
      for t in "${lanetests[@]}"; do
        timeout 600 node "$t" >"$work/wasm32/$(basename "$t" .js).out" 2>&1 || lanefailed+=("$(basename "$t" .js)")
      done
      took "wasm32 lane tests"
      if [ ${#lanefailed[@]} = 0 ]; then
        echo "platform wasm32 lane tests (node): ${#lanetests[@]} programs passed"
        passed=$((passed + 1))
      else
        echo "platform wasm32 lane tests (node): FAILED: ${lanefailed[*]} (see $work/wasm32)"
        failed=$((failed + 1))
      fi
    fi
  fi
fi

line="times:"
for t in "${times[@]}"; do line+=" $t;"; done
echo "${line%;}"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" = 0 ]
