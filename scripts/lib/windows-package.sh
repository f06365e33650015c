# Sourced by windows-check: the Windows zip, unpacked into a fresh folder and used from
# there alone under wine: the example script, verify on the example, and every program's
# --help. Needs wine, build_dir (where the package target has run) and linux_dir; sets
# package_status to 0 or 1.

package_fail() {
  echo "package: $*"
  package_status=1
}

check_package_under_wine() {
  package_status=0
  local zip unpacked output status
  zip=$(find "$build_dir" -maxdepth 1 -name 'traverse-average-*-win64.zip')
  if [ "$(wc -l <<<"$zip")" -ne 1 ] || [ ! -f "$zip" ]; then
    package_fail "not one traverse-average-VERSION-win64.zip in $build_dir"
    return
  fi
  local fresh=$build_dir/package-check
  rm -rf "$fresh"
  mkdir -p "$fresh"
  (cd "$fresh" && cmake -E tar xf "$zip")
  unpacked=$fresh/$(basename "$zip" .zip)
  [ -d "$unpacked" ] || { package_fail "$(basename "$zip") does not unpack into its own folder"; return; }
  local expected
  for expected in traverse-average.exe traverse-archive.exe traverse-plot.exe make-run.exe README.md LICENSE \
    run-example.cmd example/RUN1.DT1 example/RUN1.DT2; do
    [ -f "$unpacked/$expected" ] || package_fail "no $expected"
  done
  local page
  for page in "$source_dir"/docs/*.1; do
    grep -q '<html' "$unpacked/manual/$(basename "$page").html" 2>/dev/null ||
      package_fail "no manual page $(basename "$page") as HTML"
  done

  status=0
  output=$(cd "$unpacked" && "$wine" cmd /c run-example.cmd </dev/null 2>&1) || status=$?
  [ "$status" -eq 0 ] || package_fail "run-example.cmd ended with $status: $output"
  (cd "$fresh" && cp "$source_dir/examples/RUN1.DT1" "$source_dir/examples/RUN1.DT2" . &&
    printf '\n\n\n' | "$linux_dir/traverse-average" RUN1.DT1 RUN1.DT2 linux.TAV >/dev/null)
  cmp -s "$unpacked/example/RUN1.TAV" "$fresh/linux.TAV" ||
    package_fail "the example's averages differ from the Linux program's"

  status=0
  output=$(cd "$unpacked" && "$wine" traverse-archive.exe verify example </dev/null 2>&1) || status=$?
  [ "$status" -eq 0 ] && grep -q '^example.RUN1: identical' <<<"$output" ||
    package_fail "verify on the example ended with $status: $output"

  local program
  for program in traverse-average traverse-archive traverse-plot make-run; do
    status=0
    output=$(cd "$unpacked" && "$wine" "$program.exe" --help </dev/null 2>&1) || status=$?
    [ "$status" -eq 0 ] && grep -qi 'usage' <<<"$output" ||
      package_fail "$program --help ended with $status"
  done
  echo "the Windows package: $([ "$package_status" -eq 0 ] && echo ok || echo FAILED)"
}
