# The two commands of a fresh machine, and the checks around them. Each build
# is a preset of CMakePresets.json, so that cmake --preset and editors know
# the same builds.
MAKEFLAGS += --no-print-directory
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO := $(BUILD)/demo
FUZZ_SECONDS ?= 60
# More settings for the first configuration of $(BUILD), such as
# -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON to build as without GoogleTest.
CMAKE_FLAGS ?=

.PHONY: all build program demo test quick-test sanitize style fuzz bench bench-check bench-build \
  windows test-windows arm64 test-arm64 package clean help

all: build

help:
	@echo "make demo          builds the program and the game maker, and runs the sample game"
	@echo "make program       builds only the program and the game maker"
	@echo "make build         builds everything: the program, the tests and the package files"
	@echo "make test          builds everything and runs the whole test suite"
	@echo "make quick-test    the same without the tests labelled slow (ctest -LE slow)"
	@echo "make sanitize      the test suite under AddressSanitizer and UBSan (clang)"
	@echo "make style         clang-format and clang-tidy over the tree"
	@echo "make fuzz          the fuzz target for FUZZ_SECONDS seconds (clang)"
	@echo "make bench         the benchmarks: every figure beside its bound"
	@echo "make bench-check   the same, failing when a figure is over its bound"
	@echo "make windows       skyhaul.exe and its tests, cross-built with MinGW-w64"
	@echo "make test-windows  the Windows tests under Wine"
	@echo "make arm64         the program, its tests and package for arm64, cross-built"
	@echo "make test-arm64    the arm64 tests under qemu-user, against this machine's program"
	@echo "make package       the Debian packages (amd64 and arm64) and the Windows zip"
	@echo "make clean         removes every build folder"
	@echo "Settings: BUILD=$(BUILD) JOBS=$(JOBS) CMAKE_FLAGS=$(CMAKE_FLAGS)"

$(BUILD)/CMakeCache.txt:
	cmake --preset default -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Only what the demo runs, so that a first build is quick; the tests are
# built by make build and make test.
program: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target skyhaul skyhaul-make-game

# Makes the sample game in a scratch folder, previews the run, then runs the
# program on it for real with a report and its page beside the game.
demo: program
	rm -rf $(DEMO)
	$(BUILD)/skyhaul-make-game demo/sample_game.txt $(DEMO)
	cd $(DEMO) && ../skyhaul --dry-run /no1 < /dev/null
	cd $(DEMO) && ../skyhaul /no1 --report report.jsonl --picture turn.html < /dev/null
	@echo "The report of the run: $(DEMO)/report.jsonl; its page, for a browser: $(DEMO)/turn.html"

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

quick-test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE slow

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# clang-format and clang-tidy over the tree.
style:
	cmake --preset clang
	tools/check_style.sh build-clang

# The fuzz target for FUZZ_SECONDS, from the seeds made of the test fixtures.
fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	mkdir -p build-fuzz/corpus build-fuzz/artifacts
	build-fuzz/skyhaul-fuzz-seeds demo/sample_game.txt tests/fuzz/seed_orders.txt build-fuzz/corpus
	build-fuzz/skyhaul_fuzz -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=build-fuzz/artifacts/ \
	  build-fuzz/corpus tests/fuzz/regressions

# The worst positions, the page of --picture beside the report it is made
# from, and whole runs beside the floor and beside runs that differ in one
# thing, each figure printed beside its bound. make bench ends
# with 0 when a figure is over its bound (it says so last); make bench-check
# fails then. Both fail when a benchmark cannot measure.
bench-build:
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)

bench: bench-build
	tools/bench.sh show build-bench

bench-check: bench-build
	tools/bench.sh check build-bench

# skyhaul.exe for Windows, cross-built with MinGW-w64; its tests run under
# Wine, which keeps its own prefix in the build folder, whoever runs it.
# Under a loaded Wine a test process now and then dies as it starts, before
# its first line, so a test that fails gets a second try (a failing test
# fails both). The pages of --picture that skyhaul.exe makes are held against
# those of this machine's program, $(BUILD)/skyhaul.
windows:
	cmake --preset windows -DSKYHAUL_NATIVE_PROGRAM=$(abspath $(BUILD))/skyhaul
	cmake --build --preset windows -j $(JOBS)

test-windows: windows program
	ctest --preset windows -j $(JOBS)

# The program for 64-bit ARM boards, cross-built with Debian's compiler for
# arm64; its tests run under qemu-user, and compare its files with those of
# this machine's program, $(BUILD)/skyhaul.
arm64:
	cmake --preset arm64 -DSKYHAUL_NATIVE_PROGRAM=$(abspath $(BUILD))/skyhaul
	cmake --build --preset arm64 -j $(JOBS)

test-arm64: arm64 program
	ctest --preset arm64 -j $(JOBS)

# The Debian packages and the Windows zip.
package: build windows arm64
	cd $(BUILD) && cpack -G DEB
	cd build-arm64 && cpack -G DEB
	cd build-windows && cpack -G ZIP
	@ls $(BUILD)/skyhaul_*_amd64.deb build-arm64/skyhaul_*_arm64.deb \
	  build-windows/skyhaul-*-windows.zip

clean:
	rm -rf $(BUILD) build-asan build-clang build-fuzz build-bench build-windows build-arm64
