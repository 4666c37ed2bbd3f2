# Front door: builds with CMake and Ninja into build/.
BUILD ?= build
SANITIZE_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench install sanitize fuzz deb deb-test clean

all: build

deps:
	@sh scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Plays in the current terminal; songs are read and written in TUNEDECK in the
# music folder (xdg-user-dir MUSIC, else ~/Music), as the desktop entry does.
run: deps build
	@music="$$(xdg-user-dir MUSIC 2>/dev/null)"; \
	{ [ -n "$$music" ] && [ "$$music" != "$(HOME)" ]; } || music="$(HOME)/Music"; \
	mkdir -p "$$music/TUNEDECK" && cd "$$music/TUNEDECK" && "$(CURDIR)/$(BUILD)/bin/tunedeck"

# The package tests (label package) install into the machine: make deb-test runs them.
test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE package

bench: deps build
	sh scripts/bench-report.sh $(BUILD)

sanitize: deps
	$(MAKE) test BUILD=$(SANITIZE_BUILD) CMAKE_FLAGS="-DTUNEDECK_SANITIZE=ON -DTUNEDECK_BENCH=OFF"

# Each fuzz target runs for FUZZ_SECONDS (60 by default).
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTUNEDECK_FUZZ=ON -DTUNEDECK_TESTS=OFF -DTUNEDECK_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	sh scripts/run-fuzzers.sh $(FUZZ_BUILD)

# The Debian package, built from a copy of the sources in $(BUILD)/deb and checked by lintian.
deb: deps
	sh scripts/build-deb.sh $(BUILD)/deb $(JOBS)

# Builds the package, installs it with apt-get, runs what it installed and removes it again (as root).
deb-test: deps build
	cd $(BUILD) && JOBS=$(JOBS) ctest --output-on-failure -L package

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
