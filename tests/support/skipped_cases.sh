#!/usr/bin/env bash
# skipped_cases.sh LOG   lists the test cases that were skipped in a ctest
#                        run, with the reason each one gave, from the run's
#                        log (Testing/Temporary/LastTest.log of its build)
#
# ctest counts a test program as passed when some of its cases skipped
# themselves (GoogleTest's GTEST_SKIP: no root, no DOSBox ...), and says
# only "Skipped" of an end-to-end script that skipped itself (status 77):
# this says what was skipped and why.  Prints nothing when nothing was.
set -u
log=${1:?usage: skipped_cases.sh LOG}
[ -r "$log" ] || exit 0

awk '
  # ctest heads the output of each test with "N/M Test: NAME".
  /^[0-9]+\/[0-9]+ Test: / { test = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", test); next }
  # A GoogleTest case: its reason follows the "FILE:LINE: Skipped" line.
  /^\[ RUN      \] / { reason = ""; want = 0; next }
  /: Skipped$/ { want = 1; next }
  want && NF { reason = reason == "" ? $0 : reason; want = 0; next }
  /^\[  SKIPPED \] [^ ]+ \(/ {
    name = $4
    line[++n] = sprintf("  %s: %s: %s", test, name, reason == "" ? "(no reason given)" : reason)
    reason = ""
    next
  }
  # An end-to-end script that skipped itself says so in its own line.
  /^(SKIP|skipped): / { r = $0; sub(/^(SKIP|skipped): /, "", r); line[++n] = sprintf("  %s: %s", test, r); next }
  END {
    if (n == 0) exit
    printf "%d test case%s skipped (ctest counts a program with skipped cases as passed):\n", n, n == 1 ? " was" : "s were"
    for (i = 1; i <= n; i++) print line[i]
  }
' "$log"
