#!/usr/bin/env bash
# The manual page renders without a warning, and every run-time error it lists carries the
# text that the program reports.
# Usage: manual_page_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
page=$source_dir/docs/traverse-average.1
table=$source_dir/recordio/error_texts.cpp
command -v groff >/dev/null || { echo "FAIL: groff is not installed"; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../lib/failures.sh"

warnings=$(groff -man -ww -z "$page" 2>&1 >/dev/null) || fail "groff exited with status $?"
[ -z "$warnings" ] || fail "groff warns:"$'\n'"$warnings"

# The page lists each error as ".B number" followed by its text on the next line.
declare -A documented=()
while IFS=$'\t' read -r number text; do
  documented[$number]=$text
done < <(awk '/^\.B 6[0-9][0-9][0-9]$/ { number = $2; getline; print number "\t" $0 }' "$page")

# The program's table holds entries such as {6416, "file not found"}.
declare -A reported=()
while IFS=$'\t' read -r number text; do
  reported[$number]=$text
done < <(sed -n 's/^ *{\(6[0-9][0-9][0-9]\), "\(.*\)"},$/\1\t\2/p' "$table")
[ ${#reported[@]} -gt 0 ] || fail "no error texts found in $table"

for number in 6100 6101 6102 6103 6104 6202 6302 6303 6407 6412 6413 6414 6415 6416 6417 \
  6418 6421 6422 6500 6501 6700; do
  if [ -z "${documented[$number]+set}" ]; then
    fail "error $number is not listed"
  elif [ -z "${reported[$number]+set}" ]; then
    fail "error $number is listed but the program has no such error"
  elif [ "${documented[$number]}" != "${reported[$number]}" ]; then
    fail "error $number reads \"${documented[$number]}\", the program says \"${reported[$number]}\""
  fi
done
for number in "${!documented[@]}"; do
  [ -n "${reported[$number]+set}" ] || fail "error $number is listed but the program has no such error"
done

# The arithmetic fault, the exit statuses and the sections that a reader looks for.
rendered=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
expect_text() {
  grep -qF -- "$1" <<<"$rendered" || fail "the rendered page lacks: $1"
}
expect_text "run-time error M6104: MATH"
expect_text "- floating-point error: overflow"
expect_text "run-time error F6416: OPEN(X.DT1)"
expect_text "Enter name of input file (______.DT1) :"
expect_text "Enter name of input file (______.DT2) :"
expect_text "Enter name of output file (______.TAV) :"
expect_text "File name missing or blank - please enter file name"
expect_text "UNIT 12?"
expect_text "Stop - Program terminated."
expect_text "     Y(mm)     U(mm/s)     V(mm/s)      u\`u\`        v\`v\`        u\`v\` (mm.mm/s/s)"
for section in NAME SYNOPSIS DESCRIPTION DIALOGUE "COMMAND-LINE WORDS" FILES "DEVICE NAMES" \
  DIAGNOSTICS "EXIT STATUS" ENVIRONMENT EXAMPLES; do
  grep -qx -- "$section" <<<"$rendered" || fail "no section $section"
done
for status in 0 1 132; do
  sed -n '/^EXIT STATUS$/,/^[A-Z]/p' <<<"$rendered" | grep -qE "^ +$status( |$)" ||
    fail "exit status $status is not described"
done

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "manual page: ${#documented[@]} errors listed, all with the program's texts"
