#!/usr/bin/env bash
# The terminal around vornax (tmux, 80 x 25):
#  1. a colour terminal shows the list in colour on the alternate screen;
#     Ctrl-Z gives the shell its screen back and fg brings the list back
#     whole; a terminal too small for 80 x 25 shows a request to enlarge it
#     and the list comes back whole once it is large enough; Ctrl-C ends the
#     program with status 130 and the shell's terminal as it was;
#  2. a terminal without colours gets the monochrome display: no colours,
#     the bar in reverse video; Esc ends it with status 0;
#  3. SIGTERM from outside ends it with status 143, terminal restored; so
#     does a crash (SIGSEGV, SIGABRT), with a failing status;
#  4. without a terminal, one line on standard error and status 1.
set -u
. "$(dirname "$0")/lib.sh"

VORNAX="${VORNAX_BUILD:-}/finder/vornax"
[ -x "$VORNAX" ] || e2e_skip "no vornax at $VORNAX (set VORNAX_BUILD)"

DIR="$E2E_WORK/files"
mkdir -p "$DIR"
touch "$DIR/first.txt" "$DIR/second.txt"

# ---- 1. colour terminal, Ctrl-Z, resize, Ctrl-C ----------------------------

e2e_start xterm-256color
e2e_run_faketime "$DIR" "$VORNAX" 5
e2e_wait_for "ESC=Exit"
[ "$(e2e_flag alternate_on)" = 1 ] || e2e_fail "the list is not on the alternate screen"
e2e_screen_e | grep -q $'\e\\[44m' || e2e_fail "no blue background on a colour terminal"
e2e_screen | grep -q "first.txt" || e2e_fail "the list does not show first.txt"

# (The shell may report the stop before vornax has left its screen: the
# script around it stops at once.  So the test waits for the screen to
# change, not for the report.)
e2e_keys C-z
e2e_wait_flag alternate_on 0
e2e_wait_flag cursor_flag 1
sleep 0.2
e2e_type "fg"
e2e_keys Enter
e2e_wait_for "ESC=Exit"
e2e_screen | grep -q "first.txt" || e2e_fail "after fg the list is not whole"
[ "$(e2e_flag alternate_on)" = 1 ] || e2e_fail "after fg the list is not on the alternate screen"

e2e_tmux resize-window -t e2e -x 70 -y 20
e2e_wait_for "Please enlarge the terminal to 80 x 25."
e2e_screen | grep -q "first.txt" && e2e_fail "a list cut to the small terminal shows"
e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait_for "ESC=Exit"
e2e_screen | grep -q "first.txt" || e2e_fail "after the resize the list is not whole"
e2e_screen | grep -q "Please enlarge" && e2e_fail "the request to enlarge stays"

e2e_keys C-c
status=$(e2e_wait_exit)
[ "$status" = 130 ] || e2e_fail "Ctrl-C: exit status $status, not 130"
e2e_check_restored
e2e_tmux kill-server
E2E_STARTED=0

# ---- 2. monochrome --------------------------------------------------------

e2e_start xterm-mono
e2e_run_faketime "$DIR" "$VORNAX" 5
e2e_wait_for "ESC=Exit"
screen=$(e2e_screen_e)
grep -q $'\e\\[\\(3[0-7]\\|4[0-7]\\|9[0-7]\\|38;\\|48;\\)' <<<"$screen" &&
    e2e_fail "colours on a terminal without colours"
grep "first.txt" <<<"$screen" | grep -q $'\e\\[7m' || e2e_fail "the bar is not in reverse video"
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "Esc: exit status $status, not 0"
e2e_check_restored

# ---- 3. SIGTERM -------------------------------------------------------------

e2e_run "$DIR" "$VORNAX" 5
e2e_wait_for "ESC=Exit"
pid=$(e2e_pid)
[ -n "$pid" ] || e2e_fail "no process for vornax"
kill -TERM "$pid"
status=$(e2e_wait_exit)
[ "$status" = 143 ] || e2e_fail "SIGTERM: exit status $status, not 143"
e2e_check_restored

for crash in SEGV ABRT; do
    e2e_run "$DIR" "$VORNAX" 5
    e2e_wait_for "ESC=Exit"
    pid=$(e2e_pid)
    [ -n "$pid" ] || e2e_fail "no process for vornax"
    kill -"$crash" "$pid"
    status=$(e2e_wait_exit)
    [ "$status" != 0 ] || e2e_fail "SIG$crash: exit status 0"
    e2e_check_restored
done

# ---- 4. no terminal -------------------------------------------------------

command -v setsid >/dev/null 2>&1 || e2e_skip "setsid is not installed"
setsid -w "$VORNAX" 5 </dev/null >"$E2E_WORK/out" 2>"$E2E_WORK/err"
status=$?
[ "$status" = 1 ] || e2e_fail "without a terminal: exit status $status, not 1"
[ "$(cat "$E2E_WORK/err")" = "vornax: no terminal" ] ||
    e2e_fail "without a terminal it said '$(cat "$E2E_WORK/err")'"
if [ -s "$E2E_WORK/out" ]; then e2e_fail "without a terminal it wrote on standard output"; fi
exit 0

