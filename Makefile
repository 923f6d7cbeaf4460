# A thin door over CMake's presets (CMakePresets.json, `cmake --list-presets`). `make run` and
# `make test` are all a newcomer needs. Needs GNU make (gmake on macOS and the BSDs): under
# another make every target stops at once with one line that says so.
#
# PRESET picks the build (default release: the folder build/). A folder of one's own instead:
# BUILD=DIR, with BUILD_TYPE (default Release), GENERATOR (any CMake generator) and CMAKE_FLAGS
# (-DNAME=VALUE options, kept in the folder's CMake cache). JOBS defaults to every core.
PRESET ?= release
BUILD ?=
BUILD_TYPE ?= Release
GENERATOR ?=
CMAKE_FLAGS ?=
JOBS ?= $(shell getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
EXAMPLE ?= examples/two-cubes.txt
FUZZ_SECONDS ?= 60
BENCH_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

# BSD make expands $(shell ...) and $(if ...) to nothing, and defines .MAKE.LEVEL.
GNU_MAKE = test -z "$(.MAKE.LEVEL)" || { echo "make: this Makefile needs GNU make: run gmake" >&2; exit 1; }
# The folder built: BUILD, or the preset's, as CMakePresets.json names it.
FOLDER = $(if $(BUILD),$(BUILD),$(shell cmake -DPRESET=$(PRESET) -P scripts/preset_folder.cmake))
# The preset's steps, or those of the folder BUILD.
CONFIGURE = cmake --preset $(PRESET) $(if $(BUILD),-B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)) \
  $(if $(GENERATOR),-G "$(GENERATOR)") $(CMAKE_FLAGS)
CMAKE_BUILD = cmake --build $(if $(BUILD),$(BUILD) --config $(BUILD_TYPE),--preset $(PRESET)) -j $(JOBS)
CTEST = ctest $(if $(BUILD),--test-dir $(BUILD) -C $(BUILD_TYPE) --output-on-failure \
  --no-tests=error,--preset $(PRESET)) -j $(JOBS)

MAKEFLAGS += --no-print-directory

.PHONY: all configure build program run test test-without-huge-pages bench stack-figures \
  platforms macos tidy format fuzz install clean

# Everything that can be built here: the program, the tests, the benchmark's helpers.
all: build

# Stops with one line where the folder was configured with another compiler than CXX.
configure:
	@$(GNU_MAKE)
	@sh scripts/build_folder_check.sh "$(FOLDER)"
	$(CONFIGURE)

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
	$(CTEST)

# The suite as on a Linux without transparent huge pages (needs root; see the script).
test-without-huge-pages: build
	sh scripts/without_huge_pages.sh $(CTEST)

# BENCH_FLAGS passes options on, e.g. BENCH_FLAGS="--baseline OTHER/chaincount --only n=1099"
# (CMake's target `bench` reads them from CHAINCOUNT_BENCH_FLAGS).
bench: configure
	CHAINCOUNT_BENCH_FLAGS="$(BENCH_FLAGS)" $(CMAKE_BUILD) --target bench

# The stack figures of src/stack.cpp measured again for this build; fails if one is short.
stack-figures: configure
	$(CMAKE_BUILD) --target stack-figures

# The program as other platforms build it, tested from here (README, "Platforms").
platforms: configure
	$(CMAKE_BUILD) --target platforms

# The sources compiled against the macOS headers (README, "Platforms").
macos: configure
	$(CMAKE_BUILD) --target macos

# clang-tidy (.clang-tidy) over the sources; the format check (.clang-format).
tidy: configure
	$(CMAKE_BUILD) --target tidy
format:
	@$(GNU_MAKE)
	clang-format --dry-run --Werror src/*.cpp src/*.h tests/*.cpp tests/*.h tests/fuzz/*.cpp bench/*.cpp

# Installs the program and its man page under DESTDIR and PREFIX (bin/ and share/man/man1/).
install: program
	DESTDIR=$(DESTDIR) cmake --install $(FOLDER) --config $(BUILD_TYPE) --prefix $(PREFIX)

# Each fuzz target runs for FUZZ_SECONDS on its own corpus in the preset fuzz's folder
# (build-fuzz). Needs clang with libFuzzer; without clang it says so and runs nothing, and fails
# under CI=true.
fuzz:
	@$(GNU_MAKE)
	@command -v clang++ >/dev/null || \
	  { echo "clang++ not found (Debian: clang): fuzzing skipped"; [ "$$CI" != true ]; exit; }
	cmake --preset fuzz $(CMAKE_FLAGS)
	CHAINCOUNT_FUZZ_SECONDS=$(FUZZ_SECONDS) cmake --build --preset fuzz -j $(JOBS) --target fuzz

# Removes the folder of PRESET (or BUILD).
clean:
	@$(GNU_MAKE)
	rm -rf $(FOLDER)
