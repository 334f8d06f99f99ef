#!/usr/bin/env bash
# vornax under valgrind's memcheck in a real terminal (tmux, 80 x 25): over a
# small tree it walks, shows the list, sorts it both ways, writes the dump
# file, shows both help pages and ends on Esc, and memcheck reports no error
# (no invalid read or write, no use of an unset value, no lost block).
# memcheck cannot run a sanitized program: the test takes the plain vornax
# that the test build makes beside the sanitized one (plain/vornax-memcheck), or the
# build's own vornax when that one is not sanitized.
set -u
. "$(dirname "$0")/lib.sh"

command -v valgrind >/dev/null 2>&1 || e2e_skip "valgrind is not installed"

VORNAX=$(e2e_plain_vornax) || exit 77

TREE="$E2E_WORK/tree"
mkdir -p "$TREE/sub"
for i in 1 2 3 4 5 6; do : >"$TREE/file$i.txt"; done
: >"$TREE/sub/inner.dat"
: >"$TREE/caf$(printf '\303\251').txt"
touch -d '2001-01-02 09:05' "$TREE/file6.txt"

LOG="$E2E_WORK/memcheck.log"
e2e_start
e2e_run "$TREE" valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite --show-leak-kinds=definite --track-origins=yes \
    --log-file="$LOG" "$VORNAX" 9999

e2e_wait_for "items created after" 60
e2e_keys F4
sleep 0.5
e2e_keys F3
sleep 0.5
e2e_keys F2
tries=200
while [ ! -s "$TREE/VORNAX.DAT" ]; do
    [ "$tries" -gt 0 ] || e2e_fail "F2 wrote no VORNAX.DAT"
    sleep 0.05
    tries=$((tries - 1))
done
e2e_keys F1
e2e_wait_for "Usage for VORNAX :" 20
e2e_keys Space
e2e_wait_for "Help for Vornax (Continued)" 20
e2e_keys F1
e2e_wait_gone "Help for Vornax" 20
e2e_keys Escape
status=$(e2e_wait_exit 60)

if [ "$status" != 0 ]; then
    echo "---- memcheck ----" >&2
    cat "$LOG" >&2
    e2e_fail "vornax under memcheck ended with status $status (99: memcheck found errors)"
fi
grep -q "ERROR SUMMARY: 0 errors" "$LOG" || { cat "$LOG" >&2; e2e_fail "memcheck reported errors"; }
grep -E "ERROR SUMMARY|definitely lost|in use at exit" "$LOG" | sed "s/^==[0-9]*== /memcheck: /"
e2e_check_restored

echo "test_valgrind: 1 passed, 0 failed"
