#!/usr/bin/env bash
# A companion tool's manual page renders without a warning, has the sections a reader looks
# for, and documents every option that the tool's --help lists.
# Usage: companion_page_test.sh PAGE PROGRAM [VERB ...]
set -euo pipefail

page=$1
program=$2
shift 2
command -v groff >/dev/null || { echo "FAIL: groff is not installed"; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../lib/failures.sh"

warnings=$(groff -man -ww -z "$page" 2>&1 >/dev/null) || fail "groff exited with status $?"
[ -z "$warnings" ] || fail "groff warns:"$'\n'"$warnings"

rendered=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS"; do
  grep -q "^$section\$" <<<"$rendered" || fail "no section $section"
done

# The help of the tool, and of each verb given, names the options that the page must too.
helps=("$("$program" --help)")
for verb in "$@"; do helps+=("$("$program" "$verb" --help)"); done
for help in "${helps[@]}"; do
  while read -r option; do
    grep -qF -- "$option" <<<"$rendered" || fail "the page does not document $option"
  done < <(grep -oE '^  (-[a-z], )?--[a-z][-a-z]*' <<<"$help" | grep -oE -- '--[a-z][-a-z]*')
done

[ "$failures" -eq 0 ] || exit 1
echo "ok: $page"
