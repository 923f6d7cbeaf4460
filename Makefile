# Thin wrapper over CMake. `make` builds the program (and the tests, where GoogleTest is
# installed); `make run` and `make test` are all a newcomer needs.
# Any CMake generator works: make GENERATOR="Ninja Multi-Config". The configuration built, run
# and tested is BUILD_TYPE (Release), passed to every step, so that each step uses the same one.
BUILD ?= build
BUILD_TYPE ?= Release
GENERATOR ?=
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
EXAMPLE ?= examples/two-cubes.txt
FUZZ_SECONDS ?= 60
BENCH_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

CMAKE_BUILD = cmake --build $(BUILD) --config $(BUILD_TYPE) -j $(JOBS)
# The path of one of the programs of this configuration, from the list that CMake writes.
program = $$(sed -n 's/^$(1)=//p' $(BUILD)/programs-$(BUILD_TYPE).txt)

.PHONY: all configure build program run test bench platforms fuzz install clean

# Everything that can be built here: the program, the tests, the benchmark's helpers.
all: build

configure:
	cmake -S . -B $(BUILD) $(if $(GENERATOR),-G "$(GENERATOR)") -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  $(CMAKE_FLAGS)

build: configure
	$(CMAKE_BUILD)

# The program alone, which needs no test library.
program: configure
	$(CMAKE_BUILD) --target chaincount

run: program
	$(call program,chaincount) < $(EXAMPLE)

# Without GoogleTest only the tests that need none run, and the last line says what to install.
test: build
	@cd $(BUILD) && ctest -C $(BUILD_TYPE) -j $(JOBS) --output-on-failure --no-tests=error; \
	status=$$?; \
	if [ -f googletest-missing ]; then \
	  echo "make test: GoogleTest was not found, so most tests were not built; install it" \
	       "(Debian: apt-get install libgtest-dev) and run make test again" >&2; \
	  exit 1; \
	fi; \
	exit $$status

# BENCH_FLAGS passes options on, e.g. BENCH_FLAGS="--baseline OTHER/chaincount --only n=1099".
bench: configure
	$(CMAKE_BUILD) --target chaincount reference_count measure
	python3 bench/bench.py --program $(call program,chaincount) \
	  --reference $(call program,reference_count) --measure $(call program,measure) $(BENCH_FLAGS)

# The program as other platforms build it, tested from here (README, "Platforms").
platforms: configure
	$(CMAKE_BUILD) --target platforms

# Installs the program and its man page under DESTDIR and PREFIX (bin/ and share/man/man1/).
install: program
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --config $(BUILD_TYPE) --prefix $(PREFIX)

# Each fuzz target runs for FUZZ_SECONDS on its own corpus, grown from the seeds in the
# repository. Needs clang with libFuzzer; without it, says so and runs nothing.
fuzz:
	@command -v clang++ >/dev/null || { echo "clang++ not found: fuzzing skipped"; exit 0; }; \
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DCHAINCOUNT_FUZZ=ON -DCHAINCOUNT_TESTS=OFF $(CMAKE_FLAGS) && \
	cmake --build build-fuzz -j $(JOBS) && \
	if [ ! -x build-fuzz/tests/fuzz/read_fuzz ]; then echo "libFuzzer not found: fuzzing skipped"; \
	else \
	  mkdir -p build-fuzz/corpus/read build-fuzz/corpus/count && \
	  build-fuzz/tests/fuzz/read_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/ build-fuzz/corpus/read tests/fuzz/corpus/read && \
	  build-fuzz/tests/fuzz/count_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/ build-fuzz/corpus/count tests/fuzz/corpus/count; \
	fi

clean:
	rm -rf build build-*
