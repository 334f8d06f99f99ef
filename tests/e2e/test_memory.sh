#!/usr/bin/env bash
# Out of memory in a real terminal (tmux, 80 x 25), under `ulimit -v`: vornax
# walks a directory whose entries need more memory than the limit leaves it
# (30,000 names of 200 characters; the limit is what a run over a small
# directory took, plus 3.5 MB).  It cannot go on: the terminal is given back,
# "Runtime error 203" stays on the normal screen below the program's last
# screen, and the exit status is 203.
# The sanitizers reserve more address space than any such limit: the test
# takes the plain vornax that the test build makes (plain/vornax-memcheck),
# or the build's own vornax when that one is not sanitized.
set -u
. "$(dirname "$0")/lib.sh"

VORNAX=$(e2e_plain_vornax) || exit 77

SMALL=$E2E_WORK/small
BIG=$E2E_WORK/big
mkdir -p "$SMALL" "$BIG"
: >"$SMALL/one.txt"
(cd "$BIG" && seq -f "%0200g" 1 30000 | xargs touch) || e2e_fail "could not make the large directory"

e2e_start

# What a run takes: the peak of its address space over a small directory.
e2e_run "$SMALL" env VORNAX_READAHEAD=1 "$VORNAX" 1
e2e_wait_for "ESC=Exit"
pid=$(e2e_pid)
peak=$(sed -n 's/^VmPeak:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status" 2>/dev/null)
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "the run over a small directory ended with status $status"
[ -n "$peak" ] || e2e_skip "no VmPeak in /proc/$pid/status"

limit=$((peak + 3500))
e2e_keys C-l
e2e_run "$BIG" bash -c 'ulimit -v "$1" && exec env VORNAX_READAHEAD=1 "$2" 1' - "$limit" "$VORNAX"
status=$(e2e_wait_exit 30)
[ "$status" = 203 ] || e2e_fail "out of memory (ulimit -v $limit): exit status $status, not 203"
e2e_check_restored
e2e_screen | grep -qx "Runtime error 203" || e2e_fail "no \"Runtime error 203\" on the normal screen"
e2e_screen | grep -q "standby" || e2e_fail "the program's last screen (the notice) is not echoed"
echo "out of memory: Runtime error 203 on the normal screen, status 203 (limit $limit kB)"
