# A thin door over CMake's presets (CMakePresets.json, `cmake --list-presets`). `make run` and
# `make test` are all a newcomer needs. Each target is one step of scripts/step.sh, so GNU make
# and BSD make run it alike.
#
# PRESET picks the build (default release), in the folder that CMakePresets.json gives it.
# A folder of one's own instead: BUILD=DIR, with BUILD_TYPE (default Release), GENERATOR (any
# CMake generator) and CMAKE_FLAGS (-DNAME=VALUE options, kept in the folder's CMake cache). JOBS
# defaults to the processors this process may use (scripts/jobs.sh).
PRESET ?= release
BUILD ?=
BUILD_TYPE ?= Release
GENERATOR ?=
CMAKE_FLAGS ?=
JOBS ?=
EXAMPLE ?= examples/two-cubes.txt
FUZZ_SECONDS ?= 60
BENCH_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

STEP = PRESET="$(PRESET)" BUILD="$(BUILD)" BUILD_TYPE="$(BUILD_TYPE)" GENERATOR="$(GENERATOR)" \
  CMAKE_FLAGS="$(CMAKE_FLAGS)" JOBS="$(JOBS)" sh scripts/step.sh

.PHONY: all configure build program run test test-without-huge-pages bench start-limits \
  platforms macos tidy format fuzz install clean

# Everything that can be built here: the program, the tests, the benchmark's helpers.
all: build

# Configures the folder; stops with one line where it was configured with another compiler
# than CXX.
configure:
	@$(STEP) configure

build:
	@$(STEP) build

# The program alone, which needs no test library.
program:
	@$(STEP) build chaincount

# Runs the program on EXAMPLE (CMake's target `run` reads it from CHAINCOUNT_EXAMPLE).
run:
	@CHAINCOUNT_EXAMPLE="$(EXAMPLE)" $(STEP) build run

# Without GoogleTest only the tests that need none run, and the test `googletest` fails, saying
# what to install.
test:
	@$(STEP) test

# The suite as on a Linux without transparent huge pages (needs root; see the script).
test-without-huge-pages:
	@$(STEP) test-without-huge-pages

# BENCH_FLAGS passes options on, e.g. BENCH_FLAGS="--baseline OTHER/chaincount --only n=1099"
# (CMake's target `bench` reads them from CHAINCOUNT_BENCH_FLAGS).
bench:
	@CHAINCOUNT_BENCH_FLAGS="$(BENCH_FLAGS)" $(STEP) build bench

# The smallest stack limits at which the system starts the preset's program (bench/start_limits.py).
start-limits:
	@$(STEP) build start-limits

# The program as other platforms build it, tested from here (HACKING.md, "Platforms").
platforms:
	@$(STEP) build platforms

# The sources compiled against the macOS headers (HACKING.md, "Platforms").
macos:
	@$(STEP) build macos

# clang-tidy (.clang-tidy) over the sources; the format check (.clang-format).
tidy:
	@$(STEP) build tidy
format:
	clang-format --dry-run --Werror src/*.cpp src/*.h reference/*.cpp reference/*.h tests/*.cpp \
	  tests/*.h tests/fuzz/*.cpp bench/*.cpp

# Installs the program and its man page under DESTDIR and PREFIX (bin/ and share/man/man1/).
install:
	@DESTDIR="$(DESTDIR)" PREFIX="$(PREFIX)" $(STEP) install

# Each fuzz target runs for FUZZ_SECONDS on its own corpus in the preset fuzz's folder
# (build-fuzz). Needs clang with libFuzzer; without clang it says so and runs nothing, and fails
# under CI=true.
fuzz:
	@CHAINCOUNT_FUZZ_SECONDS="$(FUZZ_SECONDS)" $(STEP) fuzz

# Removes the folder of PRESET (or BUILD).
clean:
	@$(STEP) clean
