#!/usr/bin/env bash
# vornax's walk in a real terminal (tmux, 80 x 25):
#  1. `vornax 7 a` on a drive of its own (a small tmpfs in a private mount
#     namespace, so that the whole-drive walk is known) holding 601 files of
#     today: the notice names the directory on row 4, the overflow message
#     waits for a key inside the notice, the list follows, Esc ends it, and
#     the shell's screen and terminal come back exactly as they were.
#  2. `cd /; vornax 9999 a`: a real walk of the whole root drive runs to its
#     end without an error, and Esc ends it.
set -u
. "$(dirname "$0")/lib.sh"

VORNAX="${VORNAX_BUILD:-}/finder/vornax"
[ -x "$VORNAX" ] || e2e_skip "no vornax at $VORNAX (set VORNAX_BUILD)"

export LC_ALL=C.UTF-8  # substrings of screen rows count characters, not bytes

# The notice's text area (columns 19-61, rows 7-22) as one text: a message
# that wraps over its rows reads as one line.
text_area() {
    local line n=0 out=
    while IFS= read -r line; do
        n=$((n + 1))
        if [ "$n" -ge 7 ] && [ "$n" -le 22 ]; then
            line="${line:18:43}"
            while [ "${#line}" -lt 43 ]; do line+=" "; done
            out+="$line"
        fi
    done < <(e2e_screen)
    printf '%s\n' "$out"
}

# The screen's text without its trailing empty rows.
trimmed_screen() { e2e_screen | awk 'NF { last = NR } { line[NR] = $0 } END { for (i = 1; i <= last; i++) print line[i] }'; }

e2e_start

# ---- 1. `vornax 7 a` on a drive of its own --------------------------------

DRIVE="$E2E_WORK/drive"
mkdir -p "$DRIVE"
if unshare -m --propagation private true 2>/dev/null; then
    e2e_run "$DRIVE" unshare -m --propagation private sh -c \
        'mount -t tmpfs -o size=8m vornax-e2e . && cd "$1" && mkdir sub && touch sub/f000 sub/f0$(seq -s " sub/f0" 1 99) sub/f$(seq -s " sub/f" 100 600) && exec "$2" 7 a' \
        sh "$DRIVE" "$VORNAX"
    # The drive's root is read first, then sub, which row 4 shows last.
    shown="$DRIVE/sub"
else
    # Without a private namespace the tree shares a drive with other files;
    # the directory alone is walked then.
    echo "note: no private mount namespace here; running vornax 7 in the tree" >&2
    mkdir -p "$DRIVE/sub"
    (cd "$DRIVE/sub" && touch f{000..600})
    e2e_run "$DRIVE/sub" "$VORNAX" 7
    shown="$DRIVE/sub"
fi

e2e_wait_for "Too many files - some will be dropped...!" 20
e2e_row 4 | grep -qF "===> $shown <===" || e2e_fail "row 4 does not name $shown"
[ "$(e2e_row 3 | cut -c34-45)" = " VORNAX 1.1 " ] || e2e_fail "no title on row 3"
e2e_row 10 | grep -qF '$$$ ANY AMOUNT $$$' || e2e_fail "no amount line on row 10"
e2e_row 17 | grep -qF 'Scanning' || e2e_fail "no scanning message on row 17"
# The message goes on behind the progress marks of row 19.
e2e_row 19 | grep -qF $'\u2666Too many files' || e2e_fail "the message does not follow the marks on row 19"
sleep 0.5
e2e_screen | grep -qF 'Too many files' || e2e_fail "the message did not wait for a key"
e2e_keys Space

e2e_wait_for "by Vornax Works" 10
e2e_wait_gone "Too many files" 5
e2e_keys Escape
status=$(e2e_wait_exit 10)
[ "$status" = 0 ] || e2e_fail "vornax 7 a ended with status $status"
# Nothing is left on the shell's screen: the command line and the prompt.
[ "$(trimmed_screen | wc -l)" = 2 ] || e2e_fail "the program left text on the shell's screen"
[ "$(e2e_row 2)" = '$' ] || [ "$(e2e_row 2)" = '$ ' ] || e2e_fail "no prompt under the command line"
e2e_check_restored

# ---- 2. a whole-drive walk from / -----------------------------------------

MESSAGE=$'\u2666Too many files - some will be dropped...!'
e2e_keys C-l
e2e_run / "$VORNAX" 9999 a
deadline=$((SECONDS + 240))
while :; do
    [ $SECONDS -lt $deadline ] || e2e_fail "the whole-drive walk did not reach the list in 240 s"
    [ -f "$E2E_WORK/status" ] && e2e_fail "vornax ended by itself with status $(cat "$E2E_WORK/status")"
    s="$(e2e_screen)"
    if printf '%s\n' "$s" | sed -n 2p | grep -qF 'by Vornax Works'; then
        break
    fi
    if text_area | grep -qF "$MESSAGE"; then
        e2e_keys Space
        tries=100
        while text_area | grep -qF "$MESSAGE"; do
            [ "$tries" -gt 0 ] || e2e_fail "the overflow message stayed after a key"
            sleep 0.05
            tries=$((tries - 1))
        done
    fi
    sleep 0.2
done
e2e_keys Escape
status=$(e2e_wait_exit 10)
[ "$status" = 0 ] || e2e_fail "vornax 9999 a ended with status $status"
e2e_screen | grep -q 'Runtime error' && e2e_fail "a run-time error"
e2e_check_restored

echo "test_walk: 2 passed, 0 failed"
