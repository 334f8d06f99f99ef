#!/usr/bin/env bash
# Builds the directory services with the read-ahead under ThreadSanitizer
# (clang) with a small walking harness, and runs it.
#
#   scripts/tsan_readahead.sh [BUILD_DIR]      (default build-tsan)
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$here/build-tsan}"
mkdir -p "$out"
clang++ -std=c++20 -g -O1 -fsanitize=thread -Wall -Wextra -I"$here" -I"$here/platform/host/limits" \
  "$here"/platform/posix/{dirs,dir_read,name_sort,readahead,readahead_cpus,readahead_threads,search_chain,pattern,errors}.cpp \
  "$here"/tests/tsan/readahead_race.cpp -o "$out/readahead_race"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$out/readahead_race"
