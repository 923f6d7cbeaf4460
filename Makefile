# Thin wrapper over CMake. `make` builds the program (and the tests, where GoogleTest is
# installed); `make run` and `make test` are all a newcomer needs.
# Any CMake generator works: make GENERATOR="Ninja Multi-Config". The configuration built, run
# and tested is BUILD_TYPE (Release), passed to every step, so that each step uses the same one.
# A build folder keeps the generator and the compiler (CXX) it was first configured with: to
# change either, `make clean` first or give another BUILD=DIR.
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
FUZZ_BUILD = $(BUILD)-fuzz

MAKEFLAGS += --no-print-directory
CMAKE_BUILD = cmake --build $(BUILD) --config $(BUILD_TYPE) -j $(JOBS)

.PHONY: all configure build program run test bench stack-figures platforms fuzz install clean

# Everything that can be built here: the program, the tests, the benchmark's helpers.
all: build

# Configures BUILD, or stops with one line if it was configured with another generator or
# compiler than the one asked for now.
configure:
	@sh tests/build_folder_check.sh "$(BUILD)" "$(GENERATOR)"
	cmake -S . -B $(BUILD) $(if $(GENERATOR),-G "$(GENERATOR)") -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  $(CMAKE_FLAGS)

build: configure
	$(CMAKE_BUILD)

# The program alone, which needs no test library.
program: configure
	$(CMAKE_BUILD) --target chaincount

# Runs the program on EXAMPLE (CMake's target `run` reads it from CHAINCOUNT_EXAMPLE).
run: configure
	CHAINCOUNT_EXAMPLE="$(EXAMPLE)" $(CMAKE_BUILD) --target run

# Without GoogleTest only the tests that need none run, and the test `googletest` fails, saying
# what to install.
test: build
	ctest --test-dir $(BUILD) -C $(BUILD_TYPE) -j $(JOBS) --output-on-failure --no-tests=error

# BENCH_FLAGS passes options on, e.g. BENCH_FLAGS="--baseline OTHER/chaincount --only n=1099"
# (CMake's target `bench` reads them from CHAINCOUNT_BENCH_FLAGS).
bench: configure
	CHAINCOUNT_BENCH_FLAGS="$(BENCH_FLAGS)" $(CMAKE_BUILD) --target bench

# The stack figures of src/stack.cpp measured again on this machine; fails if one is short.
stack-figures: configure
	$(CMAKE_BUILD) --target stack-figures

# The program as other platforms build it, tested from here (README, "Platforms").
platforms: configure
	$(CMAKE_BUILD) --target platforms

# Installs the program and its man page under DESTDIR and PREFIX (bin/ and share/man/man1/).
install: program
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --config $(BUILD_TYPE) --prefix $(PREFIX)

# Each fuzz target runs for FUZZ_SECONDS on its own corpus, grown from the seeds in the
# repository, in FUZZ_BUILD (BUILD-fuzz). Needs clang with libFuzzer; without them it says so
# and runs nothing, and fails under CI=true.
fuzz:
	@if ! command -v clang++ >/dev/null; then \
	  echo "clang++ not found (Debian: clang): fuzzing skipped"; [ "$$CI" != true ]; exit; \
	fi; \
	set -x; \
	sh tests/build_folder_check.sh "$(FUZZ_BUILD)" "$(GENERATOR)" clang++ && \
	cmake -S . -B $(FUZZ_BUILD) $(if $(GENERATOR),-G "$(GENERATOR)") -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DCHAINCOUNT_FUZZ=ON -DCHAINCOUNT_TESTS=OFF $(CMAKE_FLAGS) && \
	CHAINCOUNT_FUZZ_SECONDS=$(FUZZ_SECONDS) cmake --build $(FUZZ_BUILD) --config RelWithDebInfo \
	  -j $(JOBS) --target fuzz

# Removes BUILD and its fuzz build.
clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
