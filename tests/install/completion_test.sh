#!/usr/bin/env bash
# The generated bash, fish and zsh completions offer the verbs and options that the
# programs have, file names where a file is wanted and nothing for a number, and the fish
# completion names every option of every help. A table of command lines, each completed by
# bash, by fish and (where one candidate is expected, or none) by zsh, which run on a
# pseudo-terminal; fish and zsh must be installed.
# Usage: completion_test.sh COMPLETIONS_DIR BUILD_DIR
set -euo pipefail

completions=$(realpath "$1")
build_dir=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/completion-test.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../lib/failures.sh"
touch "$work/RUN1.DT1" "$work/RUN1.TAV"
cd "$work"

# complete WORD...: what bash offers for the last WORD, one line, sorted.
complete_line() {
  local program=$1 function_name
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  function_name=_${program//-/_}
  # shellcheck disable=SC1090
  source "$completions/bash/$program"
  "$function_name"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

# fish_line WORDS: what fish offers for the command line WORDS, one line, sorted.
fish_line() {
  local program=${1%% *}
  fish --no-config -c "source $(printf '%q' "$completions/fish/$program.fish"); complete -C $(printf '%q' "$1")" |
    cut -f 1 | sort | tr '\n' ' ' | sed 's/ $//'
}
command -v fish >/dev/null || fail "fish is not installed (scripts/install-dependencies installs it)"
command -v zsh >/dev/null || fail "zsh is not installed (scripts/install-dependencies installs it)"

# zsh_lines WORDS...: each command line as zsh leaves it after a Tab, one per line. The
# lines are typed into an interactive zsh on a pseudo-terminal; after each Tab, Ctrl-A and
# Ctrl-E wrap the line in a print command that shows it between <<N: and >>, N its index.
zsh_lines() {
  local script=$work/drive.zsh line
  {
    echo 'zmodload zsh/zpty'
    echo "zpty z 'zsh -f -i'"
    printf "zpty -w z %q\n" "PS1='% '; fpath=($(printf '%q' "$completions/zsh") \$fpath); autoload -U compinit; compinit -u -D; cd $(printf '%q' "$work")"
    echo 'sleep 1'
    local index=0
    for line in "$@"; do
      printf 'zpty -w -n z %q$%s\n' "$line" "'\t'"
      echo 'sleep 0.3'
      printf '%s\n' "zpty -w -n z \$'\\x01print -r -- \\'<<$index:\\'\\x05\\'>>\\'\\n'"
      echo 'sleep 0.3'
      index=$((index + 1))
    done
    echo 'all=""; while zpty -r -t z chunk; do all+=$chunk; done'
    echo 'print -r -- "$all"'
  } >"$script"
  timeout 60 zsh -f "$script" | tr '\r' '\n' | sed -n 's/^<<\([0-9]*:.*\)>>$/\1/p' | sed 's/ *$//'
}

zsh_words=() zsh_expected=()
while IFS='|' read -r words expected; do
  read -r -a line <<<"$words"
  [ "${words: -1}" = " " ] && line+=("")
  actual=$(complete_line "${line[@]}")
  [ "$actual" = "$expected" ] || fail "bash: '$words' completes to '$actual', not '$expected'"
  if command -v fish >/dev/null; then
    actual=$(fish_line "$words")
    [ "$actual" = "$expected" ] || fail "fish: '$words' completes to '$actual', not '$expected'"
  fi
  # zsh inserts a single candidate, and leaves the line as it is for none.
  if [[ $expected != *" "* ]]; then
    zsh_words+=("$words")
    if [ -z "$expected" ]; then
      zsh_expected+=("${words% }")
    else
      zsh_expected+=("${words% *} $expected")
    fi
  fi
done <<'EOF_TABLE'
traverse-archive ve|verify
traverse-archive |average check export repair report verify
traverse-archive verify --acc|--accept-transfer-damage
traverse-archive average --jo|--jobs
traverse-archive average -j |
traverse-archive export -o RUN1.D|RUN1.DT1
traverse-archive check RUN1.T|RUN1.TAV
traverse-archive --v|--version
traverse-plot --lo|--log-y
traverse-plot RUN1.T|RUN1.TAV
make-run --poi|--points
make-run --points |
make-run --expect RUN1.T|RUN1.TAV
traverse-average --|--help --version
traverse-average RUN1.D|RUN1.DT1
EOF_TABLE

if command -v zsh >/dev/null; then
  declare -A zsh_actual=()
  while IFS=: read -r index line; do
    zsh_actual[$index]=$line
  done < <(zsh_lines "${zsh_words[@]}")
  for i in "${!zsh_words[@]}"; do
    [ "${zsh_actual[$i]-}" = "${zsh_expected[$i]}" ] ||
      fail "zsh: '${zsh_words[$i]}' completes to '${zsh_actual[$i]-}', not '${zsh_expected[$i]}'"
  done
fi

# Each option of each help, of the program and of every verb, is in the fish completion.
for program in traverse-average traverse-archive traverse-plot make-run; do
  fish=$completions/fish/$program.fish
  [ -f "$fish" ] || { fail "no fish completion of $program"; continue; }
  helps=("$("$build_dir/$program" --help)")
  for verb in $(sed -n '/^Verbs:$/,/^$/p' <<<"${helps[0]}" | sed -n 's/^  \([a-z][a-z-]*\)  .*/\1/p'); do
    helps+=("$("$build_dir/$program" "$verb" --help)")
    grep -q -- "-a $verb " "$fish" || fail "the fish completion of $program lacks the verb $verb"
  done
  for help in "${helps[@]}"; do
    for option in $(sed -n '/^Options:$/,/^$/p' <<<"$help" | grep -oE '^  (-[a-zA-Z], )?--[a-z][-a-z0-9]*' | grep -oE -- '--[a-z][-a-z0-9]*'); do
      grep -q -- "-l ${option#--} " "$fish" || fail "the fish completion of $program lacks $option"
    done
  done
done

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "completions: every program's verbs and options"
