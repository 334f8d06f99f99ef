#!/usr/bin/env bash
# Enter on the list in a real terminal (tmux, 80 x 25):
#  1. show.com, a link to less in a directory on PATH: Enter on an entry
#     opens that file in less, q comes back to the list with the screen as it
#     was and the bar on the same entry; Ctrl-Z in less stops the job (the
#     shell's screen comes back), fg brings less back, q the list;
#  2. no show.com on PATH: Enter shows the not-found screen, keys typed are
#     echoed, Enter brings the list back as it was.
set -u
. "$(dirname "$0")/lib.sh"

VORNAX="${VORNAX_BUILD:-}/finder/vornax"
[ -x "$VORNAX" ] || e2e_skip "no vornax at $VORNAX (set VORNAX_BUILD)"
LESS_PROGRAM=$(command -v less) || e2e_skip "less is not installed"

# The screen's text with the list rows' scroll indicators (column 74 of rows
# 6 to 22) blanked: a browse turn draws them as at its set-up.
list_screen() { e2e_screen | sed -e '6,22s/[↑↓]/ /g' -e 's/ *$//'; }
# The screen rows that hold the bar: the list rows drawn on cyan.
bar_row() { e2e_screen_e | awk 'NR >= 6 && NR <= 22 && /\033\[46m/ { print NR }'; }
# Waits until the bar is on screen row N (and on no other).
wait_bar() {
    local tries=100
    while [ "$(bar_row)" != "$1" ]; do
        [ "$tries" -gt 0 ] || e2e_fail "the bar is not on row $1 ${2:-}"
        sleep 0.05
        tries=$((tries - 1))
    done
}

FILES="$E2E_WORK/files"
BIN="$E2E_WORK/bin"
NOBIN="$E2E_WORK/nobin"
mkdir -p "$FILES" "$BIN" "$NOBIN"
for i in $(seq -w 1 30); do
    echo "this is file $i, opened from the list" >"$FILES/f$i.txt"
done
ln -s "$LESS_PROGRAM" "$BIN/show.com"

e2e_start

# ---- 1. show.com linked to less -------------------------------------------

e2e_run "$FILES" env "PATH=$BIN:/usr/bin:/bin" LESSHISTFILE=- LESS= "$VORNAX" 1
e2e_wait_for "30 items created after" 20
# End: entries 14 to 30, the bar on 30; three rows up: the bar on 27.
e2e_keys End Up Up Up
wait_bar 19
before=$(list_screen)
e2e_row 19 | grep -qF "f27.txt" || e2e_fail "entry 27 is not on row 19"

e2e_keys Enter
e2e_wait_for "this is file 27, opened from the list" 10
e2e_screen | grep -qF "items created after" && e2e_fail "the list is still on the screen under less"
e2e_keys q
e2e_wait_for "30 items created after" 10
wait_bar 19 "after less"
after=$(list_screen)
[ "$after" = "$before" ] || {
    diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") | head -20 >&2
    e2e_fail "the list came back different after less"
}

# The bar is still on entry 27: Enter opens it again.  The viewer is the
# terminal's foreground job while it runs: Ctrl-Z stops it and vornax with
# it, and fg resumes both.
e2e_keys Enter
e2e_wait_for "this is file 27, opened from the list" 10
e2e_keys C-z
e2e_wait_gone "this is file 27, opened from the list" 10
e2e_wait_for "Stopped" 10
e2e_type "fg"
e2e_keys Enter
e2e_wait_for "this is file 27, opened from the list" 10
e2e_keys q
e2e_wait_for "30 items created after" 10
wait_bar 19 "after a stop in less"

e2e_keys Escape
status=$(e2e_wait_exit 10)
[ "$status" = 0 ] || e2e_fail "vornax ended with status $status"
e2e_check_restored

# ---- 2. no show.com on PATH -----------------------------------------------

e2e_keys C-l
e2e_run "$FILES" env "PATH=$NOBIN" "$VORNAX" 1
e2e_wait_for "30 items created after" 20
e2e_keys Down Down
wait_bar 8
before=$(list_screen)

e2e_keys Enter
e2e_wait_for "Could not locate show.com along path" 10
[ "$(e2e_row 5)" = "Hit enter to continue." ] || e2e_fail "no \"Hit enter to continue.\" on row 5"
e2e_type "xyz"
e2e_wait_for "xyz" 5
[ "$(e2e_row 6)" = "xyz" ] || e2e_fail "the keys typed are not echoed on row 6"
e2e_keys Enter
e2e_wait_for "30 items created after" 10
wait_bar 8 "after the not-found screen"
after=$(list_screen)
[ "$after" = "$before" ] || {
    diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") | head -20 >&2
    e2e_fail "the list came back different after the not-found screen"
}

e2e_keys Escape
status=$(e2e_wait_exit 10)
[ "$status" = 0 ] || e2e_fail "vornax ended with status $status"
e2e_check_restored

echo "test_viewer: 2 passed, 0 failed"
