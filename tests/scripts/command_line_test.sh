#!/usr/bin/env bash
# Every script in scripts/ answers -h with its usage on standard output, and refuses a
# wrong command line with status 2 and a pointer to -h before it does anything else.
# Usage: command_line_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
source "$(dirname "${BASH_SOURCE[0]}")/../lib/failures.sh"

scripts=()
for path in "$source_dir"/scripts/*; do
  [ -f "$path" ] && [ -x "$path" ] && scripts+=("$path")
done
[ ${#scripts[@]} -gt 0 ] || fail "no scripts found in $source_dir/scripts"

for path in "${scripts[@]}"; do
  name=$(basename "$path")
  status=0
  output=$("$path" -h 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "$name -h: status $status"
  grep -q "^Usage: .*$name" <<<"$output" || fail "$name -h shows no usage line:"$'\n'"$output"
  status=0
  errors=$("$path" --no-such-option 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 2 ] || fail "$name --no-such-option: status $status, not 2"
  grep -q "Try '" <<<"$errors" || fail "$name --no-such-option: no pointer to -h:"$'\n'"$errors"
done

# Words beyond what a script takes are refused too.
for call in "test a b" "run-example x" "check-format x" "bench a b" "ci-hardening a b" \
  "check-exponent-fields a b" \
  "windows-check a b c" "cross-check i686 a b c" "cross-check sparc" "cross-check" \
  "fuzz -t 0" "fuzz -t" "fuzz no_such_target" "install-dependencies -oDebug::pkgProblemResolver=1"; do
  read -r -a words <<<"$call"
  status=0
  errors=$("$source_dir/scripts/${words[0]}" "${words[@]:1}" 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 2 ] || fail "scripts/$call: status $status, not 2:"$'\n'"$errors"
done

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "scripts: ${#scripts[@]} scripts answer -h and refuse wrong command lines"
