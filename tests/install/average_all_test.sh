#!/usr/bin/env bash
# scripts/average-all: how it hands a run to the program (command-line words, blank
# answers, inside the run directory, several runs at once), and, with the real program,
# its report, its skips and its exit status over a directory of runs.
# Usage: average_all_test.sh AVERAGE_ALL PROGRAM
set -euo pipefail

average_all=$1
program=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/average-all-test.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# expect_line OUTPUT LINE: OUTPUT holds LINE as a whole line.
expect_line() {
  grep -qxF -- "$2" <<<"$1" || fail "no line \"$2\" in:"$'\n'"$1"
}

# write_run DIR NAME POINTS [SAMPLE_BYTES]: a run description with a title naming the run
# and U offset -0.25, and a sample file of zeros, 10240 bytes per point unless given.
write_run() {
  local directory=$1 name=$2 points=$3
  local bytes=${4:-$((10240 * points))}
  {
    printf '\n'
    printf 'Run %s\n' "$name"
    printf '%3d%11s%11s%11s%11s%11s%11s\n' "$points" -0.25 0.0 1.0 1.0 0.001 2.5
    local point
    for ((point = 1; point <= points; point++)); do
      printf '%10s' "0.0$point"
      if ((point % 7 == 0 || point == points)); then printf '\n'; fi
    done
  } >"$directory/$name.DT1"
  head -c "$bytes" /dev/zero >"$directory/$name.DT2"
}

# ---------------------------------------------------------------------------------------
# How a run reaches the program, seen by a stand-in that records what it gets. The three
# stand-ins wait for each other, so they pass only when they run at the same time.
fake=$work/fake-program
cat >"$fake" <<'EOF'
#!/usr/bin/env bash
log=$FAKE_LOG/$$
{
  printf 'directory=%s\n' "$PWD"
  printf 'words=%d\n' $#
  printf 'word=%s\n' "$@"
  printf 'input=%s\n' "$(od -An -c | tr -s ' ')"
} >"$log"
touch "$FAKE_BARRIER/$$"
for ((i = 0; i < 200; i++)); do
  [ "$(ls "$FAKE_BARRIER" | wc -l)" -ge "$FAKE_TOGETHER" ] && break
  sleep 0.1
done
if [ "$(ls "$FAKE_BARRIER" | wc -l)" -lt "$FAKE_TOGETHER" ]; then
  echo "ran alone" >&2
  exit 7
fi
echo "averages" >"$3"
EOF
chmod +x "$fake"

runs=$work/fake-runs
mkdir -p "$runs" "$work/log" "$work/barrier"
for name in alpha beta gamma; do
  write_run "$runs" "$name" 1
done
status=0
output=$(FAKE_LOG=$work/log FAKE_BARRIER=$work/barrier FAKE_TOGETHER=3 \
  "$average_all" -p "$fake" -j 3 "$runs" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "three runs at once: status $status:"$'\n'"$output"
for name in alpha beta gamma; do
  expect_line "$output" "$name: ok"
done
[ "$(ls "$work/log" | wc -l)" -eq 3 ] || fail "the program ran $(ls "$work/log" | wc -l) times"
for name in alpha beta gamma; do
  log=$(grep -lx "word=$name.DT1" "$work"/log/* || true)
  if [ -z "$log" ]; then
    fail "no run of the program got $name.DT1"
    continue
  fi
  expected=$(printf 'directory=%s\nwords=3\nword=%s.DT1\nword=%s.DT2\nword=%s.TAV\ninput= \\n \\n \\n' \
    "$(cd "$runs" && pwd)" "$name" "$name" "$name")
  [ "$(cat "$log")" = "$expected" ] ||
    fail "the program got for $name:"$'\n'"$(cat "$log")"$'\n'"instead of:"$'\n'"$expected"
done

# The program can also be named by TRAVERSE_AVERAGE; -p wins over it.
rm -f "$runs"/*.TAV "$work"/log/* "$work"/barrier/*
status=0
output=$(FAKE_LOG=$work/log FAKE_BARRIER=$work/barrier FAKE_TOGETHER=1 \
  TRAVERSE_AVERAGE=$fake "$average_all" -j 1 "$runs" 2>&1) || status=$?
[ "$status" -eq 0 ] && [ "$(ls "$work/log" | wc -l)" -eq 3 ] ||
  fail "TRAVERSE_AVERAGE was not used: status $status:"$'\n'"$output"
rm -f "$runs"/*.TAV
status=0
output=$(TRAVERSE_AVERAGE=/nonexistent/program "$average_all" -p "$program" "$runs" 2>&1) ||
  status=$?
[ "$status" -eq 0 ] || fail "-p did not win over TRAVERSE_AVERAGE: status $status:"$'\n'"$output"

# ---------------------------------------------------------------------------------------
# The real program over a directory of runs, some of which cannot succeed.
runs=$work/runs
mkdir "$runs"
write_run "$runs" RUN1 3
write_run "$runs" RUN9 9
write_run "$runs" "run two" 1
write_run "$runs" " leading blank" 2
write_run "$runs" con 1
write_run "$runs" low 2
mv "$runs/low.DT1" "$runs/low.dt1"
mv "$runs/low.DT2" "$runs/low.dt2"
write_run "$runs" SHORT 2 $((10240 + 100))
write_run "$runs" DONE 1
printf 'averaged before\n' >"$runs/DONE.TAV"
write_run "$runs" LONELY 1
rm "$runs/LONELY.DT2"
long=$(printf 'L%.0s' {1..76})
write_run "$runs" "$long" 1

status=0
output=$("$average_all" -p "$program" "$runs" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "a directory with failing runs gave status $status"
for line in "RUN1: ok" "RUN9: ok" "run two: ok" " leading blank: ok" "con: ok" "low: ok" \
  "DONE: skipped (DONE.TAV exists)" "LONELY: failed (LONELY.DT2 not found)" \
  "$long: failed ($long.DT1 is longer than 79 bytes)" "SHORT: failed (status 1)"; do
  expect_line "$output" "$line"
done
report=$(grep -A2 -xF "SHORT: failed (status 1)" <<<"$output" | tail -n +2)
[ "$report" = $'    run-time error F6501: READ(SHORT.DT2)\n    - end of file encountered' ] ||
  fail "the report of SHORT is:"$'\n'"$report"
# Nothing but one line per run and the indented report of SHORT.
[ "$(grep -vc '^    ' <<<"$output")" -eq 10 ] || fail "not one line per run:"$'\n'"$output"
[ "$(grep -c '^    ' <<<"$output")" -eq 2 ] || fail "stray report lines:"$'\n'"$output"

[ "$(cat "$runs/DONE.TAV")" = "averaged before" ] || fail "the skipped run's DONE.TAV changed"
for name in SHORT LONELY "$long"; do
  [ ! -e "$runs/$name.TAV" ] || fail "$name.TAV was written for a failed run"
done
[ ! -e "$runs/low.TAV" ] && [ -f "$runs/low.tav" ] || fail "low.dt1 did not give low.tav"
check_averages() {
  local file=$1 name=$2 points=$3
  [ -f "$file" ] || { fail "no $file"; return; }
  [ "$(sed -n 2p "$file" | sed 's/ *\r$//')" = "Run $name" ] ||
    fail "$file has the title \"$(sed -n 2p "$file")\""
  [ "$(wc -l <"$file")" -eq $((4 + points)) ] || fail "$file has not $((4 + points)) lines"
}
check_averages "$runs/RUN1.TAV" RUN1 3
check_averages "$runs/RUN9.TAV" RUN9 9
check_averages "$runs/run two.TAV" "run two" 1
check_averages "$runs/ leading blank.TAV" " leading blank" 2
check_averages "$runs/con.TAV" con 1
check_averages "$runs/low.tav" low 2

# The table is the program's own: the same as a run of the program by hand.
mkdir "$work/by-hand"
cp "$runs/RUN9.DT1" "$runs/RUN9.DT2" "$work/by-hand/"
(cd "$work/by-hand" && printf '\n\n\n' | "$program" RUN9.DT1 RUN9.DT2 RUN9.TAV >/dev/null)
cmp -s "$runs/RUN9.TAV" "$work/by-hand/RUN9.TAV" || fail "RUN9.TAV differs from a run by hand"

# Once the failing runs are gone, a second pass skips everything and succeeds.
rm -f "$runs"/SHORT.* "$runs"/LONELY.* "$runs/$long".*
cp "$runs/RUN1.TAV" "$work/RUN1.before"
status=0
output=$("$average_all" -p "$program" "$runs" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "a directory of averaged runs gave status $status:"$'\n'"$output"
[ "$(grep -c ': skipped (.*exists)$' <<<"$output")" -eq 7 ] ||
  fail "the second pass did not skip all seven runs:"$'\n'"$output"
expect_line "$output" "low: skipped (low.tav exists)"
cmp -s "$runs/RUN1.TAV" "$work/RUN1.before" || fail "a skipped run's averages file changed"

# A directory of good runs only.
rm -f "$runs"/*.TAV "$runs"/*.tav
status=0
output=$("$average_all" -p "$program" "$runs" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "a directory of good runs gave status $status:"$'\n'"$output"
[ "$(grep -c ': ok$' <<<"$output")" -eq 7 ] || fail "not seven runs ok:"$'\n'"$output"

# ---------------------------------------------------------------------------------------
# Wrong use.
status=0
"$average_all" -p "$program" "$work/no-such-directory" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a missing directory gave status $status"
status=0
"$average_all" -p "$work/no-such-program" "$runs" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a missing program gave status $status"
mkdir "$work/empty"
status=0
output=$("$average_all" -p "$program" "$work/empty" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "an empty directory gave status $status"
[ -n "$output" ] || fail "an empty directory gave no message"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "average-all: all checks passed"
