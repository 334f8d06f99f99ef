#!/usr/bin/env bash
# tintex in a real terminal (tmux, 80 x 25), against a copy of the vornax
# built beside it in a folder of its own:
#  1. five choices (main 10 on 5, help 15 on 2, help line 6, user supported
#     12, amount 9): exit status 0, a cleared screen, the block's fourteen
#     digits and nothing else changed in the file, its mode kept;
#  2. that vornax then paints in them: main text light green on magenta, the
#     reverse lines magenta on brown, the help page white on green;
#  3. no vornax in the folder: "IoError 2 trying to open vornax" stays on the
#     normal screen and the exit status is 1;
#  4. "vornax" a symbolic link to bin/vornax (as root: owned by nobody, mode
#     4755) while that vornax runs in a second window: the file is patched,
#     the link, owner and mode stay, the running vornax goes on; then with a
#     second name (hard link) and not running: both names get the new digits.
# Exits 77 (skipped) when tmux or the built programs are missing.
set -u

HERE="$(cd "$(dirname "$0")" && pwd)"
[ -f "$HERE/lib.sh" ] || { echo "SKIP: tests/e2e/lib.sh is missing" >&2; exit 77; }
. "$HERE/lib.sh"

VORNAX="${VORNAX_BUILD:-}/finder/vornax"
TINTEX="${VORNAX_BUILD:-}/colorcfg/tintex"
HEADER="${VORNAX_BUILD:-}/generated/color_block_offset.h"
[ -x "$VORNAX" ] || e2e_skip "no vornax at $VORNAX (set VORNAX_BUILD)"
[ -x "$TINTEX" ] || e2e_skip "no tintex at $TINTEX (set VORNAX_BUILD)"
[ -f "$HEADER" ] || e2e_skip "no $HEADER"
# The header is rewritten only when the block moves, and tintex is relinked
# after it: an older tintex was built for an earlier vornax.
[ "$HEADER" -nt "$TINTEX" ] && e2e_fail "tintex was built for an earlier vornax: build tintex"

OFFSET=$(sed -n 's/.*VORNAX_BLOCK_OFFSET = \([0-9]*\);.*/\1/p' "$HEADER")
[ -n "$OFFSET" ] || e2e_fail "no block offset in $HEADER"

DIR="$E2E_WORK/run"
mkdir -p "$DIR"
cp "$VORNAX" "$DIR/vornax"
chmod 0751 "$DIR/vornax"
cp "$DIR/vornax" "$E2E_WORK/original"

# Presses KEY N times, one key at a time.
press() {
    local key=$1 n=$2 i
    for ((i = 0; i < n; i++)); do e2e_keys "$key"; done
}

e2e_start

# ---- 1. five choices ------------------------------------------------------

e2e_run "$DIR" "$TINTEX"
e2e_wait_for "Main Screen Color Selection"
e2e_wait_for "Black on Black"
press Right 10
press Down 5
e2e_wait_for "LightGreen on Magenta"

# The preview and the help come and go on the way.
e2e_keys F2
e2e_wait_for "Hit ENTER to continue..."
e2e_keys Enter
e2e_wait_gone "Hit ENTER to continue..."
e2e_keys F1
e2e_wait_for "Hit any key to continue"
e2e_keys Right
e2e_wait_gone "Hit any key to continue"
e2e_wait_for "LightGreen on Magenta"
e2e_keys Enter

e2e_wait_for "Help Screen Color Selection"
press Right 15
press Down 2
e2e_wait_for "White on Green"
e2e_keys Enter

e2e_wait_for "Help Line Color Selection"
press Right 3   # pinned: the foreground stays the main background
press Down 6
e2e_wait_for "Magenta on Brown"
e2e_keys Enter

e2e_wait_for "User Supported Software Color Selection"
press Down 2    # pinned: the background stays the main background
press Right 12
e2e_wait_for "LightRed on Magenta"
e2e_keys Enter

e2e_wait_for "Any Amount \$\$\$\$\$ Color Selection"
press Right 9
e2e_wait_for "LightBlue on Magenta"
e2e_keys Enter

status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "tintex ended with status $status after five choices"
e2e_check_restored
e2e_screen | grep -q "Vornax 1.1 Color" && e2e_fail "tintex left its screen behind"

block=$(dd if="$DIR/vornax" bs=1 skip="$OFFSET" count=25 2>/dev/null | od -An -c | tr -d ' \n')
[ "$block" = '030MARKA10060515021209MARKB' ] || e2e_fail "the block reads '$block'"
[ "$(stat -c %s "$DIR/vornax")" = "$(stat -c %s "$E2E_WORK/original")" ] || e2e_fail "the length changed"
[ "$(stat -c %a "$DIR/vornax")" = 751 ] || e2e_fail "the mode is $(stat -c %a "$DIR/vornax")"
# cmp counts from 1: the digits are bytes OFFSET+7 to OFFSET+20.
cmp -l "$E2E_WORK/original" "$DIR/vornax" | while read -r at _ _; do
    [ "$at" -ge $((OFFSET + 7)) ] && [ "$at" -le $((OFFSET + 20)) ] ||
        { echo "byte $at changed"; exit 1; }
done || e2e_fail "bytes outside the digits changed"
[ "$(ls -A "$DIR")" = vornax ] || e2e_fail "stray files: $(ls -A "$DIR")"

# ---- 2. vornax paints in them ---------------------------------------------

ESC=$'\e'
# Row N of the coloured screen shows both SGR codes.
row_has_colours() {
    local row
    row=$(e2e_screen_e | sed -n "${1}p")
    case "$row" in *"$ESC[$2m"*"$ESC[$3m"* | *"$ESC[$3m"*"$ESC[$2m"* | *"$ESC[$2;$3m"*) return 0 ;; esac
    return 1
}

e2e_keys C-l
e2e_run "$DIR" ./vornax 7
e2e_wait_for "items created after"
row_has_colours 1 92 45 || e2e_fail "the title row is not light green on magenta"
row_has_colours 25 35 43 || e2e_fail "the message line is not magenta on brown"
e2e_keys F1
e2e_wait_for "Usage for VORNAX"
row_has_colours 6 97 42 || e2e_fail "the help page is not white on green"
# Through the help pages back to the list, then out.
for _ in 1 2 3; do
    e2e_screen | grep -qF "Hit any key to continue" || break
    e2e_keys Escape
    sleep 0.3
done
e2e_wait_gone "Hit any key to continue"
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "vornax ended with status $status"
e2e_check_restored

# ---- 3. no vornax -----------------------------------------------------------

EMPTY="$E2E_WORK/empty"
mkdir -p "$EMPTY"
e2e_keys C-l
e2e_run "$EMPTY" "$TINTEX"
e2e_wait_for "Main Screen Color Selection"
for _ in 1 2 3 4 5; do e2e_keys Enter; done
status=$(e2e_wait_exit)
[ "$status" = 1 ] || e2e_fail "tintex without vornax ended with status $status"
e2e_wait_for "IoError 2 trying to open vornax"
e2e_check_restored
[ "$(ls -A "$EMPTY")" = "" ] || e2e_fail "files were made: $(ls -A "$EMPTY")"

# ---- 4. a link, an owner, a running vornax, hard links -----------------------

LINKED="$E2E_WORK/linked"
mkdir -p "$LINKED/bin"
cp "$E2E_WORK/original" "$LINKED/bin/vornax"
ln -s bin/vornax "$LINKED/vornax"
mode=755
if [ "$(id -u)" = 0 ]; then
    chown nobody:nogroup "$LINKED/bin/vornax"
    mode=4755
    chmod 711 "$E2E_WORK"  # the set-user-ID vornax runs as nobody, in $LINKED
fi
chmod "$mode" "$LINKED/bin/vornax"
owner=$(stat -c %U:%G "$LINKED/bin/vornax")
digits_of() { dd if="$1" bs=1 skip=$((OFFSET + 6)) count=14 2>/dev/null; }

e2e_tmux new-window -d -t e2e: -n running "cd '$LINKED' && exec ./bin/vornax 7"
for _ in $(seq 100); do
    e2e_tmux capture-pane -p -t e2e:running 2>/dev/null | grep -qF "items created after" && break
    sleep 0.1
done
e2e_tmux capture-pane -p -t e2e:running | grep -qF "items created after" || e2e_fail "vornax did not start in the second window"

e2e_keys C-l
e2e_run "$LINKED" "$TINTEX"
e2e_wait_for "Main Screen Color Selection"
press Right 2
for _ in 1 2 3 4 5; do e2e_keys Enter; done
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "tintex on a running vornax through a link ended with status $status"
[ -L "$LINKED/vornax" ] && [ "$(readlink "$LINKED/vornax")" = bin/vornax ] || e2e_fail "the link was replaced"
[ "$(digits_of "$LINKED/bin/vornax")" = 02000000000000 ] || e2e_fail "the digits read '$(digits_of "$LINKED/bin/vornax")'"
[ "$(stat -c %a "$LINKED/bin/vornax")" = "$mode" ] || e2e_fail "the mode is $(stat -c %a "$LINKED/bin/vornax")"
[ "$(stat -c %U:%G "$LINKED/bin/vornax")" = "$owner" ] || e2e_fail "the owner is $(stat -c %U:%G "$LINKED/bin/vornax")"
[ "$(ls -A "$LINKED" "$LINKED/bin" | tr '\n' ' ')" = "$LINKED: bin vornax  $LINKED/bin: vornax " ] ||
    e2e_fail "stray files: $(ls -A "$LINKED" "$LINKED/bin")"
e2e_tmux capture-pane -p -t e2e:running | grep -qF "items created after" || e2e_fail "the running vornax was disturbed"
e2e_tmux send-keys -t e2e:running Escape

ln "$LINKED/bin/vornax" "$LINKED/bin/vx"
e2e_keys C-l
e2e_run "$LINKED" "$TINTEX"
e2e_wait_for "Main Screen Color Selection"
press Right 3
for _ in 1 2 3 4 5; do e2e_keys Enter; done
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "tintex on a hard-linked vornax ended with status $status"
for name in bin/vornax bin/vx; do
    [ "$(digits_of "$LINKED/$name")" = 03000000000000 ] || e2e_fail "$name reads '$(digits_of "$LINKED/$name")'"
done
[ "$(stat -c %h "$LINKED/bin/vornax")" = 2 ] || e2e_fail "the names were split"

echo "tintex: 4 passed, 0 failed"
