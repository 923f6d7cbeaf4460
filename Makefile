# A thin door over CMake's presets (CMakePresets.json, `cmake --list-presets`). `make run` and
# `make test` are all a newcomer needs. Each target is one step of scripts/step.sh, so GNU make
# and BSD make run it alike.
#
# The targets (`make help` prints this list):
#   make                     builds the program, the tests and the benchmark's helpers
#   make program             builds the program alone, which needs no test library
#   make run                 builds the program and runs it on EXAMPLE
#   make test                builds everything and runs the whole suite through CTest
#   make test-without-huge-pages   the suite as on a Linux without transparent huge pages
#   make bench               times the program on seeded inputs (BENCH_FLAGS passes options on)
#   make start-limits        the smallest stack limits at which the system starts the program
#   make platforms           builds the program as other platforms do, and tests each build
#   make macos               compiles the sources against the macOS headers
#   make windows             builds chaincount.exe with mingw-w64 and tests it under wine
#   make tidy                clang-tidy over the sources (.clang-tidy)
#   make format              the format check (.clang-format)
#   make fuzz                fuzzes the reader and the count, FUZZ_SECONDS each
#   make install             installs the program and its man page under DESTDIR and PREFIX
#   make release             the source archive, static programs, a Debian package and a Windows
#                            zip in release/, each checked, the same bytes from every build
#   make clean               removes the preset's folder (or BUILD)
#   make configure           configures the folder only
#   make help                prints this list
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
  platforms macos windows tidy format fuzz install release clean help

all: build

# Stops with one line where the folder was configured with another compiler than CXX.
configure:
	@$(STEP) configure

build:
	@$(STEP) build

program:
	@$(STEP) build chaincount

# CMake's target `run` reads the example from CHAINCOUNT_EXAMPLE.
run:
	@CHAINCOUNT_EXAMPLE="$(EXAMPLE)" $(STEP) build run

# Without GoogleTest only the tests that need none run, and the test `googletest` fails, saying
# what to install.
test:
	@$(STEP) test

# Needs root (platforms/without_huge_pages.sh).
test-without-huge-pages:
	@$(STEP) test-without-huge-pages

# E.g. BENCH_FLAGS="--baseline OTHER/chaincount --only n=1099" (CMake's target `bench` reads
# them from CHAINCOUNT_BENCH_FLAGS).
bench:
	@CHAINCOUNT_BENCH_FLAGS="$(BENCH_FLAGS)" $(STEP) build bench

start-limits:
	@$(STEP) build start-limits

# HACKING.md, "Platforms".
platforms:
	@$(STEP) build platforms
macos:
	@$(STEP) build macos
windows:
	@$(STEP) windows

tidy:
	@$(STEP) build tidy
format:
	@$(STEP) build format

# bin/ and share/man/man1/ under DESTDIR and PREFIX.
install:
	@DESTDIR="$(DESTDIR)" PREFIX="$(PREFIX)" $(STEP) install

# Each fuzz target runs on its own corpus in the preset fuzz's folder (build-fuzz). Needs clang
# with libFuzzer; without clang it says so and runs nothing, and fails under CI
# (scripts/in_ci.sh).
fuzz:
	@CHAINCOUNT_FUZZ_SECONDS="$(FUZZ_SECONDS)" $(STEP) fuzz

# HACKING.md, "Releases".
release:
	@$(STEP) release

clean:
	@$(STEP) clean

# The list of targets at the head of this file.
help:
	@sed -n '/^# The targets/,/^#$$/p' Makefile | sed -e '$$d' -e 's/^# \{0,1\}//'
