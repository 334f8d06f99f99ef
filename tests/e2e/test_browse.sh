#!/usr/bin/env bash
# vornax's browse screen in a real terminal (tmux, 80 x 25), today fixed at
# 22 Dec 2026, on a directory of 22 files with known dates (20 of December
# 2026, one of 31 Dec 1999 23:59, one of 1 Jan 2000 00:00):
#   the first page and the bar, moving and paging, F4 (by date and time,
#   1999 first) and F3 (by name) with F2 dumping each order to VORNAX.DAT,
#   both help pages and the screen as it was after them, and Esc giving the
#   shell back with the terminal as before.
set -u
. "$(dirname "$0")/lib.sh"

VORNAX="${VORNAX_BUILD:-}/finder/vornax"
[ -x "$VORNAX" ] || e2e_skip "no vornax at $VORNAX (set VORNAX_BUILD)"
"$E2E_FAKETIME_SH" --check || e2e_skip "libfaketime is not installed"

# Columns are counted in characters: the frame and the arrows are not ASCII.
export LC_ALL=C.UTF-8
# N characters of row R from column C.
cells() {
    local line
    line=$(e2e_row "$1")
    printf '%s' "${line:$(($2 - 1)):$3}"
}

TREE="$E2E_WORK/tree"
mkdir -p "$TREE"

# name, then "YYYY-MM-DD HH:MM", one file a line.
files() {
    local i
    for i in $(seq 1 20); do
        printf 'f%02d.txt 2026-12-%02d %02d:%02d\n' "$i" $(((i * 7) % 20 + 1)) $((i % 10)) $((i + 10))
    done
    echo "y1999.txt 1999-12-31 23:59"
    echo "y2000.txt 2000-01-01 00:00"
}
files | while read -r name day time; do touch -d "$day $time" "$TREE/$name"; done

# The list line of a file: directory field, name field, date with a two-digit
# year, time.
entry_line() {
    local name=$1 day=$2 time=$3
    printf '%-25.25s%-13s %s/%s/%s %s     ' "$TREE  " "$name" "${day:2:2}" "${day:5:2}" "${day:8:2}" "$time"
}
# The dump as it should read for the files in the order given on stdin.
expected_dump() {
    printf ' Vornax - files created since %s\r\n\r\n' "$1"
    while read -r name day time; do
        entry_line "$name" "$day" "$time"
        printf '\r\n'
    done
}

# Polls CMD every 50 ms for up to 5 s.
wait_until() {
    local what=$1 tries=100
    shift
    until "$@"; do
        [ "$tries" -gt 0 ] || e2e_fail "$what"
        sleep 0.05
        tries=$((tries - 1))
    done
}
# Row R (6 to 22) shows the file NAME.
row_shows() { cells "$1" 12 58 | grep -qF " $2 "; }
# The list rows in the bar's colours (a cyan background, 46): exactly row R.
bar_on() { [ "$(bar_rows)" = "$1" ]; }
bar_rows() {
    e2e_screen_e | sed -n '6,22p' | grep -n $'\e\\[46m' | cut -d: -f1 | while read -r n; do echo $((n + 5)); done |
        tr '\n' ' ' | sed 's/ $//'
}
# The screen's text (the terminal may encode the colours of blank cells
# differently after a repaint; the bar is checked on its own).
screen_is() { [ "$(e2e_screen)" = "$1" ]; }
view_is() {  # first row's file, last row's file, bar row
    row_shows 6 "$1" && row_shows 22 "$2" && bar_on "$3"
}

e2e_start
e2e_run_faketime "$TREE" "$VORNAX" 9999

# ---- the first page
e2e_wait_for "items created after" 20
wait_until "first page: f01 to f17 with the bar on row 6" view_is f01.txt f17.txt 6
e2e_row 4 | grep -qF " Directory               Filename       Date     Time" || e2e_fail "no heading on row 4"
[ "$(cells 22 74 1)" = "↓" ] || e2e_fail "no down arrow on row 22"
[ "$(cells 23 15 53)" = "F3=Sort by Path & Name         F4=Sort by Date & Time" ] ||
    e2e_fail "no sort-key line on row 23"
cutoff=$(e2e_row 24 | sed -n 's/^ *22 items created after \(.*[^ ]\) *$/\1/p')
[ -n "$cutoff" ] || e2e_fail "no count line for 22 items on row 24"
e2e_row 25 | grep -qF " ESC=Exit                Use: ↑ ↓ PgUp PgDn Home End ◄┘    F2=Save   F1=Help" ||
    e2e_fail "no message line on row 25"

# ---- moving and paging
e2e_keys Down Down
wait_until "Down twice: the bar on row 8" view_is f01.txt f17.txt 8
e2e_keys PageDown
wait_until "PgDn: f06 to y2000 with the bar on the last row" view_is f06.txt y2000.txt 22
[ "$(cells 6 74 1)" = "↑" ] || e2e_fail "no up arrow on row 6 after PgDn"
e2e_keys Up PageUp
wait_until "PgUp: the first page with the bar on row 6" view_is f01.txt f17.txt 6

# ---- F4: by date and time, the last century first; F2 dumps that order
e2e_keys End F4
wait_until "F4: y1999 first, 15 Dec (f02) on row 22, the bar on row 6" view_is y1999.txt f02.txt 6
row_shows 7 y2000.txt || e2e_fail "F4: y2000 is not second"
row_shows 8 f20.txt || e2e_fail "F4: 1 Dec 2026 (f20) is not third"
e2e_keys F2
by_date=$(files | sort -k2,3 | expected_dump "$cutoff"; echo .)
wait_until "F2 after F4 did not write the date order" sh -c '[ -f "$1" ]' sh "$TREE/VORNAX.DAT"
wait_until "VORNAX.DAT holds the date order" sh -c '[ "$(cat "$1"; echo .)" = "$2" ]' sh "$TREE/VORNAX.DAT" "$by_date"

# ---- F3: by name; F2 dumps that order in place of the other
e2e_keys PageDown F3
wait_until "F3: f01 first with the bar on row 6" view_is f01.txt f17.txt 6
e2e_keys F2
by_name=$(files | expected_dump "$cutoff"; echo .)
wait_until "VORNAX.DAT holds the name order" sh -c '[ "$(cat "$1"; echo .)" = "$2" ]' sh "$TREE/VORNAX.DAT" "$by_name"

# ---- help: two pages, then the screen as it was
e2e_keys Down Down Down
wait_until "the bar on row 9 before the help" view_is f01.txt f17.txt 9
before_help=$(e2e_screen)
e2e_keys F1
e2e_wait_for "Usage for VORNAX :" 5
e2e_row 6 | grep -qF "Usage for VORNAX :" || e2e_fail "the first page's heading is not on row 6"
e2e_keys Space
e2e_wait_for "Help for Vornax (Continued)" 5
e2e_row 17 | grep -qF '"TINTEX.EXE", which can be used to change the default' || e2e_fail "page 2, row 17"
e2e_keys F1
e2e_wait_gone "Help for Vornax" 5
wait_until "the screen after the help differs from the one before" screen_is "$before_help"
bar_on 9 || e2e_fail "the bar is not on row 9 after the help"

# ---- Esc: the shell as before
e2e_keys Escape
status=$(e2e_wait_exit 10)
[ "$status" = 0 ] || e2e_fail "vornax ended with status $status"
e2e_check_restored
[ "$(cat "$TREE/VORNAX.DAT"; echo .)" = "$by_name" ] || e2e_fail "VORNAX.DAT changed after the last F2"

echo "test_browse: passed"
