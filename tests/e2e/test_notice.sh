#!/usr/bin/env bash
# The start-up notice reaches the terminal (tmux, 80 x 25): every byte sent
# to the pane is recorded (pipe-pane) while `vornax 7` walks a folder of three
# files, and the recording holds the notice's lines, the user-supported-
# software background, the contact lines and the scanning message, though the
# walk is over long before the screen's next regular send.
set -u
. "$(dirname "$0")/lib.sh"

VORNAX="${VORNAX_BUILD:-}/finder/vornax"
[ -x "$VORNAX" ] || e2e_skip "no vornax at $VORNAX (set VORNAX_BUILD)"

DIR="$E2E_WORK/files"
mkdir -p "$DIR"
touch "$DIR/a.txt" "$DIR/b.txt" "$DIR/c.txt"
SENT="$E2E_WORK/sent"

e2e_start
e2e_tmux pipe-pane -o -t e2e "cat >>'$SENT'"
e2e_run "$DIR" "$VORNAX" 7
e2e_wait_for "ESC=Exit"
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "Esc: exit status $status, not 0"
e2e_tmux pipe-pane -t e2e

for text in "This program is user-supported software." "please send a contribution of" \
    'ANY AMOUNT' "new versions coming. Thank you!" "12 Quarry Lane" "Eastbrook 40712" \
    "User Supported Software ! User" "Scanning this directory for files created" \
    "within the last 7 days ...standby..."; do
    grep -qaF -- "$text" "$SENT" || e2e_fail "the terminal was never sent \"$text\""
done
echo "notice: every line of it was sent to the terminal"
