# Sourced by the shell tests: `fail MESSAGE` reports one failed check and counts it, so that
# a test goes on with its other checks and ends with a non-zero status when any failed.
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
