# Shared by the checks that run another build of traverse-average (another system or
# processor) beside the native one: one table of cases, run on both builds, every byte
# compared. Sourced; set before calling compare_builds:
#   reference_command, candidate_command  arrays: the program, after any runner
#   candidate_label                        how the candidate is named in the report

e=$(printf '\303\251') # a letter outside ASCII, in UTF-8

# sample_words COUNT SEED MASK: COUNT little-endian 32-bit words of a fixed pseudo-random
# sequence (so every run gets the same file), each ANDed with MASK and read as signed.
sample_words() {
  local count=$1 state=$2 mask=$3 i word bytes chunk=
  for ((i = 0; i < count; i++)); do
    state=$(((state * 1103515245 + 12345) & 0xffffffff))
    word=$(((state ^ (state >> 13) * 7919) & mask))
    # Every other word negated, so that small masks give both signs.
    if ((i % 2)); then word=$(((-word) & 0xffffffff)); fi
    printf -v bytes '\\x%02x\\x%02x\\x%02x\\x%02x' $((word & 255)) $((word >> 8 & 255)) \
      $((word >> 16 & 255)) $((word >> 24 & 255))
    chunk+=$bytes
    if ((${#chunk} >= 4096)); then printf '%b' "$chunk"; chunk=; fi
  done
  printf '%b' "$chunk"
}

# description_file TITLE COUNT CONSTANTS POSITIONS: a run description with the six constants
# as given (a string of 66 columns) and the position fields (a string of 10-column fields).
description_file() {
  printf 'written by the build comparison\r\n%s\r\n%3s%s\r\n%s\r\n' "$1" "$2" "$3" "$4"
}

# prepare_fixtures DIR EXAMPLES: the run files every case finds in its directory: the
# bundled example, a copy of it under a name outside ASCII, a directory, and runs that reach
# the corners of the arithmetic.
prepare_fixtures() {
  local dir=$1 examples=$2
  mkdir -p "$dir"
  cp "$examples/RUN1.DT1" "$examples/RUN1.DT2" "$dir/"
  cp "$examples/RUN1.DT1" "$dir/R${e}1.DT1"
  mkdir "$dir/FOLDER.DT1"
  local positions
  positions=$(printf '%10s' 0.0005 0.001 1.5-3 2 0.0125 1E-2 0.05)
  # Samples over the whole 32-bit range: wrapping products, sums far beyond 2^24.
  description_file "Full-range samples" 7 \
    "$(printf '%11s' -0.25 1.5-3 2.5 17500 0.00390625 9.9994)" "$positions" >"$dir/WIDE.DT1"
  sample_words $((7 * 5 * 512)) 1 0xffffffff >"$dir/WIDE.DT2"
  # Samples within 2^12: where single-precision steps are exact.
  description_file "Small samples" 7 \
    "$(printf '%11s' -1.0 -0.0625 2.5 1.75 0.00390625 1.024)" "$positions" >"$dir/SMALL.DT1"
  sample_words $((7 * 5 * 512)) 2 0xfff >"$dir/SMALL.DT2"
  # Samples around 2^24, where a single-precision shortcut would round.
  description_file "Samples beyond 2^24" 7 \
    "$(printf '%11s' 0.0 0.0 1.0 1.0 1.0 9.9996)" "$positions" >"$dir/EDGE.DT1"
  sample_words $((7 * 5 * 512)) 3 0x1ffffff >"$dir/EDGE.DT2"
  # A result beyond a 32-bit real, and a position that overflows only when scaled to mm.
  description_file "Overflowing factors" 2 \
    "$(printf '%11s' 0.0 0.0 1E30 1E30 1.0 2.5)" "$(printf '%10s' 0.001 0.002)" >"$dir/HUGE.DT1"
  description_file "Overflowing position" 2 \
    "$(printf '%11s' 0.0 0.0 1.0 1.0 0.001 2.5)" "$(printf '%10s' 0.001 1.0E36)" >"$dir/FAR.DT1"
  cp "$dir/WIDE.DT2" "$dir/HUGE.DT2"
  cp "$dir/SMALL.DT2" "$dir/FAR.DT2"
}

# run_case NAME pipe|file INPUT [WORD ...]   (INPUT as for printf %b): runs one case on both
# builds, each in a fresh copy of the fixtures, and compares every file left behind,
# standard output, standard error and the exit status.
run_case() {
  local name=$1 kind=$2 input=$3
  shift 3
  cases=$((cases + 1))
  local side
  for side in reference candidate; do
    local dir=$work/$name/$side command=()
    if [ "$side" = reference ]; then
      command=("${reference_command[@]}")
    else
      command=("${candidate_command[@]}")
    fi
    mkdir -p "$dir"
    cp -R "$work/fixtures" "$dir/run"
    printf '%b' "$input" >"$dir/input"
    local status=0
    if [ "$kind" = pipe ]; then
      (cd "$dir/run" && cat "$dir/input" | "${command[@]}" "$@" \
        >"$dir/stdout" 2>"$dir/stderr") || status=$?
    else
      (cd "$dir/run" && "${command[@]}" "$@" <"$dir/input" \
        >"$dir/stdout" 2>"$dir/stderr") || status=$?
    fi
    echo "$status" >"$dir/status"
    (cd "$dir/run" && LC_ALL=C ls -A) >"$dir/names"
  done
  local left=$work/$name/reference right=$work/$name/candidate same=yes file
  for file in stdout stderr status names; do
    cmp -s "$left/$file" "$right/$file" || same=no
  done
  diff -r "$left/run" "$right/run" >/dev/null || same=no
  if [ "$same" = yes ]; then
    echo "same       $name (status $(cat "$left/status"))"
  else
    differences=$((differences + 1))
    echo "DIFFERENT  $name"
    for file in stdout stderr status names; do
      if ! cmp -s "$left/$file" "$right/$file"; then
        echo "  $file, native:"; od -c "$left/$file" | head -n 8 | sed 's/^/    /'
        echo "  $file, $candidate_label:"; od -c "$right/$file" | head -n 8 | sed 's/^/    /'
      fi
    done
    diff -r "$left/run" "$right/run" | sed 's/^/  /' || true
  fi
}

# compare_builds WORK EXAMPLES: the whole table; sets cases and differences.
compare_builds() {
  work=$1
  rm -rf -- "$work"
  prepare_fixtures "$work/fixtures" "$2"
  cases=0
  differences=0
  run_case example pipe '\n\n\n' RUN1.DT1 RUN1.DT2 RUN1.TAV
  run_case typed-names file 'RUN1.DT1\nRUN1.DT2\nOUT.TAV\n'
  run_case typed-crlf pipe 'RUN1.DT1\r\nRUN1.DT2\r\nout.tav\r\n'
  run_case missing-input file 'NONE.DT1\n'
  run_case missing-directory file 'NO/X.DT1\n'
  run_case directory-as-input file 'FOLDER.DT1\n'
  run_case existing-output file 'RUN1.DT1\nRUN1.DT2\nRUN1.DT1\n'
  run_case input-ends-early file 'RUN1.DT1\n'
  run_case blank-name-at-end-of-input file '\n\nRUN1.DT2\n' RUN1.DT1
  run_case averages-to-nul file 'RUN1.DT1\nRUN1.DT2\nnul\n'
  run_case averages-to-con file 'RUN1.DT1\nRUN1.DT2\nCON.TAV\n'
  run_case averages-to-err file 'RUN1.DT1\nRUN1.DT2\nerr\n'
  run_case sample-file-con file 'RUN1.DT1\ncon\n'
  run_case utf8-names file "R${e}1.DT1\nRUN1.DT2\n${e}.TAV\n"
  run_case utf8-words pipe '\n\n\n' "R${e}1.DT1" RUN1.DT2 "${e}t${e} x.TAV"
  run_case full-range-samples file 'WIDE.DT1\nWIDE.DT2\nWIDE.TAV\n'
  run_case small-samples file 'SMALL.DT1\nSMALL.DT2\nSMALL.TAV\n'
  run_case samples-beyond-2-24 file 'EDGE.DT1\nEDGE.DT2\nEDGE.TAV\n'
  run_case overflowing-factors file 'HUGE.DT1\nHUGE.DT2\nHUGE.TAV\n'
  run_case overflowing-position file 'FAR.DT1\nFAR.DT2\nFAR.TAV\n'
}
