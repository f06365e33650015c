#!/usr/bin/env bash
# CPack builds a Debian package that holds the program and its manual page (compressed,
# as Debian keeps them) under /usr, with the package fields filled in, and the packaged
# program runs.
# Usage: debian_package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION BUILT_PROGRAM
set -euo pipefail

cpack=$1
build_dir=$2
source_dir=$3
version=$4
built_program=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/debian-package-test.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
command -v dpkg-deb >/dev/null || { echo "FAIL: dpkg-deb is not installed"; exit 1; }

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! (cd "$build_dir" && "$cpack" --config CPackConfig.cmake -G DEB -B "$work/packages") \
  >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack failed"
  exit 1
fi
shopt -s nullglob
packages=("$work"/packages/*.deb)
if [ ${#packages[@]} -ne 1 ]; then
  cat "$work/cpack.log"
  echo "FAIL: expected one .deb, found ${#packages[@]}"
  exit 1
fi
package=${packages[0]}

contents=$(dpkg-deb -c "$package")
for path in ./usr/bin/traverse-average ./usr/share/man/man1/traverse-average.1.gz; do
  grep -qE " $path\$" <<<"$contents" || fail "the package lacks $path; it holds:"$'\n'"$contents"
done
grep -qE '^-rwxr-xr-x .* \./usr/bin/traverse-average$' <<<"$contents" ||
  fail "the program is not installed executable"

field() { dpkg-deb -f "$package" "$1"; }
[ "$(field Package)" = traverse-average ] || fail "Package is \"$(field Package)\""
[ "$(field Version)" = "$version" ] || fail "Version is \"$(field Version)\", not $version"
[ "$(field Section)" = science ] || fail "Section is \"$(field Section)\""
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is \"$(field Architecture)\""
maintainer_form='^[^<]+ <[^@>]+@[^>]+>$'
[[ $(field Maintainer) =~ $maintainer_form ]] ||
  fail "Maintainer is \"$(field Maintainer)\", not a name with an address"
description=$(field Description)
[ "$(sed -n 1p <<<"$description")" = \
  "time-averaged statistics of two-channel velocity probe data along a traverse" ] ||
  fail "the description's summary is \"$(sed -n 1p <<<"$description")\""
[ "$(wc -l <<<"$description")" -gt 1 ] || fail "the description has no long text"
grep -q 'libc6' <<<"$(field Depends)" || fail "Depends is \"$(field Depends)\", without libc6"

# The packaged files, unpacked: the manual page as written, and a program that averages
# the example run like the program of the build tree.
dpkg-deb -x "$package" "$work/root"
gzip -dc "$work/root/usr/share/man/man1/traverse-average.1.gz" |
  cmp -s - "$source_dir/docs/traverse-average.1" ||
  fail "the packaged manual page differs from docs/traverse-average.1"
mkdir "$work/packaged" "$work/built"
for directory in packaged built; do
  cp "$source_dir/examples/RUN1.DT1" "$source_dir/examples/RUN1.DT2" "$work/$directory/"
done
status=0
(cd "$work/packaged" &&
  printf '\n\n\n' | "$work/root/usr/bin/traverse-average" RUN1.DT1 RUN1.DT2 RUN1.TAV >/dev/null) ||
  status=$?
(cd "$work/built" && printf '\n\n\n' | "$built_program" RUN1.DT1 RUN1.DT2 RUN1.TAV >/dev/null)
[ "$status" -eq 0 ] || fail "the packaged program ended with status $status"
cmp -s "$work/packaged/RUN1.TAV" "$work/built/RUN1.TAV" ||
  fail "the packaged program's averages differ from the build tree program's"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "built $(basename "$package")"
