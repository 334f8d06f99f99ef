#!/usr/bin/env bash
# Every command block of the README marked as runnable (an HTML comment
# "<!-- runnable -->" on the line before its fence) still works as written.
# The blocks run in order, each with bash -e, in a copy of the source tree
# of their own, so that the user's build folders stay as they were, with one
# fresh HOME whose ~/.local/bin is on PATH.  The copy has the tree's test
# build (VORNAX_BUILD) and DOS build as build-test and build-dos (links), for
# the blocks that run one test; a block that needs one of them when the tree
# has none is not run, and the test then ends as skipped.  Afterwards no file
# that a block installed under ~/.local is left (make uninstall removed them
# all), and the source tree's build/ is as it was.
set -u
src=${VORNAX_SOURCE:-$(cd "$(dirname "$0")/../.." && pwd)}
tests_build=${VORNAX_BUILD:-$src/build-test}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk -v dir="$work" '
  /^<!-- runnable -->$/ { armed = 1; next }
  armed && /^```/ { armed = 0; inblock = 1; n++; file = sprintf("%s/block%02d.sh", dir, n); next }
  inblock && /^```/ { inblock = 0; close(file); next }
  inblock { print > file }
' "$src/README.md"

blocks=("$work"/block*.sh)
[ -e "${blocks[0]}" ] || { echo "the README has no runnable block"; exit 1; }

# The source tree's build/ as it stands: its configuration and manifest.
build_state() { cat "$src/build/CMakeCache.txt" "$src/build/install_manifest.txt" 2>/dev/null | cksum; }
before=$(build_state)

copy=$work/src
home=$work/home
mkdir -p "$copy" "$home"
tar -C "$src" --exclude=./.git --exclude=./build --exclude='./build-*' -cf - . | tar -C "$copy" -xf - ||
    { echo "could not copy the source tree"; exit 1; }
[ -d "$tests_build" ] && ln -s "$tests_build" "$copy/build-test"
[ -d "$src/build-dos" ] && ln -s "$src/build-dos" "$copy/build-dos"

status=0
not_run=0
for block in "${blocks[@]}"; do
    first=$(head -n 1 "$block")
    needs=
    for folder in build-test build-dos; do
        if grep -q "$folder" "$block" && [ ! -e "$copy/$folder" ]; then needs=$folder; fi
    done
    if [ -n "$needs" ]; then
        echo "not run (the tree has no $needs): $first"
        not_run=1
        continue
    fi
    if (cd "$copy" && HOME="$home" PATH="$home/.local/bin:$PATH" bash -e "$block") >"$block.out" 2>&1; then
        echo "ok: $first"
    else
        echo "FAILED: README block:"; cat "$block"; echo "--- its output:"; tail -n 30 "$block.out"
        status=1
    fi
done

left=$(find "$home/.local" -type f 2>/dev/null)
if [ -n "$left" ]; then
    echo "FAILED: files the README's blocks installed are left after them:"
    echo "$left"
    status=1
fi
if [ "$(build_state)" != "$before" ]; then
    echo "FAILED: the source tree's build/ changed"
    status=1
fi
[ "$status" = 0 ] && [ "$not_run" = 1 ] && exit 77
exit $status
