#!/usr/bin/env bash
# A companion tool's manual page renders without a warning and has the sections a reader
# looks for. (That it agrees with the tool's --help is the conventions test's job.)
# Usage: companion_page_test.sh PAGE
set -euo pipefail

page=$1
command -v groff >/dev/null || { echo "FAIL: groff is not installed"; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../lib/failures.sh"

warnings=$(groff -man -ww -z "$page" 2>&1 >/dev/null) || fail "groff exited with status $?"
[ -z "$warnings" ] || fail "groff warns:"$'\n'"$warnings"

rendered=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS"; do
  grep -q "^$section\$" <<<"$rendered" || fail "no section $section"
done

[ "$failures" -eq 0 ] || exit 1
echo "ok: $page"
