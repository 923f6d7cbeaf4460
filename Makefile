# Thin wrapper over CMake. `make run` and `make test` are all a newcomer needs.
# make run builds only the program; make test builds everything and runs the suite.
BUILD ?= build
BUILD_TYPE ?= Release
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
EXAMPLE ?= examples/two-cubes.txt
FUZZ_SECONDS ?= 60
BENCH_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: configure build program run test bench fuzz install clean

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

# Everything: the program, the tests, the benchmark's helpers.
build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, which needs no test library.
program: configure
	cmake --build $(BUILD) -j $(JOBS) --target chaincount

run: program
	$(BUILD)/chaincount < $(EXAMPLE)

test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --no-tests=error

# BENCH_FLAGS passes options on, e.g. BENCH_FLAGS="--baseline OTHER/chaincount --only n=1099".
bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target chaincount reference_count measure
	python3 bench/bench.py --program $(BUILD)/chaincount --reference $(BUILD)/tests/reference_count \
	  --measure $(BUILD)/measure $(BENCH_FLAGS)

# Installs the program and its man page under PREFIX (bin/ and share/man/man1/).
install: program
	cmake --install $(BUILD) --prefix $(PREFIX)

# Each fuzz target runs for FUZZ_SECONDS on its own corpus, grown from the seeds in the repository.
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DCHAINCOUNT_FUZZ=ON -DCHAINCOUNT_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS)
	mkdir -p build-fuzz/corpus/read build-fuzz/corpus/count
	build-fuzz/tests/fuzz/read_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	  -artifact_prefix=build-fuzz/ build-fuzz/corpus/read tests/fuzz/corpus/read
	build-fuzz/tests/fuzz/count_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	  -artifact_prefix=build-fuzz/ build-fuzz/corpus/count tests/fuzz/corpus/count

clean:
	rm -rf build build-*
