#!/usr/bin/env bash
# Every installed program, and every extra tool named, follows the same conventions:
# --version prints "NAME VERSION"; --help prints a usage line, a description, aligned
# options and the exit statuses, all on standard output with status 0; a wrong command
# line gives "NAME: message" and a pointer to --help on standard error with status 2.
# Each exit status that --help names is described in the program's manual page.
# traverse-average takes --help and --version only as the one word of its command line,
# and has no wrong command lines: every other word is a file name.
# Usage: conventions_test.sh BUILD_DIR SOURCE_DIR VERSION [EXTRA_TOOL ...]
set -euo pipefail

build_dir=$1
source_dir=$2
version=$3
shift 3
work=$(mktemp -d "${TMPDIR:-/tmp}/conventions-test.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../lib/failures.sh"

if ! cmake --install "$build_dir" --prefix "$work/prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install failed"
  exit 1
fi
programs=("$work"/prefix/bin/* "$@")

# run PROGRAM WORD...: sets status, and leaves standard output and error in files.
run() {
  status=0
  "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
}

# check_help NAME: the text in $work/out has the shape every tool's help has.
check_help() {
  local name=$1 text
  text=$(cat "$work/out")
  [[ $(sed -n 1p <<<"$text") == "Usage: $name "* ]] || fail "$name --help: line 1 is no usage line"
  [ -z "$(sed -n 2p <<<"$text")" ] || fail "$name --help: line 2 is not empty"
  [ -n "$(sed -n 3p <<<"$text")" ] || fail "$name --help: no description after the usage line"
  grep -qx "Options:" <<<"$text" || fail "$name --help: no \"Options:\" section"
  grep -qx "Exit status:" <<<"$text" || fail "$name --help: no \"Exit status:\" section"
  # The sections that follow the description begin after an empty line.
  for heading in "Options:" "Exit status:"; do
    grep -B1 -x "$heading" <<<"$text" | head -n 1 | grep -q '^$' ||
      fail "$name --help: no empty line before \"$heading\""
  done
  # Option lines: two blanks, the option, and its description in one column for all.
  local columns
  columns=$(sed -n '/^Options:$/,/^$/p' <<<"$text" | grep '^  -' |
    awk '{ match($0, /^  -.*[^ ]  +[^ ]/); print RLENGTH }' | sort -u)
  [ -n "$columns" ] || fail "$name --help: no option lines"
  [ "$(wc -l <<<"$columns")" -eq 1 ] || fail "$name --help: option descriptions not aligned"
  sed -n '/^Options:$/,/^$/p' <<<"$text" | sed '1d;$d' | grep -v '^  ' &&
    fail "$name --help: an option line without its two-blank indent"
  return 0
}

# check_statuses NAME: each status of the help's "Exit status:" section is in the page.
check_statuses() {
  local name=$1 page=$work/prefix/share/man/man1/$1.1 statuses rendered number
  # Lines such as "  1  some run failed" or "  130, 143  interrupted".
  statuses=$(sed -n '/^Exit status:$/,/^$/p' "$work/out" |
    sed -n 's/^  \([0-9][0-9]*\(, [0-9][0-9]*\)*\)  .*/\1/p' | tr ',' ' ')
  [ -n "$statuses" ] || fail "$name --help: no statuses under \"Exit status:\""
  [ -f "$page" ] || return 0 # only installed programs have a page
  rendered=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null | sed -n '/^EXIT STATUS$/,/^[A-Z]/p')
  [ -n "$rendered" ] || fail "the manual page of $name has no EXIT STATUS section"
  for number in $statuses; do
    grep -qE "^ +([0-9]+, )*$number(,| |$)" <<<"$rendered" ||
      fail "status $number of $name --help is not in its manual page"
  done
}

for program in "${programs[@]}"; do
  name=$(basename "$program")
  run "$program" --version
  [ "$status" -eq 0 ] || fail "$name --version: status $status"
  [ "$(cat "$work/out")" = "$name $version" ] && [ "$(tail -c 1 "$work/out" | od -An -c)" = '  \n' ] ||
    fail "$name --version printed: $(od -c "$work/out" | head -n 3)"
  [ ! -s "$work/err" ] || fail "$name --version wrote to standard error: $(cat "$work/err")"

  run "$program" --help
  [ "$status" -eq 0 ] || fail "$name --help: status $status"
  [ ! -s "$work/err" ] || fail "$name --help wrote to standard error: $(cat "$work/err")"
  check_help "$name"
  check_statuses "$name"
  cp "$work/out" "$work/help"

  [ "$name" != traverse-average ] || continue
  run "$program" -h
  [ "$status" -eq 0 ] && cmp -s "$work/out" "$work/help" || fail "$name -h differs from --help"
  run "$program" --no-such-option
  [ "$status" -eq 2 ] || fail "$name --no-such-option: status $status, not 2"
  [ ! -s "$work/out" ] || fail "$name --no-such-option wrote to standard output"
  [[ $(sed -n 1p "$work/err") == "$name: "?* ]] ||
    fail "$name --no-such-option: the message does not begin \"$name: \": $(cat "$work/err")"
  [ "$(tail -n 1 "$work/err")" = "Try '$name --help' for more information." ] ||
    fail "$name --no-such-option: no pointer to --help: $(cat "$work/err")"
done

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "conventions: ${#programs[@]} programs, one style"
