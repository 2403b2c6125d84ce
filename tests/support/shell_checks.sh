# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the shell tests: a missing tool skips the test (exit 77), or
# fails it when CI=true; fail records a failed check and the test goes on, to
# end with `[ $failures -eq 0 ] || exit 1`.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# need TOOL...
need() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      [ "${CI:-}" = true ] && { echo "FAIL: $tool is missing and CI=true"; exit 1; }
      echo "skipped: $tool is not installed"
      exit 77
    fi
  done
}
