# The programs: `make` builds them, `make run` runs vornax, `make install`
# installs them; `make test` runs every test.  Each target first installs
# the Debian packages it needs when they are missing (scripts/setup.sh: the
# build's for the programs, the tests' for the tests, DOSBox for the DOS
# targets), then builds with CMake and Ninja.

ARGS ?=
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

# The directory make was started from (the shell's), also under `make -C`:
# make run and make dos-run work there.
RUN_DIR := $(or $(PWD),$(CURDIR))
BUILD := build
TEST_BUILD := build-test
BENCH_BUILD := build-bench
FUZZ_BUILD := build-fuzz
DOS_BUILD := build-dos
MANIFEST := $(BUILD)/install_manifest.txt

.PHONY: all run test bench bench-clean fuzz build install uninstall clean dos dos-build dos-test dos-run

all: build

build:
	@scripts/setup.sh build
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Builds vornax and runs it in the directory make was started from.
run: build
	@cd "$(RUN_DIR)" && "$(CURDIR)/$(BUILD)/finder/vornax" $(ARGS)

# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test: the unit and end-to-end tests, then the DOS tests (the DOS
# build comes first: the README's test runs one of them).  The cases that the
# test programs skipped, and why, are listed after each run.
test:
	@scripts/setup.sh test dos
	@$(MAKE) --no-print-directory dos-build
	@cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORNAX_TESTS=ON -DVORNAX_SANITIZE=ON >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)
	@cd $(TEST_BUILD) && { ctest --output-on-failure -j $(JOBS); status=$$?; \
	  "$(CURDIR)/tests/support/skipped_cases.sh" Testing/Temporary/LastTest.log; exit $$status; }
	@$(MAKE) --no-print-directory dos-test

# The MS-DOS executables build-dos/VORNAX.EXE and build-dos/TINTEX.EXE
# (real mode, small model; the same g++ with -m16), and the DOS tests.
dos:
	@scripts/setup.sh dos
	@$(MAKE) --no-print-directory dos-build

dos-build:
	@cmake -S platform/dos -B $(DOS_BUILD) -G Ninja >/dev/null
	@cmake --build $(DOS_BUILD) -j $(JOBS)

# The DOS tests: the executables in DOSBox, headless.
dos-test: dos
	@cd $(DOS_BUILD) && { ctest --output-on-failure -j $(JOBS); status=$$?; \
	  "$(CURDIR)/tests/support/skipped_cases.sh" Testing/Temporary/LastTest.log; exit $$status; }

# Runs VORNAX.EXE in a DOSBox window on the directory make was started from,
# mounted as drive C; DOSBox closes when VORNAX ends.  The window needs an X
# display: without one DOSBox draws into the terminal.
dos-run: dos
	@[ -n "$${DISPLAY:-}" ] || echo "dos-run: no X display (DISPLAY is not set): DOSBox draws into this terminal" >&2
	@dosbox -c "mount c \"$(RUN_DIR)\"" -c "mount d \"$(CURDIR)/$(DOS_BUILD)\"" -c "c:" -c "PATH D:\\" \
	  -c "D:\\VORNAX.EXE $(ARGS)" -c "exit"

# Measures vornax against minimal walkers (one thread, and as many threads
# or processes as the read-ahead) and find, bfs and fd on five trees (ext4
# images made under BENCH_WORK and reused); prints the tables and saves them
# to build-bench/bench-results.md.  As root, the cold-cache table also runs
# vornax built at BENCH_BASELINE (a git revision, checked out and built under
# build-bench/baseline; empty: none).  BENCH_ARGS passes options to
# bench/run.py (for example "--quick --trees wide,small").  Not part of the
# tests.
BENCH_WORK ?= /tmp/vornax-bench
BENCH_BASELINE ?= 96e4d1a
BENCH_ARGS ?=
bench:
	@scripts/setup.sh bench
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNAX_TESTS=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target vornax floor_walk floor_parallel floor_process walk_bench pty_drive
	@python3 bench/run.py --build $(BENCH_BUILD) --work $(BENCH_WORK) --baseline "$(BENCH_BASELINE)" $(BENCH_ARGS)

# Removes the benchmark trees' images.
bench-clean:
	@rm -rf $(BENCH_WORK)

# Builds the fuzz targets with clang in build-fuzz and runs each for
# FUZZ_SECONDS (60 by default); fails on any crash.  Not part of the tests.
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/setup.sh fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_BUILD=$(FUZZ_BUILD) JOBS=$(JOBS) fuzz/run.sh

# Installs under PREFIX; the list of the files installed stays in
# build/install_manifest.txt, which make uninstall reads.
install: build
	@cmake --install $(BUILD)

uninstall:
	@if [ ! -f $(MANIFEST) ]; then \
	  echo "uninstall: no $(MANIFEST): nothing is known to be installed from this checkout" >&2; \
	  echo "  (it is written by make install; after make clean, run make install PREFIX=... again, then make uninstall)" >&2; \
	  exit 1; \
	fi
	@xargs -r -d '\n' rm -fv < $(MANIFEST)
	@rm -f $(MANIFEST)

clean:
	@rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(DOS_BUILD)
