#!/usr/bin/env bash
# The end-to-end helpers leave nothing behind: once a test that started a
# tmux session has ended, neither its work folder nor its tmux socket is
# left, in its own socket folder or in the shared default one, nor what
# libfaketime kept in /dev/shm for a program with the date fixed that a
# signal ended.  And the fixed date holds where a run ended by a signal left
# libfaketime's semaphore and shared memory for the process id the next run
# gets.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"

out=$E2E_WORK/inner
bash -c '. "$1/lib.sh"; e2e_start; echo "$E2E_SOCKET $E2E_WORK"' - "$HERE" >"$out" ||
    e2e_fail "a session would not start"
read -r socket work <"$out"
[ -n "$socket" ] && [ -n "$work" ] || e2e_fail "the inner test said '$(cat "$out")'"
[ -e "$work" ] && e2e_fail "the work folder $work was left"
shared=${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)
[ -e "$shared/$socket" ] && e2e_fail "the socket $socket was left in $shared"
tmux -L "$socket" has-session 2>/dev/null && e2e_fail "the server $socket still runs"
echo "helpers: no work folder, no socket left"

"$E2E_FAKETIME_SH" --check || e2e_skip "libfaketime is not installed"
# The inner shell plants the leftovers under its own process id, which the
# date it then becomes (exec, twice) keeps.
shown=$(bash -c 'for f in /dev/shm/sem.faketime_sem_$$ /dev/shm/faketime_shm_$$; do
                     [ -e "$f" ] || { : >"$f"; echo "$f" >>"$2"; }
                 done
                 exec env TZ=UTC "$1" "2026-12-22 12:00:00" date "+%F %T"' - "$E2E_FAKETIME_SH" "$E2E_WORK/planted" 2>&1)
[ -f "$E2E_WORK/planted" ] && xargs rm -f <"$E2E_WORK/planted"
[ "$shown" = "2026-12-22 12:00:00" ] || e2e_fail "with leftovers in /dev/shm the fixed date gave '$shown'"
echo "faketime: the fixed date holds over leftovers in /dev/shm"

# A program with the date fixed, ended by Ctrl-C, leaves libfaketime's two
# files in /dev/shm for its process id: they are gone once the test ends.
bash -c '. "$1/lib.sh"
         e2e_start
         e2e_run_faketime "$E2E_WORK" sleep 60
         for _ in $(seq 200); do
             [ -s "$E2E_WORK/faketime.pids" ] && [ -n "$(e2e_pid)" ] && break
             sleep 0.05
         done
         e2e_keys C-c
         status=$(e2e_wait_exit)
         files=$(e2e_faketime_leftovers | tr "\n" " ")
         echo "$status $files"' - "$HERE" >"$out" 2>&1 || e2e_fail "the inner test said '$(cat "$out")'"
read -r status files <"$out"
[ "$status" = 130 ] || e2e_fail "the inner test said '$(cat "$out")'"
[ -n "$files" ] || e2e_fail "no process id was noted"
for f in $files; do
    [ -e "$f" ] && e2e_fail "$f was left"
done
echo "faketime: nothing left in /dev/shm after a run ended by a signal"
