# The two set-up commands: `make run` and `make test`.  Both first install
# what is missing (scripts/setup.sh), then build with CMake and Ninja.

ARGS ?=
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

RUN_DIR := $(CURDIR)
BUILD := build
TEST_BUILD := build-test
FUZZ_BUILD := build-fuzz

.PHONY: run test fuzz build setup install uninstall clean

setup:
	@scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Builds vornax and runs it in the directory make was started from.
run: build
	@cd "$(RUN_DIR)" && "$(CURDIR)/$(BUILD)/finder/vornax" $(ARGS)

# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test.
test: setup
	@cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORNAX_TESTS=ON -DVORNAX_SANITIZE=ON >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)
	@cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

# Builds the fuzz targets with clang in build-fuzz and runs each for
# FUZZ_SECONDS (60 by default); fails on any crash.  Not part of the tests.
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/setup.sh fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_BUILD=$(FUZZ_BUILD) JOBS=$(JOBS) fuzz/run.sh

install: build
	@cmake --install $(BUILD)

uninstall:
	@if [ -f $(BUILD)/install_manifest.txt ]; then xargs -r rm -fv < $(BUILD)/install_manifest.txt; fi

clean:
	@rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD)
