#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the size of each module (its JavaScript and WebAssembly) and of the
# whole page: web/sizes.sh BUILD_WEB
set -eu
web=$1
total=0
for m in scorevox dryvox blockvox voxtext; do
  js=$(stat -c %s "$web/$m.js")
  wasm=$(stat -c %s "$web/$m.wasm")
  printf 'web: %-9s %4d KB (%d KB JavaScript + %d KB WebAssembly)\n' "$m" $(((js + wasm + 512) / 1024)) \
    $(((js + 512) / 1024)) $(((wasm + 512) / 1024))
done
for f in "$web"/*.html "$web"/*.js "$web"/*.css "$web"/*.wasm; do total=$((total + $(stat -c %s "$f"))); done
printf 'web: the page, all modules included: %d KB (the demo inputs add %d KB); open it with make web-serve\n' \
  $(((total + 512) / 1024)) $(($(du -sb "$web/demo" | cut -f1) / 1024))
