# SPDX-License-Identifier: MIT
# Thin wrapper over CMake and CTest. `make test` builds everything and runs
# every test; missing Debian packages are installed by tools/install-deps.sh.
BUILD  ?= build
ASAN   ?= build-asan
WIN32B ?= build-win32
WIN64B ?= build-win64
BENCH  ?= build-bench
DEBB   ?= build-deb
PREFIX ?= /usr/local
JOBS   ?= 2
CMAKE  ?= cmake
WEB    ?= build-web
PYB    ?= build-python
# Debian's Python, whose packages (numpy, pytest, scikit-build-core) the
# Python package is built and tested with.
PYTHON ?= /usr/bin/python3
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 30
FUZZ_ENGINE_TARGETS := scorevox_load scorevox_render blockvox_load blockvox_render dryvox_load dryvox_render
FUZZ_TOOL_TARGETS := vox_score vox_bank vox_blocks vox_import vox_captions vox_options
FUZZ_TARGETS := $(FUZZ_ENGINE_TARGETS) $(FUZZ_TOOL_TARGETS)

.PHONY: all build test test-unit test-asan test-win32 test-cross test-fuzz win32 bench deps demo clean \
        fuzz fuzz-build fuzz-replay fuzz-merge fuzz-campaign fuzz-long fuzz-cov install deb test-deb test-repro win32-sdk web web-serve test-web \
        python python-venv test-python bench-python

all: build

deps:
	@tools/install-deps.sh base tools

build: deps
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	$(CMAKE) --build $(BUILD) -j$(JOBS)

# The demo, from its sources in demo/: builds vox and the libraries, then
# renders demo.wav and its captions into $(BUILD)/demo.
demo: build
	demo/render.sh $(BUILD) $(BUILD)/demo

# The whole suite: the tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows DLLs and the SDK (x86 and x64) under
# Wine (skipped, with a notice, when the toolchain or Wine is missing), the
# Debian packages, both built twice to the same bytes, every kept fuzz corpus replayed and every fuzz target for a
# bounded time, the web page in headless Chromium, the Python package, the
# same bits on every platform cell, and last the release build's tests (with
# the install into a temporary prefix), whose summary closes the output.
test: test-asan test-win32 test-deb test-repro test-fuzz test-web test-python test-cross test-unit

test-unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

test-asan: deps
	$(CMAKE) -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOX_SANITIZE=ON
	$(CMAKE) --build $(ASAN) -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN) --output-on-failure -j$(JOBS)

# The 32-bit Windows DLLs, cross-built with MinGW-w64: $(WIN32B)/scorevox32.dll,
# blockvox32.dll, dryvox32.dll.
win32:
	@tools/install-deps.sh win32
	$(CMAKE) -S . -B $(WIN32B) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release
	$(CMAKE) --build $(WIN32B) -j$(JOBS)

# The Windows SDK: $(WIN32B)/vox-win32-sdk-<version>.zip, x86 and x64 (DLLs,
# headers, .def files, MinGW and Microsoft import libraries, the CMake
# package, the example with its inputs): the 64-bit DLLs in $(WIN64B) first.
win32-sdk:
	@tools/install-deps.sh win32
	$(CMAKE) -S . -B $(WIN64B) -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release
	$(CMAKE) --build $(WIN64B) -j$(JOBS) --target scorevox blockvox dryvox win64-implibs
	$(CMAKE) -S . -B $(WIN32B) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DVOX_WIN64_BUILD=$(CURDIR)/$(WIN64B)
	$(CMAKE) --build $(WIN32B) -j$(JOBS) --target win32-sdk
	@ls $(WIN32B)/vox-win32-sdk-*.zip

test-win32: build
	@tools/install-deps.sh win32 || echo "note: the Windows toolchain could not be installed; its tests are skipped"
	VOX_WIN32_BUILD=$(WIN32B) VOX_WIN64_BUILD=$(WIN64B) JOBS=$(JOBS) tools/run-win32-tests.sh $(BUILD)

# The same bits everywhere (tools/test-cross.sh): the cross-check cases and
# every kept engine fuzz input on each platform cell (each x86-64 path, by
# VOX_CPU and under qemu's processor models; 32-bit Windows from
# test-win32's digests; 64-bit Windows under wine64; aarch64, armhf and
# riscv64 Linux under qemu-user; WebAssembly under node), each digest
# compared with the native one-sample path's. One line per cell, then
# "N passed, M failed".
test-cross: build
	@tools/install-deps.sh cross || echo "note: the cross toolchains could not be installed; their cells are skipped"
	JOBS=$(JOBS) VOX_WIN32_BUILD=$(WIN32B) tools/test-cross.sh $(BUILD)

# Packages. `make install PREFIX=/opt/vox` installs the release build (headers,
# libraries with their SONAMEs, vox, the CMake and pkg-config files; add
# DESTDIR=... to stage). `make deb` builds the Debian packages into
# $(DEBB)/deb as a distribution does, with dpkg-buildpackage from debian/, on
# a copy of the source tree in $(DEBB)/src.
# Configured for PREFIX, so that the library folder follows the distribution
# (lib/<triplet> under /usr on Debian).
install: build
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	$(CMAKE) --build $(BUILD) -j$(JOBS)
	DESTDIR=$(DESTDIR) $(CMAKE) --install $(BUILD) --prefix $(PREFIX)

deb:
	@tools/install-deps.sh base tools deb
	DEB_BUILD_OPTIONS="parallel=$(JOBS) $(DEB_BUILD_OPTIONS)" tools/build-debs.sh $(DEBB)

# Reproducible builds (tools/check-reproducible.sh): the packages, and the
# DLLs and the SDK zip that test-win32 built, built once more from a copy of
# the tree elsewhere, with SOURCE_DATE_EPOCH set and without ccache, must be
# the same bytes.
test-repro: test-deb test-win32
	JOBS=$(JOBS) tools/check-reproducible.sh $(DEBB) $(WIN32B) $(WIN64B)

# The packages' names, dependencies, files and control data, lintian,
# hardening-check, and the packaged vox run.
test-deb: deb build
	tools/check-debs.sh $(DEBB) $(BUILD)

# The benchmarks (Google Benchmark), in a release build of their own: the
# loaders against a plain fread, then each renderer against its reference
# path, against the floor of the per-sample chain and with and without echo,
# in one process per library, then vox end to end against the engine alone.
# The summary lines come last: engine vs floor, echo cost, vox end to end,
# and last of all the renderers' speed-up.
RENDER_BENCH_ARGS ?= --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
bench: deps
	$(CMAKE) -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DVOX_BENCH=ON -DVOX_TESTS=OFF
	$(CMAKE) --build $(BENCH) -j$(JOBS)
	$(BENCH)/bench/load_bench
	for lib in scorevox blockvox dryvox; do \
	  $(BENCH)/bench/$${lib}_render_bench $(RENDER_BENCH_ARGS) \
	    --benchmark_out=$(BENCH)/$${lib}_render.json --benchmark_out_format=json || exit 1; \
	done
	$(BENCH)/bench/vox_bench $(RENDER_BENCH_ARGS) --benchmark_out=$(BENCH)/vox.json --benchmark_out_format=json
	@awk -f bench/speedup.awk $(BENCH)/scorevox_render.json $(BENCH)/blockvox_render.json \
	  $(BENCH)/dryvox_render.json $(BENCH)/vox.json

# Fuzzing: libFuzzer targets built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in $(FUZZ_BUILD). `make fuzz-replay` runs every
# input of the kept corpora (fuzz/corpus/<target>) once, in seconds;
# `make fuzz` runs each target for FUZZ_SECONDS (two at a time) and fails on
# any finding; `make fuzz-long TARGET=scorevox_render SECONDS=3600` runs one
# for longer; `make fuzz-campaign TARGET=... SECONDS=...` runs one at the
# lowest priority and records it in fuzz/campaign.tsv; `make fuzz-merge`
# folds what the runs found into the kept corpora (MINIMISE=1 rebuilds them);
# `make fuzz-cov` reports the lines that the corpora reach.
test-fuzz: fuzz-replay fuzz

fuzz-build:
	@tools/install-deps.sh base tools fuzz
	CC=clang CXX=clang++ $(CMAKE) -S . -B $(FUZZ_BUILD) -DVOX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build $(FUZZ_BUILD) -j$(JOBS)
	python3 fuzz/make-seeds.py $(FUZZ_BUILD)/seeds

fuzz-replay: fuzz-build
	fuzz/replay.sh $(FUZZ_BUILD) $(FUZZ_TARGETS)

fuzz-merge: fuzz-build
	fuzz/merge.sh $(FUZZ_BUILD) $(or $(TARGET),$(FUZZ_TARGETS))

fuzz-campaign: fuzz-build
	@test -n "$(TARGET)" || { echo "usage: make fuzz-campaign TARGET=<one of: $(FUZZ_TARGETS)> SECONDS=<n>"; exit 2; }
	fuzz/campaign.sh $(TARGET) $(or $(SECONDS),3600) $(FUZZ_BUILD)

fuzz: fuzz-build
	$(MAKE) --no-print-directory -j$(JOBS) $(addprefix fuzz-run-,$(FUZZ_TARGETS))

fuzz-run-%:
	@fuzz/run.sh $* $(FUZZ_SECONDS) $(FUZZ_BUILD)

fuzz-long: fuzz-build
	@test -n "$(TARGET)" || { echo "usage: make fuzz-long TARGET=<one of: $(FUZZ_TARGETS)> SECONDS=<n>"; exit 2; }
	fuzz/run.sh $(TARGET) $(or $(SECONDS),600) $(FUZZ_BUILD)

fuzz-cov: fuzz-build
	fuzz/coverage.sh $(FUZZ_BUILD) $(FUZZ_BUILD)-cov

# The web page in $(WEB): the three libraries and the vox text parsers as
# WebAssembly modules (Debian's emscripten), the page, and the demo's sources
# with its background recording, made by the native demo tools.
# `make web-serve` serves it on 127.0.0.1; `make test-web` renders the demo in
# headless Chromium and compares it with the native libraries, bit for bit.
WEB_ENV := NODE_PATH=/usr/share/nodejs
web:
	@tools/install-deps.sh base tools web
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	$(CMAKE) --build $(BUILD) -j$(JOBS) --target vox vox-demo-background
	demo/render.sh $(BUILD) $(BUILD)/demo
	$(WEB_ENV) emcmake $(CMAKE) -S . -B $(WEB) -DCMAKE_BUILD_TYPE=Release -DVOX_TESTS=OFF -DVOX_TOOLS=OFF
	$(WEB_ENV) $(CMAKE) --build $(WEB) -j$(JOBS)
	cp $(BUILD)/demo/background.wav $(WEB)/demo/background.wav
	@web/sizes.sh $(WEB)

web-serve:
	@test -f $(WEB)/index.html || $(MAKE) --no-print-directory web
	node web/serve.mjs $(WEB) $(or $(PORT),8000)

test-web:
	@if tools/install-deps.sh base tools web; then \
	  $(MAKE) --no-print-directory web && node web/test/browser.mjs $(BUILD) $(WEB); \
	else \
	  echo "test-web: SKIPPED: Chromium or emscripten could not be installed (tools/install-deps.sh web)"; \
	fi

# The Python package: `make python` builds its wheel into $(PYB) with
# scikit-build-core and pybind11 from Debian (no download); the wheel bundles
# the three engine libraries. `make test-python` installs it into a fresh
# venv over Debian's packages (numpy), as the README says, then runs its
# pytest suite against vox and the demo, and the example in examples/.
# `make bench-python` compares it with vox.
python:
	@tools/install-deps.sh base tools python
	$(PYTHON) -m pip wheel --no-build-isolation --no-deps -w $(PYB) .

PYVENV := $(PYB)/venv
PYTEST_ENV = VOX_EXE=$(abspath $(BUILD))/vox VOX_DEMO_DIR=$(abspath $(PYB))/demo VOX_SOURCE=$(CURDIR)
python-venv: python build
	demo/render.sh $(BUILD) $(PYB)/demo
	rm -rf $(PYVENV)
	$(PYTHON) -m venv --system-site-packages $(PYVENV)
	$(PYVENV)/bin/pip install --no-index --quiet $$(ls -t $(PYB)/vox-*.whl | head -n 1)

test-python: python-venv
	cd $(PYB) && $(PYTEST_ENV) venv/bin/python -m pytest -p no:cacheprovider $(CURDIR)/tests/python
	cd $(PYB) && $(PYTEST_ENV) venv/bin/python $(CURDIR)/examples/notebook.py

bench-python: python-venv
	cd $(PYB) && $(PYTEST_ENV) venv/bin/python $(CURDIR)/bench/python_bench.py

clean:
	rm -rf $(BUILD) $(ASAN) $(WIN32B) $(BENCH) $(FUZZ_BUILD) $(FUZZ_BUILD)-cov $(DEBB) $(WEB) $(PYB) \
	  build-win64 build-aarch64 build-armhf build-riscv64 build-wasm-hosts
