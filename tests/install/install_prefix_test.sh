#!/usr/bin/env bash
# cmake --install into a temporary prefix puts the programs, the manual pages and the
# copyright file in the standard places, and the installed program averages the bundled
# example run exactly as the program of the build tree does.
# Usage: install_prefix_test.sh BUILD_DIR SOURCE_DIR BUILT_PROGRAM
set -euo pipefail

build_dir=$1
source_dir=$2
built_program=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/install-prefix-test.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../lib/failures.sh"

prefix=$work/prefix
if ! cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install failed"
  exit 1
fi

installed=$prefix/bin/traverse-average
[ -f "$installed" ] && [ -x "$installed" ] || fail "no executable bin/traverse-average"
for page in "$source_dir"/docs/*.1; do
  manual=$prefix/share/man/man1/$(basename "$page")
  if [ -f "$manual" ]; then
    cmp -s "$manual" "$page" || fail "the installed $(basename "$page") differs from docs/"
  else
    fail "no share/man/man1/$(basename "$page")"
  fi
done
[ -f "$prefix/share/doc/traverse-average/copyright" ] ||
  fail "no share/doc/traverse-average/copyright"
for program in "$prefix"/bin/*; do
  [ -f "$prefix/share/man/man1/$(basename "$program").1" ] ||
    fail "bin/$(basename "$program") is installed without a manual page"
done
if [ -x "$build_dir/traverse-plot" ]; then
  [ -x "$prefix/bin/traverse-plot" ] || fail "traverse-plot is built but not installed"
  cmp -s "$prefix/share/man/man1/traverse-plot.1" "$source_dir/docs/traverse-plot.1" ||
    fail "share/man/man1/traverse-plot.1 is missing or differs from docs/traverse-plot.1"
fi
[ "$failures" -eq 0 ] || exit 1

# The example run, averaged by the installed program with the names as command-line words
# and blank answers.
mkdir "$work/installed" "$work/built"
for directory in installed built; do
  cp "$source_dir/examples/RUN1.DT1" "$source_dir/examples/RUN1.DT2" "$work/$directory/"
done
cd "$work/installed"
status=0
printf '\n\n\n' | "$installed" RUN1.DT1 RUN1.DT2 RUN1.TAV >stdout 2>stderr || status=$?
[ "$status" -eq 0 ] || fail "the installed program ended with status $status: $(cat stderr)"
[ ! -s stderr ] || fail "the installed program wrote to standard error: $(cat stderr)"
tail -c 30 stdout | cmp -s - <(printf 'Stop - Program terminated.\r\n\r\n') ||
  fail "standard output does not end with the stop message: $(od -c stdout | tail -3)"
[ -f RUN1.TAV ] || { fail "no RUN1.TAV written"; exit 1; }

points=$(sed -n '3{s/^\(...\).*/\1/;s/ //g;p}' RUN1.DT1)
[ "$(wc -l <RUN1.TAV)" -eq $((4 + points)) ] ||
  fail "RUN1.TAV has $(wc -l <RUN1.TAV) lines for $points points"
[ "$(sed -n 1p RUN1.TAV)" = $'\r' ] || fail "line 1 of RUN1.TAV is not empty"
sed -n 3p RUN1.TAV | grep -q "^ *$points Y points   Freq " ||
  fail "line 3 of RUN1.TAV is \"$(sed -n 3p RUN1.TAV)\""

(cd "$work/built" && printf '\n\n\n' | "$built_program" RUN1.DT1 RUN1.DT2 RUN1.TAV >/dev/null)
cmp -s RUN1.TAV "$work/built/RUN1.TAV" ||
  fail "the installed program's averages differ from the build tree program's"

# Typed answers instead of words give the same table.
status=0
printf 'RUN1.DT1\nRUN1.DT2\nTYPED.TAV\n' | "$installed" >/dev/null 2>stderr || status=$?
[ "$status" -eq 0 ] || fail "typed names: status $status: $(cat stderr)"
cmp -s TYPED.TAV RUN1.TAV || fail "typed names give another table than command-line words"

# An existing averages file is refused and left as it was.
cp RUN1.TAV before.TAV
status=0
printf '\n\n\n' | "$installed" RUN1.DT1 RUN1.DT2 RUN1.TAV >/dev/null 2>stderr || status=$?
[ "$status" -eq 1 ] || fail "an existing averages file gave status $status"
cmp -s stderr <(printf '\r\nrun-time error F6415: OPEN(RUN1.TAV)\r\n- file already exists\r\n') ||
  fail "the report for an existing averages file is: $(od -c stderr | head -5)"
cmp -s RUN1.TAV before.TAV || fail "the existing averages file was changed"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "installed into $prefix and averaged the example run ($points points)"
