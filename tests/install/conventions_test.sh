#!/usr/bin/env bash
# Every installed program, and every extra tool named, follows the same conventions:
# --version prints "NAME VERSION"; --help prints a usage line, a description, aligned
# options and the exit statuses, all on standard output with status 0; a wrong command
# line gives "NAME: message" and a pointer to --help on standard error with status 2.
# Each exit status that --help names is described in the program's manual page, and the
# page agrees with --help option by option: every option of the program's and each verb's
# help has an entry in the page (for that verb, where the entry names the verbs it is for),
# every option entry of the page is in some help, and every verb has its own section. Each
# page has the sections SEE ALSO and REPORTING BUGS.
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

# page_entries PAGE: one line per option entry of the page's source (an indented paragraph
# whose tag begins with a hyphen): the tag's options, a tab, and the verbs the entry is for
# when its text begins with "(verb, verb)".
page_entries() {
  awk '
    /^\.TP/ { tagged = 1; next }
    tagged {
      tagged = 0
      if ($0 !~ /^(\.[A-Z]+ +)?\\-/) next
      tag = $0
      gsub(/\\-/, "-", tag); gsub(/\\f[A-Z]/, "", tag); gsub(/[",]/, " ", tag)
      options = ""
      n = split(tag, words, " ")
      for (i = 1; i <= n; i++) if (words[i] ~ /^-/) options = options " " words[i]
      verbs = ""
      if ((getline body) > 0 && body ~ /^\.RB \( /) {
        gsub(/[",()]/, " ", body); sub(/^\.RB/, "", body)
        n = split(body, words, " ")
        for (i = 1; i <= n; i++) verbs = verbs " " words[i]
      }
      print substr(options, 2) "\t" substr(verbs, 2)
    }' "$1"
}

# help_options HELP-FILE: "SHORT LONG" for each option line of a help text, either empty.
help_options() {
  sed -n '/^Options:$/,/^$/p' "$1" |
    sed -nE 's/^  (-[A-Za-z0-9])?(, )?(--[a-z0-9-]*)?( .*|$)/\1 \3/p' | grep -v '^ $' || true
}

# has_word LIST WORD: whether the blank-separated LIST holds WORD.
has_word() {
  [[ " $1 " == *" $2 "* ]]
}

# check_options NAME: the page of NAME and the help of NAME and of its verbs agree.
check_options() {
  local name=$1 page=$work/prefix/share/man/man1/$1.1 verbs=() verb context rendered
  local -a entry_options=() entry_verbs=()
  [ -f "$page" ] || return 0
  rendered=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
  for section in "SEE ALSO" "REPORTING BUGS"; do
    grep -qx "$section" <<<"$rendered" || fail "$name.1 has no section $section"
  done
  while IFS=$'\t' read -r options for_verbs; do
    entry_options+=("$options")
    entry_verbs+=("$for_verbs")
  done < <(page_entries "$page")

  # The verbs are the first words of the lines under "Verbs:" in the program's help.
  mapfile -t verbs < <(sed -n '/^Verbs:$/,/^$/p' "$work/help.$name" | sed -n 's/^  \([a-z][a-z-]*\)  .*/\1/p')
  for verb in "${verbs[@]}"; do
    run "$program" "$verb" --help
    cp "$work/out" "$work/help.$name.$verb"
    grep -qE "^\.SS \"?$verb\"?\$" "$page" || fail "$name.1 has no section for the verb $verb"
  done

  local short long i found names listed
  for context in "" "${verbs[@]}"; do
    while read -r short long; do
      [ -n "$long" ] || { long=$short; short=; }
      found=no names=
      for i in "${!entry_options[@]}"; do
        has_word "${entry_options[$i]}" "$long" || continue
        names+=" (${entry_verbs[$i]:-every verb})"
        [ -z "$short" ] || has_word "${entry_options[$i]}" "$short" || continue
        [ -z "$context" ] || [ -z "${entry_verbs[$i]}" ] ||
          has_word "${entry_verbs[$i]}" "$context" || continue
        found=yes
      done
      [ "$found" = yes ] && continue
      if [ -z "$names" ]; then
        fail "$name${context:+ $context}: $long is in --help but has no entry in $name.1"
      else
        fail "$name${context:+ $context}: $long${short:+ ($short)} is in --help but no entry of" \
          "$name.1 is for it${context:+ with $context}; its entries:$names"
      fi
    done < <(help_options "$work/help.$name${context:+.$context}")
  done

  # Each entry's options are in the help of the verbs it names, or in some help.
  for i in "${!entry_options[@]}"; do
    for option in ${entry_options[$i]}; do
      if [ -n "${entry_verbs[$i]}" ]; then
        for verb in ${entry_verbs[$i]}; do
          [ -f "$work/help.$name.$verb" ] || { fail "$name.1: the entry of $option names $verb, which is no verb"; continue; }
          help_options "$work/help.$name.$verb" | tr ' ' '\n' | grep -qxF -- "$option" ||
            fail "$name.1 has an entry of $option for $verb, but $name $verb --help has no $option"
        done
      else
        listed=no
        for help in "$work/help.$name" "$work/help.$name".*; do
          [ -f "$help" ] && help_options "$help" | tr ' ' '\n' | grep -qxF -- "$option" && listed=yes
        done
        [ "$listed" = yes ] || fail "$name.1 has an entry of $option, which no --help of $name lists"
      fi
    done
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
  cp "$work/out" "$work/help.$name"
  check_options "$name"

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
