#!/usr/bin/env bash
# Installs the Debian packages that make targets need, when some are
# missing; given several targets, the packages of all of them.  Run as root
# it installs them (apt-get update first, and only when something is
# missing); otherwise it prints the line to run and fails.
#
#   scripts/setup.sh [build]   the programs: `make`, `make run`, `make install`
#   scripts/setup.sh test      the tests of `make test` (GoogleTest, tmux,
#                              libfaketime, less, groff, valgrind)
#   scripts/setup.sh dos       the DOS targets: the DOS build with its tests
#                              (GoogleTest, libfaketime) and DOSBox to run them
#   scripts/setup.sh bench     everything, and the benchmark peers
#   scripts/setup.sh fuzz      everything, and clang with its sanitizer and
#                              fuzzer run-times
set -eu

build=(cmake ninja-build g++ pkg-config libncurses-dev)
packages=()
for target in "${@:-build}"; do
  case "$target" in
    build) packages+=("${build[@]}") ;;
    test) packages+=("${build[@]}" libgtest-dev tmux libfaketime less groff-base valgrind) ;;
    dos) packages+=("${build[@]}" libgtest-dev libfaketime dosbox) ;;
    bench) packages+=("${build[@]}" libgtest-dev tmux libfaketime less groff-base dosbox hyperfine bfs fd-find findutils time) ;;
    fuzz) packages+=("${build[@]}" libgtest-dev tmux libfaketime less groff-base dosbox clang libclang-rt-14-dev) ;;
    *)
      echo "usage: $0 [build|test|dos|bench|fuzz]..." >&2
      exit 2
      ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: these packages are missing; install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
