#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages that the build, the tests and the tools need,
# and only those that are missing. Called by `make`, `make test`, `make demo`
# and .ci/run; safe to run again (a few seconds when all is there).
#
#   tools/install-deps.sh [base] [tools] [fuzz] [win32] [deb] [web] [python] [cross] [all]
#
#   base   compiler, CMake, GoogleTest, Google Benchmark, pkg-config (the
#          packaging test builds a host with it), dpkg-dev (dpkg-buildflags:
#          the distribution's hardening flags)
#   tools  libsndfile, libsamplerate, CLI11 and scdoc (man pages) for the vox command-line tools
#   fuzz   clang with its fuzzer and sanitizer runtimes, llvm coverage tools
#   win32  MinGW-w64 i686 and x86-64 cross-compilers, Wine (32-bit and wine64) and
#          qemu-user (the Windows tests and the SDK's x86 and x64 halves), LLVM's
#          dlltool, clang and linker (the SDK's Microsoft import libraries),
#          python3 for the seeds that the Windows replay host runs
#   deb    dpkg-dev, debhelper and file (dpkg-buildpackage with debian/), lintian,
#          devscripts (hardening-check)
#   web    emscripten (the WebAssembly modules), Node.js (its tools, the page's
#          server and browser test) and Chromium (the headless browser test)
#   python the Python package: pybind11, the Python headers, numpy, pytest,
#          venv and pip, and scikit-build-core (from bookworm-backports, with
#          the python3-packaging it needs)
#   cross  the platform cells of make test-cross: the aarch64, armhf and
#          riscv64 Linux cross compilers and qemu-user (which also emulates
#          older x86-64 processors), MinGW-w64 x86-64 and 64-bit Wine,
#          emscripten and Node.js
set -eu
export DEBIAN_FRONTEND=noninteractive

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(base)
want=()
win32=0
backports=()  # packages from bookworm-backports
for g in "${groups[@]}"; do
  case "$g" in
    base)  want+=(g++ cmake make googletest libgtest-dev libbenchmark-dev pkg-config dpkg-dev) ;;
    tools) want+=(pkg-config libsndfile1-dev libsamplerate0-dev libcli11-dev scdoc) ;;
    fuzz)  want+=(clang libclang-rt-14-dev llvm python3) ;;
    win32) win32=1; want+=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine32:i386 wine64 llvm lld clang python3) ;;
    deb)   want+=(dpkg-dev debhelper file lintian devscripts) ;;
    web)   want+=(emscripten nodejs chromium) ;;
    python) want+=(pybind11-dev python3-dev python3-numpy python3-pytest python3-venv python3-pip)
           backports+=(python3-scikit-build-core python3-packaging) ;;
    cross) win32=1; want+=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-riscv64-linux-gnu
                           g++-mingw-w64-x86-64-posix wine64 llvm emscripten nodejs) ;;
    all)   exec "$0" base tools fuzz win32 deb web python cross ;;
    *) echo "install-deps: unknown group '$g'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
# qemu-user 10 from bookworm-backports (win32 and cross): the bookworm one is
# far too slow for Wine.
if [ "$win32" = 1 ] && ! dpkg-query -W -f='${Version}\n' qemu-user 2>/dev/null | grep -q '^1:[1-9][0-9]'; then
  missing+=(qemu-user/bookworm-backports)
fi
# scikit-build-core needs python3-packaging 25 from bookworm-backports too.
missingbp=()
if [ ${#backports[@]} -gt 0 ] && ! dpkg-query -W -f='${Status}\n' python3-scikit-build-core 2>/dev/null | grep -q '^install ok installed$'; then
  missingbp=("${backports[@]}")
fi
[ ${#missing[@]} -gt 0 ] || [ ${#missingbp[@]} -gt 0 ] || exit 0

if [ "$(id -u)" != 0 ]; then
  echo "install-deps: missing packages: ${missing[*]} ${missingbp[*]}; run this script as root" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]} ${missingbp[*]}" >&2
if [ "$win32" = 1 ]; then
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
fi
if [ "$win32" = 1 ] || [ ${#missingbp[@]} -gt 0 ]; then
  if [ ! -e /etc/apt/sources.list.d/bookworm-backports.sources ]; then
    uri=$(awk '$1=="URIs:"{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    [ -n "$uri" ] || uri=$(awk '$1=="deb"{print $2; exit}' /etc/apt/sources.list)
    printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$uri" > /etc/apt/sources.list.d/bookworm-backports.sources
  fi
fi
apt-get update -qq
[ ${#missing[@]} -eq 0 ] || apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
[ ${#missingbp[@]} -eq 0 ] || apt-get install -y -qq --no-install-recommends -t bookworm-backports "${missingbp[@]}" >/dev/null
