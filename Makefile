# The front door.  make test: configure, build and run every test; make bench: the benchmarks;
# make run [LAB=file]: play the built-in robot on the built-in labyrinth or on LAB;
# make fuzz [FUZZ_SECONDS=60]: build the fuzz targets with clang and run each for a fixed time.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
LAB ?=
FUZZ_SECONDS ?= 60

.PHONY: all build test bench run fuzz clean

all: build

build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@set -e; for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

run: build
	$(BUILD)/game/tavrik $(LAB)

fuzz:
	fuzz/run.sh $(FUZZ_SECONDS) build-fuzz

clean:
	rm -rf $(BUILD)
