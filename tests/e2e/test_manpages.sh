#!/usr/bin/env bash
# The manual pages render without a warning.
set -u
src=${VORNAX_SOURCE:-$(cd "$(dirname "$0")/../.." && pwd)}
command -v groff >/dev/null || { echo "skipped: groff is not installed"; exit 77; }
status=0
for page in "$src"/man/*.1; do
  warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page:"; echo "$warnings"; status=1
  fi
  for section in NAME SYNOPSIS DESCRIPTION KEYS FILES "EXIT STATUS" EXAMPLES; do
    grep -q "^\.SH \"\?$section\"\?$" "$page" || { echo "$page: no $section section"; status=1; }
  done
done
exit $status
