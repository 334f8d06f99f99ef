#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when some are
# missing.  Run as root it installs them; otherwise it prints the line to run.
# With "bench" it also brings the benchmark peers; with "fuzz", clang and
# its sanitizer and fuzzer run-times.  dosbox runs the DOS build's tests.
set -eu

packages=(cmake ninja-build g++ pkg-config libncurses-dev libgtest-dev tmux libfaketime less groff-base dosbox)
if [ "${1:-}" = bench ]; then
  packages+=(hyperfine bfs fd-find findutils time)
fi
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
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
