#!/usr/bin/env bash
# The scripts remove or build into a directory only when it is new, empty or a build tree
# of this source tree: the shared checks on a table of directories, and scripts/test on
# the ones it must refuse, which stay as they were.
# Usage: build_directory_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/build-directory-test.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../lib/failures.sh"

# Directories of every kind, under $work.
mkdir "$work/empty" "$work/files" "$work/own" "$work/foreign" "$work/nested"
echo "keep me" >"$work/files/precious"
printf 'CMAKE_HOME_DIRECTORY:INTERNAL=%s\n' "$source_dir" >"$work/own/CMakeCache.txt"
touch "$work/own/Makefile"
printf 'CMAKE_HOME_DIRECTORY:INTERNAL=%s\n' "$work/elsewhere" >"$work/foreign/CMakeCache.txt"
echo "not a directory" >"$work/plain-file"
ln -s "$work/own" "$work/link-to-own"

# outcome FUNCTION DIR: "ok" or "refused", from the shared checks in a subshell.
outcome() {
  if (script=test source "$source_dir/scripts/lib/build-tree.sh" && "$1" "$2") >/dev/null 2>&1
  then
    echo ok
  else
    echo refused
  fi
}

while read -r dir check fresh; do
  [ "$(outcome check_build_dir "$dir")" = "$check" ] || fail "check_build_dir $dir: not $check"
done <<EOF_TABLE
$work/new ok
$work/new/deeper ok
$work/empty ok
$work/own ok
$work/files refused
$work/foreign refused
$work/plain-file refused
$work/link-to-own refused
$source_dir refused
$source_dir/.. refused
/ refused
EOF_TABLE

# Only an own build tree (or an empty directory) is removed.
[ "$(outcome fresh_build_dir "$work/own")" = ok ] && [ ! -e "$work/own" ] ||
  fail "fresh_build_dir did not remove a build tree of this source tree"
[ "$(outcome fresh_build_dir "$work/files")" = refused ] && [ -f "$work/files/precious" ] ||
  fail "fresh_build_dir touched a directory of other files"
[ "$(outcome fresh_build_dir "$work/foreign")" = refused ] && [ -f "$work/foreign/CMakeCache.txt" ] ||
  fail "fresh_build_dir touched the build tree of another source tree"

# scripts/test refuses before it installs or builds anything, and removes nothing.
cp -R "$source_dir/scripts" "$work/scripts-copy-check" # a reference of what must stay
for dir in "$work/files" "$work/foreign" "$work/plain-file" "$source_dir" "$source_dir/scripts"; do
  status=0
  errors=$("$source_dir/scripts/test" "$dir" 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 2 ] || fail "scripts/test $dir: status $status, not 2"
  grep -q "^test: " <<<"$errors" || fail "scripts/test $dir: no message:"$'\n'"$errors"
done
[ "$(cat "$work/files/precious")" = "keep me" ] || fail "scripts/test changed a directory of files"
diff -r "$work/scripts-copy-check" "$source_dir/scripts" >/dev/null ||
  fail "scripts/test changed the source tree"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "build directories: only new, empty and own build trees are used"
