# Thin wrapper over CMake. `make run` and `make test` are all a newcomer needs.
BUILD ?= build
BUILD_TYPE ?= Release
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
EXAMPLE ?= examples/two-cubes.txt

.PHONY: build run test bench clean

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/chaincount < $(EXAMPLE)

test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

bench: build
	python3 bench/bench.py --program $(BUILD)/chaincount --reference $(BUILD)/tests/reference_count \
	  --measure $(BUILD)/measure

clean:
	rm -rf build build-*
