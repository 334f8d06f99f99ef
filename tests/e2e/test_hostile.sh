#!/usr/bin/env bash
# Both programs in surroundings a user may give them (tmux, 80 x 25):
#  1. standard error closed (`vornax 7 2>&-`, `tintex 2>&-`): the screen
#     shows, Esc ends the program with status 0 and the terminal as it was;
#  2. the terminal closes under them while SIGHUP is ignored (`nohup vornax
#     7`, tintex after `trap '' HUP`): each ends as on a hang-up, and tintex
#     leaves vornax as it was.
set -u
. "$(dirname "$0")/lib.sh"

VORNAX="${VORNAX_BUILD:-}/finder/vornax"
TINTEX="${VORNAX_BUILD:-}/colorcfg/tintex"
[ -x "$VORNAX" ] || e2e_skip "no vornax at $VORNAX (set VORNAX_BUILD)"
[ -x "$TINTEX" ] || e2e_skip "no tintex at $TINTEX (set VORNAX_BUILD)"

DIR="$E2E_WORK/files"
mkdir -p "$DIR"
touch "$DIR/first.txt"
cp "$VORNAX" "$DIR/vornax"
before=$(cksum <"$DIR/vornax")

# Each program, how its screen shows that it has started.
PROGRAMS=("$VORNAX 7|ESC=Exit" "$TINTEX|Main Screen Color Selection")

# Waits until process $1 has ended.
wait_gone() {
    local tries=$((E2E_TIMEOUT * 20))
    while kill -0 "$1" 2>/dev/null; do
        [ "$tries" -gt 0 ] || e2e_fail "$2 still runs ${E2E_TIMEOUT}s after its terminal closed"
        sleep 0.05
        tries=$((tries - 1))
    done
}

# ---- 1. standard error closed -----------------------------------------------

e2e_start
for entry in "${PROGRAMS[@]}"; do
    command=${entry%%|*}
    shows=${entry#*|}
    # shellcheck disable=SC2086 # the command's words
    e2e_run "$DIR" bash -c 'exec "$@" 2>&-' closed-stderr $command
    e2e_wait_for "$shows"
    e2e_keys Escape
    status=$(e2e_wait_exit)
    [ "$status" = 0 ] || e2e_fail "$command with standard error closed: Esc gave status $status, not 0"
    e2e_check_restored
done
e2e_tmux kill-server
E2E_STARTED=0

# ---- 2. the terminal closes while SIGHUP is ignored ---------------------------

for entry in "${PROGRAMS[@]}"; do
    command=${entry%%|*}
    shows=${entry#*|}
    e2e_start
    # shellcheck disable=SC2086
    e2e_run "$DIR" bash -c 'trap "" HUP; exec "$@" 2>/dev/null' ignoring-hup $command
    e2e_wait_for "$shows"
    pid=$(e2e_pid)
    [ -n "$pid" ] || e2e_fail "no process for $command"
    grep -q '^SigIgn:.*[13579bdf]$' "/proc/$pid/status" || e2e_fail "$command does not ignore SIGHUP"
    e2e_tmux kill-server
    E2E_STARTED=0
    wait_gone "$pid" "$command"
done
# nohup itself, as a user would type it.
e2e_start
e2e_run "$DIR" nohup "$VORNAX" 7
e2e_wait_for "ESC=Exit"
pid=$(e2e_pid)
e2e_tmux kill-server
E2E_STARTED=0
wait_gone "$pid" "nohup vornax 7"

[ "$(cksum <"$DIR/vornax")" = "$before" ] || e2e_fail "tintex changed vornax"
echo "hostile: standard error closed, the terminal gone with SIGHUP ignored"
