# Sourced by windows-check: traverse-archive's children under wine, with a stand-in for the
# averaging program (tests/windows/stand_in_program.c): a hundred at once, average
# interrupted or killed and verify interrupted while they run, and the console control
# handler for every event.
# Needs wine, build_dir (with the programs of tests/windows built) and source_dir; sets
# children_status to 0 or 1.

# The Windows form of a Linux path, on the drive where wine shows the root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# children_archive DIR COUNT: COUNT runs in DIR/runs, and DIR/marks for the stand-ins.
children_archive() {
  local i
  mkdir -p "$1/runs" "$1/marks"
  for ((i = 1; i <= $2; i++)); do
    cp "$source_dir/examples/RUN1.DT1" "$1/runs/R$i.DT1"
    cp "$source_dir/examples/RUN1.DT2" "$1/runs/R$i.DT2"
  done
}

children_fail() {
  echo "children: $*"
  children_status=1
}

# children_stopped DIR SIGNAL STATUS: four stand-ins that would linger 4 s and then mark
# that they lived on; the tool gets SIGNAL once all have started and must end with STATUS,
# and not one stand-in, nor the directory's lock, may outlive it.
children_stopped() {
  local dir=$1 signal=$2 expected=$3 tool status=0 waited
  children_archive "$dir" 4
  (cd "$dir/runs" && STAND_IN_DIR=$(windows_path "$dir/marks") STAND_IN_MODE="linger 4" \
    exec "$wine" "$build_dir/traverse-archive.exe" average -j 4 \
    --program "$(windows_path "$stand_in")" . </dev/null >"$dir/output" 2>&1) &
  tool=$!
  for ((waited = 0; waited < 300; waited++)); do
    [ "$(find "$dir/marks" -name '*.started' | wc -l)" -lt 4 ] || break
    sleep 0.1
  done
  if [ "$signal" = INT ]; then
    # Meanwhile the directory is locked: a second average does not wait and names the holder.
    local second status2=0
    second=$(cd "$dir/runs" && "$wine" "$build_dir/traverse-archive.exe" average --no-wait . \
      </dev/null 2>&1) || status2=$?
    [ "$status2" -eq 4 ] && grep -q 'process [0-9]* is averaging there' <<<"$second" ||
      children_fail "a second average ended with $status2: $second"
  fi
  kill "-$signal" "$tool"
  { wait "$tool"; } 2>/dev/null || status=$?
  [ "$status" -eq "$expected" ] ||
    children_fail "SIG$signal: the tool ended with $status, not $expected: $(cat "$dir/output")"
  sleep 5
  [ -z "$(find "$dir/marks" -name '*.late')" ] || children_fail "SIG$signal: a child outlived the tool"
  [ ! -e "$dir/runs/.traverse-archive-average.lock" ] ||
    children_fail "SIG$signal: the directory's lock file was left"
  # Each stand-in wrote its temporary averages file; an interrupted tool removes them.
  if [ "$signal" = INT ] && [ -n "$(find "$dir/runs" -name '*.tmp')" ]; then
    children_fail "SIGINT: temporary files were left in the archive"
  fi
}

# verify interrupted while two stand-ins write into its scratch folder: it ends with 130
# and leaves neither the folder nor a file of a child's error output in the temporary folder.
children_verify_interrupted() {
  local dir=$1 tool status=0 waited run
  children_archive "$dir" 2
  for run in R1 R2; do echo stored >"$dir/runs/$run.TAV"; done
  local temporary
  temporary=$WINEPREFIX/drive_c/users/$(id -un)/Temp
  (cd "$dir/runs" && STAND_IN_DIR=$(windows_path "$dir/marks") STAND_IN_MODE="linger 4" \
    exec "$wine" "$build_dir/traverse-archive.exe" verify -j 2 \
    --program "$(windows_path "$stand_in")" . </dev/null >"$dir/output" 2>&1) &
  tool=$!
  for ((waited = 0; waited < 300; waited++)); do
    [ "$(find "$dir/marks" -name '*.started' | wc -l)" -lt 2 ] || break
    sleep 0.1
  done
  [ -n "$(find "$temporary" -mindepth 1 -maxdepth 1 -name 'traverse-archive-*' -type d)" ] ||
    children_fail "verify: no scratch folder while its children ran"
  kill -INT "$tool"
  { wait "$tool"; } 2>/dev/null || status=$?
  [ "$status" -eq 130 ] || children_fail "verify: SIGINT ended it with $status: $(cat "$dir/output")"
  [ -z "$(find "$temporary" -mindepth 1 -maxdepth 1 -name 'traverse-archive-*')" ] ||
    children_fail "verify: an interrupted verify left its scratch folder or error files"
}

check_children_under_wine() {
  children_status=0
  local dir=$build_dir/children
  rm -rf "$dir"
  mkdir -p "$dir"
  stand_in=$build_dir/stand-in-program.exe

  # A hundred at once: the first 64 to start end only once the tool has published the
  # results of the other 36, so a tool that waits on at most 64 children never gets there.
  children_archive "$dir/hundred" 100
  local report status=0
  report=$(cd "$dir/hundred/runs" && STAND_IN_DIR=$(windows_path "$dir/hundred/marks") \
    STAND_IN_MODE="relay 100 64" "$wine" "$build_dir/traverse-archive.exe" average -j 100 \
    --program "$(windows_path "$stand_in")" . </dev/null 2>&1) || status=$?
  [ "$status" -eq 0 ] && [ "$(tail -n 1 <<<"$report" | tr -d '\r')" = "100 runs: 100 averaged" ] ||
    children_fail "-j 100 ended with $status: $(tail -n 3 <<<"$report")"

  # Ctrl-C reaches a console program under wine as SIGINT.
  children_stopped "$dir/interrupted" INT 130
  children_stopped "$dir/killed" KILL 137
  children_verify_interrupted "$dir/verify"
  # Ctrl-Break and a closed console cannot be sent to a program under wine without a
  # console of its own; the handler is called here as the system would call it.
  local event marks
  for event in ctrl-c ctrl-break close logoff shutdown; do
    marks=$dir/event-$event
    mkdir -p "$marks"
    STAND_IN_DIR=$(windows_path "$marks") STAND_IN_MODE="linger 2" \
      "$wine" "$build_dir/console_control_check.exe" "$event" "$(windows_path "$stand_in")" \
      "$(windows_path "$marks")" </dev/null >/dev/null || children_fail "the $event event"
  done
  sleep 3
  [ -z "$(find "$dir" -name '*.late')" ] || children_fail "a child lived on after a console event"

  # The tool's file for a child's error output is deleted with its last handle, kills included.
  [ -z "$(find "$WINEPREFIX/drive_c" -name 'traverse-archive-*.tmp')" ] ||
    children_fail "a file of a child's error output was left in the temporary folder"
  echo "children under wine: $([ "$children_status" -eq 0 ] && echo ok || echo FAILED)"
}
