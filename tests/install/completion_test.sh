#!/usr/bin/env bash
# The generated bash and fish completions offer the verbs and options that the programs
# have, file names where a file is wanted and nothing for a number, and the fish completion
# names every option of every help. A table of command lines, each completed by bash and by
# fish (which must be installed).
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

while IFS='|' read -r words expected; do
  read -r -a line <<<"$words"
  [ "${words: -1}" = " " ] && line+=("")
  actual=$(complete_line "${line[@]}")
  [ "$actual" = "$expected" ] || fail "bash: '$words' completes to '$actual', not '$expected'"
  if command -v fish >/dev/null; then
    actual=$(fish_line "$words")
    [ "$actual" = "$expected" ] || fail "fish: '$words' completes to '$actual', not '$expected'"
  fi
done <<'EOF_TABLE'
traverse-archive ve|verify
traverse-archive |average check export report verify
traverse-archive verify --acc|--accept-transfer-damage
traverse-archive average --j|--jobs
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
