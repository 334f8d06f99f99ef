#!/usr/bin/env bash
# Signals in every phase leave the terminal as it was (tmux, 80 x 25):
#  1. Ctrl-C during a whole-drive walk: status 130;
#  2. SIGHUP while the help pages are up: status 129;
#  3. SIGTERM while the viewer runs: the viewer gets it too and has ended
#     (its own clean-up done) when vornax ends with status 143, the terminal
#     given back in its normal modes; SIGHUP while a viewer runs that ignores
#     both: status 129 and the viewer is gone (killed after the wait);
#     SIGTERM or SIGHUP while a viewer runs that left a program of its own
#     running in the background: that one is gone too (the viewer's process
#     group is ended);
#  4. SIGTERM to tintex during a selection: status 143, vornax unchanged.
set -u
. "$(dirname "$0")/lib.sh"

VORNAX=${VORNAX_BUILD:?}/finder/vornax
TINTEX=$VORNAX_BUILD/colorcfg/tintex
[ -x "$VORNAX" ] || e2e_skip "no vornax in $VORNAX_BUILD"

DIR=$E2E_WORK/tree
mkdir -p "$DIR/sub" "$E2E_WORK/bin"
for f in one two three; do echo "$f" >"$DIR/$f.txt"; done
# The viewers: one that cleans up on SIGTERM, one that ignores SIGTERM and
# SIGHUP.  Each runs under a name of this test run's own.
VIEWER=vornax-test-viewer-$$
mkdir -p "$E2E_WORK/deaf"
cat >"$E2E_WORK/bin/show.com" <<EOF2
#!/bin/bash
trap 'kill \$!; echo cleaned >"$E2E_WORK/viewer-cleaned"; exit 0' TERM
exec -a $VIEWER-sleep sleep 30 &
wait \$!
EOF2
cat >"$E2E_WORK/deaf/show.com" <<EOF2
#!/bin/bash
trap '' TERM HUP
exec -a $VIEWER-deaf sleep 30
EOF2
mkdir -p "$E2E_WORK/parent"
cat >"$E2E_WORK/parent/show.com" <<EOF2
#!/bin/bash
exec -a $VIEWER-orphan sleep 30 &
exec -a $VIEWER-parent sleep 30
EOF2
chmod +x "$E2E_WORK/bin/show.com" "$E2E_WORK/deaf/show.com" "$E2E_WORK/parent/show.com"
trap 'pkill -f "$VIEWER" 2>/dev/null; e2e_cleanup' EXIT

e2e_start

# ---- 1. Ctrl-C during the walk ---------------------------------------------
# The plain walk of the whole root filesystem takes long enough to be caught.
e2e_run / env VORNAX_READAHEAD=1 "$VORNAX" 9999 a
e2e_wait_for "===>" 20
e2e_keys C-c
status=$(e2e_wait_exit)
[ "$status" = 130 ] || e2e_fail "Ctrl-C in the walk: exit status $status, not 130"
e2e_check_restored

# ---- 2. SIGHUP with the help pages up --------------------------------------
e2e_run "$DIR" "$VORNAX" 5
e2e_wait_for "ESC=Exit"
e2e_keys F1
e2e_wait_for "Usage for VORNAX"
kill -HUP "$(e2e_pid)"
status=$(e2e_wait_exit)
[ "$status" = 129 ] || e2e_fail "SIGHUP in the help: exit status $status, not 129"
e2e_check_restored

# ---- 3. SIGTERM or SIGHUP while the viewer runs -------------------------------
# Waits until the viewer named $1 runs.
viewer_started() {
    local tries=100
    until pgrep -f "$1" >/dev/null; do
        [ "$tries" -gt 0 ] || e2e_fail "the viewer $1 did not start"
        sleep 0.05
        tries=$((tries - 1))
    done
}

e2e_run "$DIR" env PATH="$E2E_WORK/bin:$PATH" "$VORNAX" 5
e2e_wait_for "ESC=Exit"
pid=$(e2e_pid)
e2e_keys Enter
viewer_started "$VIEWER-sleep"
kill -TERM "$pid"
status=$(e2e_wait_exit)
[ "$status" = 143 ] || e2e_fail "SIGTERM in the viewer: exit status $status, not 143"
[ -f "$E2E_WORK/viewer-cleaned" ] || e2e_fail "the viewer did not get SIGTERM"
pgrep -f "$VIEWER" >/dev/null && e2e_fail "the viewer still runs after vornax ended"
e2e_check_restored

e2e_run "$DIR" env PATH="$E2E_WORK/deaf:$PATH" "$VORNAX" 5
e2e_wait_for "ESC=Exit"
pid=$(e2e_pid)
e2e_keys Enter
viewer_started "$VIEWER-deaf"
kill -HUP "$pid"
status=$(e2e_wait_exit)
[ "$status" = 129 ] || e2e_fail "SIGHUP in a viewer that ignores it: exit status $status, not 129"
pgrep -f "$VIEWER" >/dev/null && e2e_fail "the viewer that ignores SIGHUP still runs after vornax ended"
e2e_check_restored

for sig in TERM HUP; do
    e2e_run "$DIR" env PATH="$E2E_WORK/parent:$PATH" "$VORNAX" 5
    e2e_wait_for "ESC=Exit"
    pid=$(e2e_pid)
    e2e_keys Enter
    viewer_started "$VIEWER-orphan"
    viewer_started "$VIEWER-parent"
    kill -"$sig" "$pid"
    status=$(e2e_wait_exit)
    [ "$status" = $((128 + $(kill -l "$sig"))) ] || e2e_fail "SIG$sig in the viewer: exit status $status"
    pgrep -f "$VIEWER" >/dev/null && e2e_fail "SIG$sig: the viewer's background program still runs after vornax ended"
    e2e_check_restored
done

# ---- 4. SIGTERM to tintex ---------------------------------------------------
if [ -x "$TINTEX" ]; then
    cp "$VORNAX" "$DIR/vornax"
    before=$(cksum <"$DIR/vornax")
    e2e_run "$DIR" "$TINTEX"
    e2e_wait_for "Main Screen Color Selection"
    e2e_keys Right Enter
    e2e_wait_for "Help Screen Color Selection"
    kill -TERM "$(e2e_pid)"
    status=$(e2e_wait_exit)
    [ "$status" = 143 ] || e2e_fail "SIGTERM in tintex: exit status $status, not 143"
    e2e_check_restored
    [ "$(cksum <"$DIR/vornax")" = "$before" ] || e2e_fail "tintex changed vornax although it was ended"
    [ -z "$(ls -A "$DIR" | grep -v -x -e vornax -e sub -e one.txt -e two.txt -e three.txt)" ] ||
        e2e_fail "a stray file was left: $(ls -A "$DIR")"
fi
echo "signals: 4 phases, terminal restored each time"
