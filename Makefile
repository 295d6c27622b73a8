# The front door.  make test: configure, build and run every test; make bench: the benchmarks;
# make run [LAB=file]: play the built-in robot on the built-in labyrinth or on LAB.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
LAB ?=

.PHONY: all build test bench run clean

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

clean:
	rm -rf $(BUILD)
