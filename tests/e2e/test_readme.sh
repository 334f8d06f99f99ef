#!/usr/bin/env bash
# Every command block of the README marked as runnable (an HTML comment
# "<!-- runnable -->" on the line before its fence) still works: each block
# runs in the source tree with a fresh HOME and must end with status 0.
set -u
src=${VORNAX_SOURCE:-$(cd "$(dirname "$0")/../.." && pwd)}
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

status=0
for block in "${blocks[@]}"; do
  home="$work/home-$(basename "$block" .sh)"
  mkdir -p "$home"
  if (cd "$src" && HOME="$home" PATH="$home/.local/bin:$PATH" bash -e "$block") >"$block.out" 2>&1; then
    echo "ok: $(head -n 1 "$block")"
  else
    echo "FAILED: README block:"; cat "$block"; echo "--- its output:"; tail -n 30 "$block.out"
    status=1
  fi
done
exit $status
