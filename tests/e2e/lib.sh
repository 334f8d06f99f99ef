# Helpers for the end-to-end tests: the real programs in a tmux session of
# their own at 80 x 25.  A test sources this file, then:
#
#   e2e_start [TERM]            a detached tmux server and session on a socket of
#                               its own (status line off, escape-time 0), TERM in
#                               the pane (default xterm-256color), a plain shell
#   e2e_run DIR CMD...          runs CMD in DIR in the session's shell; its exit
#                               status is kept for e2e_wait_exit
#   e2e_run_faketime DIR CMD... the same with today fixed at $E2E_FAKETIME
#   e2e_keys KEY...             tmux send-keys (key names: Enter, Escape, F1, C-c ...)
#   e2e_type TEXT               types TEXT literally
#   e2e_wait_for TEXT [SECS]    waits until the screen shows TEXT (fixed string)
#   e2e_wait_gone TEXT [SECS]   waits until the screen no longer shows TEXT
#   e2e_wait_flag NAME VALUE    waits until a tmux format variable (alternate_on,
#                               cursor_flag ...) reads VALUE
#   e2e_screen / e2e_screen_e   the screen as text / with colour escapes (-e)
#   e2e_row N                   row N of the screen (1 to 25)
#   e2e_pid                     the process id of CMD while it runs
#   e2e_wait_exit [SECS]        waits until CMD has ended; prints its exit status
#   e2e_check_restored          the shell came back as it was: normal screen,
#                               cursor visible, keypad modes and terminal modes
#                               (stty) as before the program
#   e2e_fail MSG                reports MSG with the screen and ends the test (1)
#   e2e_skip MSG                ends the test as skipped (77)
#
# The session is killed when the test ends (trap on EXIT), and its socket
# goes with the work folder: tmux keeps it in a socket folder of this run's
# own (TMUX_TMPDIR), never in the shared default one.  Paths: VORNAX_BUILD
# (the build folder, from ctest) and VORNAX_SOURCE.

E2E_FAKETIME=${E2E_FAKETIME:-"2026-12-22 12:00:00"}
E2E_TIMEOUT=${E2E_TIMEOUT:-10}

e2e_skip() {
    echo "SKIP: $*" >&2
    exit 77
}

command -v tmux >/dev/null 2>&1 || e2e_skip "tmux is not installed"

E2E_SOCKET="e2e-$$-${RANDOM}"
E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
E2E_STARTED=0

E2E_TMUX_DIR=$E2E_WORK/tmux
mkdir -p "$E2E_TMUX_DIR"

# The vornax built without sanitizers (their shadow memory would fill any
# address-space limit, and valgrind cannot run them); skips the test when
# the build has none (call it as VORNAX=$(e2e_plain_vornax) || exit 77).
e2e_plain_vornax() {
    local candidate
    for candidate in "${VORNAX_BUILD:-}/plain/vornax-memcheck" "${VORNAX_BUILD:-}/finder/vornax"; do
        if [ -x "$candidate" ] && ! grep -q __asan_init "$candidate" 2>/dev/null; then
            echo "$candidate"
            return
        fi
    done
    e2e_skip "no vornax without sanitizers in ${VORNAX_BUILD:-} (build the vornax_plain target)"
}

e2e_tmux() { TMUX_TMPDIR=$E2E_TMUX_DIR tmux -L "$E2E_SOCKET" "$@"; }

# What libfaketime left in /dev/shm for the processes e2e_run_faketime
# started (a process ended by a signal leaves its two files there).
e2e_faketime_leftovers() {
    local pid
    [ -f "$E2E_WORK/faketime.pids" ] || return 0
    while read -r pid; do
        echo "/dev/shm/sem.faketime_sem_$pid"
        echo "/dev/shm/faketime_shm_$pid"
    done <"$E2E_WORK/faketime.pids"
}

e2e_cleanup() {
    [ "$E2E_STARTED" = 1 ] && e2e_tmux kill-server >/dev/null 2>&1
    e2e_faketime_leftovers | xargs -r rm -f
    rm -rf "$E2E_WORK"
}
trap e2e_cleanup EXIT

e2e_screen() { e2e_tmux capture-pane -p -t e2e; }
e2e_screen_e() { e2e_tmux capture-pane -p -e -t e2e; }
e2e_row() { e2e_screen | sed -n "${1}p"; }
e2e_flag() { e2e_tmux display-message -p -t e2e "#{$1}"; }

e2e_fail() {
    echo "FAIL: $*" >&2
    if [ "$E2E_STARTED" = 1 ]; then
        echo "---- screen ----" >&2
        e2e_screen >&2
        echo "----------------" >&2
    fi
    exit 1
}

# Polls the screen every 50 ms until TEXT shows, for at most SECS seconds.
e2e_wait_for() {
    local text=$1 secs=${2:-$E2E_TIMEOUT} tries
    tries=$((secs * 20))
    while [ "$tries" -gt 0 ]; do
        e2e_screen | grep -qF -- "$text" && return 0
        sleep 0.05
        tries=$((tries - 1))
    done
    e2e_fail "the screen did not show \"$text\" within ${secs}s"
}

e2e_wait_gone() {
    local text=$1 secs=${2:-$E2E_TIMEOUT} tries
    tries=$((secs * 20))
    while [ "$tries" -gt 0 ]; do
        e2e_screen | grep -qF -- "$text" || return 0
        sleep 0.05
        tries=$((tries - 1))
    done
    e2e_fail "the screen still showed \"$text\" after ${secs}s"
}

# Waits until the tmux format variable NAME (alternate_on, cursor_flag ...)
# reads VALUE.
e2e_wait_flag() {
    local name=$1 value=$2 secs=${3:-$E2E_TIMEOUT} tries
    tries=$((secs * 20))
    while [ "$tries" -gt 0 ]; do
        [ "$(e2e_flag "$name")" = "$value" ] && return 0
        sleep 0.05
        tries=$((tries - 1))
    done
    e2e_fail "#{$name} did not become $value within ${secs}s"
}

e2e_start() {
    local term=${1:-xterm-256color}
    cat >"$E2E_WORK/tmux.conf" <<EOF
set -g default-terminal "$term"
set -g escape-time 0
set -g status off
set -g default-size 80x25
set -g history-limit 0
EOF
    cat >"$E2E_WORK/shellrc" <<'EOF'
PS1='$ '
unset PROMPT_COMMAND HISTFILE
EOF
    E2E_STARTED=1
    e2e_tmux -f "$E2E_WORK/tmux.conf" new-session -d -s e2e -x 80 -y 25 \
        "env LANG=C.UTF-8 LC_ALL= bash --noprofile --rcfile '$E2E_WORK/shellrc' -i" ||
        e2e_fail "tmux would not start"
    e2e_wait_for '$' 5
    e2e_shell_state 0
    e2e_keys C-l
    E2E_BASELINE="$(e2e_flag alternate_on) $(e2e_flag cursor_flag) $(e2e_flag keypad_cursor_flag) $(e2e_flag keypad_flag)"
}

# CMD runs from a script of its own, so that the shell records its exit
# status only once it has ended (not when it is stopped with Ctrl-Z), also
# when Ctrl-C or Ctrl-\ ended it (CMD itself starts with the default actions).
e2e_run() {
    local dir=$1
    shift
    rm -f "$E2E_WORK/status"
    {
        printf 'trap : INT QUIT\n'
        printf 'cd %q || exit 1\n' "$dir"
        printf '%q ' "$@"
        printf '\necho $? >%q\nmv %q %q\n' "$E2E_WORK/status.tmp" "$E2E_WORK/status.tmp" "$E2E_WORK/status"
    } >"$E2E_WORK/run.sh"
    e2e_type "bash '$E2E_WORK/run.sh'"
    e2e_keys Enter
}

# libfaketime preloaded straight into CMD (tests/support/faketime.sh).
E2E_FAKETIME_SH="$(cd "$(dirname "${BASH_SOURCE[0]}")/../support" && pwd)/faketime.sh"

e2e_run_faketime() {
    "$E2E_FAKETIME_SH" --check || e2e_skip "libfaketime is not installed"
    local dir=$1
    shift
    # libfaketime comes before the sanitizer's run-time in the load order.
    e2e_run "$dir" env "ASAN_OPTIONS=verify_asan_link_order=0:${ASAN_OPTIONS:-}" \
        "FAKETIME_PIDS=$E2E_WORK/faketime.pids" "$E2E_FAKETIME_SH" "$E2E_FAKETIME" "$@"
}

# The process id of CMD of the last e2e_run (the child of its script).
e2e_pid() {
    local runner
    runner=$(pgrep -P "$(e2e_flag pane_pid)" | head -n 1)
    [ -n "$runner" ] && pgrep -P "$runner" | head -n 1
}

e2e_keys() { e2e_tmux send-keys -t e2e "$@"; }
e2e_type() { e2e_tmux send-keys -t e2e -l "$1"; }

e2e_wait_exit() {
    local secs=${1:-$E2E_TIMEOUT} tries
    tries=$((secs * 20))
    while [ ! -f "$E2E_WORK/status" ]; do
        [ "$tries" -gt 0 ] || e2e_fail "the program did not end within ${secs}s"
        sleep 0.05
        tries=$((tries - 1))
    done
    cat "$E2E_WORK/status"
}

# The terminal modes the shell's commands run with (stty -g), into the file
# stty.N of the work folder.
e2e_shell_state() {
    rm -f "$E2E_WORK/stty.$1"
    e2e_type "stty -g >'$E2E_WORK/stty.tmp' && mv '$E2E_WORK/stty.tmp' '$E2E_WORK/stty.$1'"
    e2e_keys Enter
    local tries=100
    while [ ! -f "$E2E_WORK/stty.$1" ]; do
        [ "$tries" -gt 0 ] || e2e_fail "the shell did not answer"
        sleep 0.05
        tries=$((tries - 1))
    done
}

e2e_check_restored() {
    local now
    now="$(e2e_flag alternate_on) $(e2e_flag cursor_flag) $(e2e_flag keypad_cursor_flag) $(e2e_flag keypad_flag)"
    [ "$(e2e_flag alternate_on)" = 0 ] || e2e_fail "the alternate screen is still on"
    [ "$(e2e_flag cursor_flag)" = 1 ] || e2e_fail "the cursor is still hidden"
    [ "$now" = "$E2E_BASELINE" ] ||
        e2e_fail "terminal modes (alternate cursor keypad-cursor keypad) are '$now', were '$E2E_BASELINE'"
    e2e_shell_state 1
    cmp -s "$E2E_WORK/stty.0" "$E2E_WORK/stty.1" ||
        e2e_fail "terminal modes are '$(cat "$E2E_WORK/stty.1")', were '$(cat "$E2E_WORK/stty.0")'"
}
