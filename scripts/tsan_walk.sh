#!/usr/bin/env bash
# Builds the walk and its readers under ThreadSanitizer (clang) with a small
# walking harness, and runs it.
#
#   scripts/tsan_walk.sh [BUILD_DIR]      (default build-tsan)
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$here/build-tsan}"
mkdir -p "$out"
clang++ -std=c++20 -g -O1 -fsanitize=thread -Wall -Wextra -I"$here" -I"$here/platform/host/limits" \
  "$here"/platform/posix/{walk,walk_readers,walk_frontier,listing,entry_time,cpus,errors}.cpp \
  "$here"/tests/tsan/walk_race.cpp -o "$out/walk_race" -lpthread
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$out/walk_race"
