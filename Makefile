# The two set-up commands: `make run` and `make test`.  Both first install
# what is missing (scripts/setup.sh), then build with CMake and Ninja.

ARGS ?=
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

RUN_DIR := $(CURDIR)
BUILD := build
TEST_BUILD := build-test

.PHONY: run test build setup install uninstall clean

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

install: build
	@cmake --install $(BUILD)

uninstall:
	@if [ -f $(BUILD)/install_manifest.txt ]; then xargs -r rm -fv < $(BUILD)/install_manifest.txt; fi

clean:
	@rm -rf $(BUILD) $(TEST_BUILD)
