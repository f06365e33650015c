#!/usr/bin/env bash
# CPack builds a Debian package that holds the programs and their manual pages (compressed,
# as Debian keeps them) under /usr, their shell completion, the README and the example run,
# the copyright file and the changelog, with the package fields filled in; lintian finds
# nothing, not even an informational tag, that is not overridden with its reason; and the
# packaged program runs.
# Usage: debian_package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION BUILT_PROGRAM [BUILD_KIND]
# BUILD_KIND is "hardened" (the default) for programs built as the package ships them, or
# "plain" for a build without Debian's hardening flags (under the sanitizers, say), whose
# package lintian is not asked to judge.
set -euo pipefail

cpack=$1
build_dir=$2
source_dir=$3
version=$4
built_program=$5
build_kind=${6:-hardened}
work=$(mktemp -d "${TMPDIR:-/tmp}/debian-package-test.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
command -v dpkg-deb >/dev/null || { echo "FAIL: dpkg-deb is not installed"; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../lib/failures.sh"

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
documents=./usr/share/doc/traverse-average
for path in ./usr/bin/traverse-average ./usr/bin/make-run ./usr/share/man/man1/traverse-average.1.gz \
  "$documents/copyright" "$documents/changelog.Debian.gz" "$documents/README.md" \
  "$documents/examples/README.md" "$documents/examples/RUN1.DT1" "$documents/examples/RUN1.DT2"; do
  grep -qE " $path\$" <<<"$contents" || fail "the package lacks $path; it holds:"$'\n'"$contents"
done
grep -qE '^-rwxr-xr-x .* \./usr/bin/traverse-average$' <<<"$contents" ||
  fail "the program is not installed executable"
for program in $(sed -n 's|.* \./usr/bin/\([^/]*\)$|\1|p' <<<"$contents"); do
  grep -qE " \./usr/share/man/man1/$program\.1\.gz\$" <<<"$contents" ||
    fail "the package holds usr/bin/$program but no manual page for it"
  grep -qE " \./usr/share/bash-completion/completions/$program\$" <<<"$contents" ||
    fail "the package holds usr/bin/$program but no bash completion for it"
  grep -qE " \./usr/share/fish/vendor_completions\.d/$program\.fish\$" <<<"$contents" ||
    fail "the package holds usr/bin/$program but no fish completion for it"
  grep -qE " \./usr/share/zsh/vendor-completions/_$program\$" <<<"$contents" ||
    fail "the package holds usr/bin/$program but no zsh completion for it"
done

# lintian, the Debian package checker, finds nothing: every tag, informational ones too, is
# either fixed or overridden in packaging/debian/lintian-overrides with its reason.
if [ "$build_kind" = plain ]; then
  echo "lintian not asked: the programs are built without the package's hardening flags"
elif command -v lintian >/dev/null; then
  status=0
  report=$(lintian --display-info --fail-on error,warning,info "$package" 2>&1) || status=$?
  grep -E '^[EWIPX]: ' <<<"$report" && fail "lintian reports tags (status $status)"
  [ "$status" -eq 0 ] || fail "lintian ended with status $status:"$'\n'"$report"
else
  fail "lintian is not installed (scripts/install-dependencies installs it)"
fi

field() { dpkg-deb -f "$package" "$1"; }
[ "$(field Package)" = traverse-average ] || fail "Package is \"$(field Package)\""
# The package's revision follows the program's version, and the changelog names both.
[[ $(field Version) =~ ^$version-[1-9][0-9]*$ ]] ||
  fail "Version is \"$(field Version)\", not $version-REVISION"
changelog_version=$(sed -n '1s/^traverse-average (\([^)]*\)) .*/\1/p' \
  "$source_dir/packaging/debian/changelog")
[ "$(field Version)" = "$changelog_version" ] ||
  fail "Version is \"$(field Version)\", the changelog's latest entry \"$changelog_version\""
[ "$(field Section)" = science ] || fail "Section is \"$(field Section)\""
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is \"$(field Architecture)\""
maintainer_form='^[^<]+ <[^@>]+@[^>]+>$'
[[ $(field Maintainer) =~ $maintainer_form ]] ||
  fail "Maintainer is \"$(field Maintainer)\", not a name with an address"
# A placeholder is no address: the domains reserved for examples never deliver.
placeholder='@([^>]*\.)?(example|invalid|localhost|test)(\.[a-z]+)?>$'
[[ $(field Maintainer) =~ $placeholder ]] &&
  fail "Maintainer is \"$(field Maintainer)\", a placeholder address"
[[ $(field Homepage) =~ ^https://[^/]+/ ]] || fail "Homepage is \"$(field Homepage)\""
description=$(field Description)
[ "$(sed -n 1p <<<"$description")" = \
  "time-averaged statistics of two-channel velocity probe data along a traverse" ] ||
  fail "the description's summary is \"$(sed -n 1p <<<"$description")\""
[ "$(wc -l <<<"$description")" -gt 1 ] || fail "the description has no long text"
grep -q 'libc6' <<<"$(field Depends)" || fail "Depends is \"$(field Depends)\", without libc6"

# The packaged files, unpacked: the manual page as written, and a program that averages
# the example run like the program of the build tree.
dpkg-deb -x "$package" "$work/root"
for page in "$source_dir"/docs/*.1; do
  packaged=$work/root/usr/share/man/man1/$(basename "$page").gz
  if [ -f "$packaged" ]; then
    gzip -dc "$packaged" | cmp -s - "$page" || fail "the packaged $(basename "$page") differs"
  else
    fail "docs/$(basename "$page") is not in the package"
  fi
done
# Compressed without a name or time stamp, so that the package builds the same every time.
for compressed in "$work"/root/usr/share/man/man1/*.gz "$work/root/${documents#./}/changelog.Debian.gz"; do
  [ "$(od -An -tx1 -j4 -N4 "$compressed" | tr -d ' ')" = 00000000 ] ||
    fail "$compressed carries a time stamp"
  [ $((0x$(od -An -tx1 -j3 -N1 "$compressed" | tr -d ' ') & 8)) -eq 0 ] ||
    fail "$compressed carries a file name"
done
gzip -dc "$work/root/${documents#./}/changelog.Debian.gz" |
  cmp -s - "$source_dir/packaging/debian/changelog" ||
  fail "the packaged changelog differs from packaging/debian/changelog"

for example in README.md RUN1.DT1 RUN1.DT2; do
  cmp -s "$work/root/${documents#./}/examples/$example" "$source_dir/examples/$example" ||
    fail "the packaged examples/$example differs from the source tree's"
done

# The copyright file in the machine-readable form, with the notice and terms of LICENSE.
copyright=$work/root/${documents#./}/copyright
[ "$(sed -n 1p "$copyright")" = \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file does not begin with its Format line"
notice=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")
grep -qxF "Copyright: $notice" "$copyright" || fail "the copyright file lacks \"Copyright: $notice\""
grep -qx "License: Expat" "$copyright" || fail "the copyright file names no Expat licence"
# Two stanzas, the header and the one for every file: an empty line inside the licence text
# would end its stanza.
[ "$(grep -c '^[[:space:]]*$' "$copyright")" -eq 1 ] || fail "the copyright file is not two stanzas"
# The terms, with the paragraph form undone, are those of LICENSE word for word.
terms() { tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
expected=$(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE" | terms)
actual=$(sed -n '/^ Permission is hereby granted/,$p' "$copyright" | sed 's/^ \.$//' | terms)
[ "$expected" = "$actual" ] || fail "the copyright file's terms differ from LICENSE"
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
