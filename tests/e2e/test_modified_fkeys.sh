#!/usr/bin/env bash
# F1-F10 with Ctrl or Alt in a real terminal (tmux, 80 x 25), as tmux sends
# them:
#  1. on vornax's browse screen Ctrl-F1 and Alt-F10 are keys without a
#     character code: each ends the list as Esc does (status 0, terminal
#     restored); F10 alone does nothing there;
#  2. in tintex they are keys outside its table: after Right, Ctrl-F5 and
#     Alt-F1 move the box right again.
set -u
. "$(dirname "$0")/lib.sh"

VORNAX=${VORNAX_BUILD:?}/finder/vornax
TINTEX=$VORNAX_BUILD/colorcfg/tintex
[ -x "$VORNAX" ] || e2e_skip "no vornax in $VORNAX_BUILD"

DIR=$E2E_WORK/tree
mkdir -p "$DIR"
echo one >"$DIR/one.txt"

e2e_start

# ---- 1. the browse screen ---------------------------------------------------
for key in C-F1 M-F10; do
    e2e_run "$DIR" "$VORNAX" 5
    e2e_wait_for "ESC=Exit"
    e2e_keys F10   # a key the list passes over: the program stays
    sleep 0.3
    e2e_screen | grep -qF "ESC=Exit" || e2e_fail "F10 ended the list"
    e2e_keys "$key"
    status=$(e2e_wait_exit)
    [ "$status" = 0 ] || e2e_fail "$key: exit status $status, not 0"
    e2e_check_restored
done

# ---- 2. tintex ----------------------------------------------------------------
if [ -x "$TINTEX" ]; then
    cp "$VORNAX" "$DIR/vornax"
    e2e_run "$DIR" "$TINTEX"
    e2e_wait_for "Black on Black"
    e2e_keys Right
    e2e_wait_for "Blue on Black"
    e2e_keys C-F5
    e2e_wait_for "Green on Black"
    e2e_keys M-F1
    e2e_wait_for "Cyan on Black"
    e2e_keys Escape
    status=$(e2e_wait_exit)
    [ "$status" = 0 ] || e2e_fail "tintex: exit status $status after Esc"
    e2e_check_restored
fi
echo "modified function keys: the list ends on them, tintex repeats its last key"
