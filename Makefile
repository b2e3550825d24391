# The two commands of a fresh machine, and the checks around them.
MAKEFLAGS += --no-print-directory
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO := $(BUILD)/demo

.PHONY: all build demo test clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Makes the sample game in a scratch folder and runs the program on it.
demo: build
	rm -rf $(DEMO) && mkdir -p $(DEMO)
	$(BUILD)/skyhaul-make-game demo/sample_game.txt $(DEMO)
	cd $(DEMO) && ../skyhaul /no1 < /dev/null

test: build
	cd $(BUILD) && ctest --output-on-failure

clean:
	rm -rf $(BUILD)
