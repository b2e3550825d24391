# The two commands of a fresh machine, and the checks around them.
MAKEFLAGS += --no-print-directory
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO := $(BUILD)/demo
FUZZ_SECONDS ?= 60

.PHONY: all build demo test sanitize style fuzz bench windows test-windows package clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Makes the sample game in a scratch folder, previews the run, then runs the
# program on it for real with a report beside the game.
demo: build
	rm -rf $(DEMO) && mkdir -p $(DEMO)
	$(BUILD)/skyhaul-make-game demo/sample_game.txt $(DEMO)
	cd $(DEMO) && ../skyhaul --dry-run /no1 < /dev/null
	cd $(DEMO) && ../skyhaul /no1 --report report.jsonl < /dev/null
	@echo "The report of the run: $(DEMO)/report.jsonl"

test: build
	cd $(BUILD) && ctest --output-on-failure

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	CXX=clang++ cmake -S . -B build-asan -DSKYHAUL_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure

# clang-format and clang-tidy over the tree.
style:
	CXX=clang++ cmake -S . -B build-clang -DSKYHAUL_BENCH=ON
	tools/check_style.sh build-clang

# The fuzz target for FUZZ_SECONDS, from the seeds made of the test fixtures.
fuzz:
	CXX=clang++ cmake -S . -B build-fuzz -DSKYHAUL_FUZZ=ON -DSKYHAUL_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS) --target skyhaul_fuzz skyhaul-fuzz-seeds
	mkdir -p build-fuzz/corpus build-fuzz/artifacts
	build-fuzz/skyhaul-fuzz-seeds demo/sample_game.txt tests/fuzz/seed_orders.txt build-fuzz/corpus
	build-fuzz/skyhaul_fuzz -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=build-fuzz/artifacts/ \
	  build-fuzz/corpus tests/fuzz/regressions

# The worst positions, and the whole run beside the floor for its file work.
bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSKYHAUL_BENCH=ON -DSKYHAUL_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target skyhaul skyhaul_bench skyhaul_floor skyhaul_whole_run
	build-bench/skyhaul_bench
	build-bench/skyhaul_whole_run build-bench/skyhaul build-bench/skyhaul_floor 200

# skyhaul.exe for Windows, cross-built with MinGW-w64; its tests run under Wine.
windows:
	cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
	cmake --build build-windows -j $(JOBS)

# Wine keeps its own prefix in the build folder, whoever runs it.
test-windows: windows
	cd build-windows && WINEPREFIX=$(CURDIR)/build-windows/wine-prefix WINEDEBUG=-all \
	  ctest --output-on-failure

# The Debian package and the Windows zip.
package: build windows
	cd $(BUILD) && cpack -G DEB
	cd build-windows && cpack -G ZIP
	@ls $(BUILD)/skyhaul_*_amd64.deb build-windows/skyhaul-*-windows.zip

clean:
	rm -rf $(BUILD) build-asan build-clang build-fuzz build-bench build-windows
