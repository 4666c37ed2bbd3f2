# Front door: builds with CMake and Ninja into build/.
BUILD ?= build
SANITIZE_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# ON in CI (.ci/run): warnings fail the builds of test, sanitize, tsan and fuzz; never for `make run`.
TUNEDECK_WERROR ?= OFF

.PHONY: all deps deps-run configure configure-full build build-full run test bench install sanitize tsan fuzz lint format deb deb-test clean

all: build

deps:
	@sh scripts/install-deps.sh all

# Only what building and running the programs needs.
deps-run:
	@sh scripts/install-deps.sh run

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUNEDECK_WERROR=$(TUNEDECK_WERROR) $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The tests and benchmarks switched on, whatever an earlier `make run` chose.
configure-full:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTUNEDECK_TESTS=ON -DTUNEDECK_BENCH=ON -DTUNEDECK_WERROR=$(TUNEDECK_WERROR) $(CMAKE_FLAGS)

build-full: configure-full
	cmake --build $(BUILD) -j $(JOBS)

# Builds the programs alone (a first build leaves the tests out) and plays in
# the current terminal; songs are read and written in the user's TUNEDECK
# folder in the music folder, as from the desktop menu.
run: deps-run
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTUNEDECK_TESTS=OFF -DTUNEDECK_BENCH=OFF -DTUNEDECK_WERROR=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target programs
	@songs="$$(sh $(BUILD)/libexec/tunedeck/tunedeck-songs-folder)" && cd "$$songs" && \
	  "$(abspath $(BUILD))/bin/tunedeck"

# The package tests (label package) install into the machine: make deb-test runs them.
# The tests heard through real servers (label audio) run after the rest, one at
# a time. None is run again as a whole: a scenario whose server told of a
# dropout while it played is played again inside its test (or the test is
# skipped), and every such run is listed at the end with the server's words.
test: deps build-full
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE 'package|audio'
	@cd $(BUILD) && rm -f repeated-runs.txt && status=0 && \
	  TUNEDECK_REPEATED_RUNS="$$PWD/repeated-runs.txt" ctest --output-on-failure -L audio || status=$$?; \
	  echo "Real-sound runs played again or skipped after a server's dropout: $$(cat repeated-runs.txt 2>/dev/null | wc -l)"; \
	  cat repeated-runs.txt 2>/dev/null; exit $$status

bench: deps build-full
	sh scripts/bench-report.sh $(BUILD)

sanitize: deps
	$(MAKE) test BUILD=$(SANITIZE_BUILD) CMAKE_FLAGS="-DTUNEDECK_SANITIZE=ON -DTUNEDECK_BENCH=OFF"

# The test executables (in tests/ of the build) that `make tsan` builds with
# ThreadSanitizer and runs, one a line: the layers whose state is shared with
# an audio or device thread, and the cheap ones above them. The MIDI tests
# are not among them: a MIDI server that does not answer leaves its opening
# thread behind on purpose, which the sanitizer reports as a leak.
TSAN_TESTS = sound_device_tests
TSAN_TESTS += device_keeper_tests
TSAN_TESTS += sound_render_tests
TSAN_TESTS += music_tests
TSAN_TESTS += console_tests
TSAN_TESTS += playback_tests
TSAN_TESTS += instrument_tests

tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTUNEDECK_TSAN=ON -DTUNEDECK_TESTS=ON -DTUNEDECK_BENCH=OFF -DTUNEDECK_WERROR=$(TUNEDECK_WERROR) $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TESTS)
	sh scripts/run-tsan.sh $(TSAN_BUILD) $(TSAN_TESTS)

# Each fuzz target runs for FUZZ_SECONDS (60 by default).
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTUNEDECK_FUZZ=ON -DTUNEDECK_TESTS=OFF -DTUNEDECK_BENCH=OFF -DTUNEDECK_WERROR=$(TUNEDECK_WERROR)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	sh scripts/run-fuzzers.sh $(FUZZ_BUILD)

# clang-format's check of every tracked source (.clang-format) and
# clang-tidy's over the build's compile_commands.json (.clang-tidy), in parallel.
lint: deps configure-full
	sh scripts/lint.sh $(BUILD) $(JOBS)

# Formats every tracked source in place as .clang-format says.
format: deps
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

# The Debian package, built from a copy of the sources in $(BUILD)/deb and checked by lintian.
deb: deps
	sh scripts/build-deb.sh $(BUILD)/deb $(JOBS)

# Builds the package, installs it with apt-get, runs what it installed and removes it again (as root).
deb-test: deps build-full
	cd $(BUILD) && JOBS=$(JOBS) ctest --output-on-failure -L package

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
