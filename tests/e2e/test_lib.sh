#!/usr/bin/env bash
# The end-to-end helpers leave nothing behind: once a test that started a
# tmux session has ended, neither its work folder nor its tmux socket is
# left, in its own socket folder or in the shared default one.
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
