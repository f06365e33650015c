# Sourced by windows-check: the tools under wine on an archive whose folders and runs are
# named in German, Greek and Japanese, with blanks, against the Linux build on a copy of it.
# Needs wine, build_dir, linux_dir and source_dir; sets names_status to 0 or 1.

# names_archive DIR: the archive, in DIR. One run ends early, so that a failure is compared too.
names_archive() {
  local top="$1/Grenzschicht Müller" examples=$source_dir/examples run
  mkdir -p "$top/Μετρήσεις 2024"
  for run in "Messung_Δp" "測定 一" "Grenzschicht Müller"; do
    cp "$examples/RUN1.DT1" "$top/$run.DT1"
    cp "$examples/RUN1.DT2" "$top/$run.DT2"
  done
  cp "$examples/RUN1.DT1" "$top/Μετρήσεις 2024/Δp kurz.DT1"
  head -c 3000 "$examples/RUN1.DT2" >"$top/Μετρήσεις 2024/Δp kurz.DT2"
}

# names_same LABEL WINDOWS-FILE LINUX-FILE [console]: the same text, once the backslashes
# of Windows are read as slashes and, for what went to the console, its CR LF as LF.
names_same() {
  local translate=(tr '\\' /)
  [ "${4-}" != console ] || translate=(sed -e 's/\r$//' -e 's|\\|/|g')
  if ! diff <("${translate[@]}" <"$2") "$3" >"$2.diff"; then
    echo "$1: the Windows tool says otherwise than the Linux one:"
    head -n 20 "$2.diff"
    names_status=1
  fi
}

# names_run SIDE FILE COMMAND...: runs a tool in the side's copy of the archive, keeping its
# output and status in FILE.
names_run() {
  local side=$1 file=$2
  shift 2
  local status=0
  (cd "$names_dir/$side" && "$@" </dev/null >"$file" 2>&1) || status=$?
  echo "status $status" >>"$file"
}

check_names_under_wine() {
  names_status=0
  names_dir=$build_dir/names
  rm -rf "$names_dir"
  mkdir -p "$names_dir/windows" "$names_dir/linux" "$names_dir/out"
  names_archive "$names_dir/windows"
  names_archive "$names_dir/linux"
  local top="Grenzschicht Müller" out=$names_dir/out verb
  local windows_tool=("$wine" "$build_dir/traverse-archive.exe")
  local linux_tool=("$linux_dir/traverse-archive")

  names_run windows "$out/average.windows" "${windows_tool[@]}" average -r -j 2 "$top"
  names_run linux "$out/average.linux" "${linux_tool[@]}" average -r -j 2 "$top"
  names_same "average" "$out/average.windows" "$out/average.linux" console
  grep -q '^status 1$' "$out/average.linux" ||
    { echo "average: the run that ends early did not fail"; names_status=1; }
  local averages
  while IFS= read -r -d '' averages; do
    cmp -s "$names_dir/windows/$averages" "$names_dir/linux/$averages" ||
      { echo "average: $averages differs from the Linux tool's"; names_status=1; }
  done < <(cd "$names_dir/linux" && find . -name '*.TAV' -print0)
  [ "$(cd "$names_dir/windows" && find . -name '*.TAV' | wc -l)" -eq 3 ] ||
    { echo "average: not three averages files under wine"; names_status=1; }

  for verb in verify check; do
    names_run windows "$out/$verb.windows" "${windows_tool[@]}" $verb -r "$top"
    names_run linux "$out/$verb.linux" "${linux_tool[@]}" $verb -r "$top"
    names_same "$verb" "$out/$verb.windows" "$out/$verb.linux" console
  done

  names_run windows "$out/export.windows" "${windows_tool[@]}" export -r -o "../out/Δp export.csv" "$top"
  names_run linux "$out/export.linux" "${linux_tool[@]}" export -r -o "../out/linux.csv" "$top"
  names_same "export" "$out/export.windows" "$out/export.linux" console
  names_same "export's CSV" "$out/Δp export.csv" "$out/linux.csv"
  grep -q "^\"\\?$top\\\\Messung_Δp" "$out/Δp export.csv" ||
    { echo "export: the CSV does not hold the run's UTF-8 name"; names_status=1; }

  names_run windows "$out/report.windows" "${windows_tool[@]}" report -r -o "../out/Bericht Δp.html" "$top"
  names_run linux "$out/report.linux" "${linux_tool[@]}" report -r -o "../out/linux.html" "$top"
  names_same "report" "$out/report.windows" "$out/report.linux" console
  names_same "report's HTML" "$out/Bericht Δp.html" "$out/linux.html"

  names_run windows "$out/plot.windows" "$wine" "$build_dir/traverse-plot.exe" \
    "$top/Messung_Δp.TAV" "../out/測定 Δp.svg"
  names_run linux "$out/plot.linux" "$linux_dir/traverse-plot" "$top/Messung_Δp.TAV" "../out/linux.svg"
  names_same "traverse-plot" "$out/plot.windows" "$out/plot.linux" console
  cmp -s "$out/測定 Δp.svg" "$out/linux.svg" ||
    { echo "traverse-plot: the picture differs from the Linux tool's"; names_status=1; }
  echo "names outside ASCII: $([ "$names_status" -eq 0 ] && echo ok || echo FAILED)"
}
