# The front door.  On a fresh Debian machine `make run` and `make test` are all a newcomer needs:
# each first installs the packages it lacks (scripts/deps.sh).  `make help` lists the targets.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
LAB ?=
FUZZ_SECONDS ?= 60

.PHONY: help all build test bench run fuzz slurm-test clean

help:
	@echo "make run [LAB=FILE]    play the built-in robot on the built-in labyrinth or on FILE"
	@echo "make test              build everything and run every test (installs what it lacks)"
	@echo "make bench             build and run the benchmarks"
	@echo "make build             configure and build everything, tests and benchmarks included"
	@echo "make fuzz [FUZZ_SECONDS=60]  build the fuzz targets with clang and run each a while"
	@echo "make slurm-test        start a one-node Slurm cluster here and run tavrik-arena through it"
	@echo "make clean             remove the build folder ($(BUILD))"
	@echo "Variables: BUILD=$(BUILD) JOBS=$(JOBS) CMAKE_FLAGS=..."

all: build

build:
	scripts/deps.sh build test python
	cmake -S . -B $(BUILD) -DTAVRIK_TESTS=ON -DTAVRIK_BENCH=ON -DTAVRIK_PYTHON=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	scripts/deps.sh bench
	$(MAKE) build
	@set -e; for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done
	@if [ -d $(BUILD)/python/tavrik ]; then echo "== bench/python_bench.py"; \
	  PYTHONPATH=$(BUILD)/python /usr/bin/python3 bench/python_bench.py; fi

# Only the build tools: the local game needs neither the test nor the benchmark libraries.
run:
	scripts/deps.sh build
	cmake -S . -B $(BUILD) -DTAVRIK_TESTS=OFF -DTAVRIK_BENCH=OFF -DTAVRIK_PYTHON=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target tavrik
	$(BUILD)/bin/tavrik $(LAB)

fuzz:
	scripts/deps.sh fuzz
	fuzz/run.sh $(FUZZ_SECONDS) build-fuzz

# The Slurm example end to end on a one-node cluster of this machine (installs Slurm and munge).
slurm-test:
	scripts/deps.sh build test slurm
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target tavrik-arena tavrik-client tavrik-league
	tests/arena/slurm_test.sh $(BUILD)/bin/tavrik-arena

clean:
	rm -rf $(BUILD)
