#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehavior-
# Sanitizer, LeakSanitizer) in the fuzz build folder and runs each one for
# FUZZ_SECONDS seconds, from its seed corpus in fuzz/corpus/<target>/ and
# the corpus earlier runs grew in the build folder.  Any crash, leak or
# failed check fails the run; the input that caused it is kept in the build
# folder's fuzz-artifacts/ and named in the output.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}
case $build in /*) ;; *) build=$root/$build ;; esac
jobs=${JOBS:-$(nproc)}

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing (scripts/setup.sh fuzz installs it)" >&2
  exit 1
fi

mkdir -p "$build"
if ! { CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
         -DVORNAX_TESTS=ON -DVORNAX_SANITIZE=ON -DVORNAX_FUZZ=ON &&
       cmake --build "$build" -j "$jobs" --target fuzzers; } >"$build/fuzz-build.log" 2>&1; then
  tail -40 "$build/fuzz-build.log" >&2
  echo "fuzz: the fuzz targets did not build" >&2
  exit 1
fi

targets=()
for dir in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done

mkdir -p "$build/fuzz-artifacts"
passed=0
failed=0
for t in "${targets[@]}"; do
  work=$build/fuzz-corpus/$t
  log=$build/fuzz-artifacts/$t.log
  mkdir -p "$work"
  # New inputs go to the first folder (the build's); the seeds are only read.
  if "$build/fuzz/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -artifact_prefix="$build/fuzz-artifacts/$t-" "$work" "$root/fuzz/corpus/$t" >"$log" 2>&1; then
    echo "fuzz: $t: $(grep -o 'Done [0-9]* runs' "$log" | tail -1 | cut -d' ' -f2) runs, no failure"
    passed=$((passed + 1))
  else
    echo "fuzz: $t FAILED; its log: $log" >&2
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5 >&2 || true
    failed=$((failed + 1))
  fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
