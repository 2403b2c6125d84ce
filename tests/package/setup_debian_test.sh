#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/setup-debian.sh as a newcomer sees it, with dpkg-query, apt-get and
# sudo stood in for by stubs on the PATH: one line when everything is there;
# one line naming the packages and a log when something is missing, apt's
# chatter in that log only; the log's end and a non-zero exit when apt fails.
#   setup_debian_test.sh SOURCE_DIR
set -uo pipefail
. "$(dirname "$0")/../support/shell_checks.sh"
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/tmp"

# dpkg-query: installed unless named in $work/missing.
cat >"$work/bin/dpkg-query" <<STUB
#!/bin/sh
for last; do :; done
grep -qx "\$last" "$work/missing" 2>/dev/null && exit 1
printf 'install ok installed'
STUB
# apt-get: a screen of output; fails when $work/fail exists.
cat >"$work/bin/apt-get" <<STUB
#!/bin/sh
echo "apt-get \$*" >>"$work/calls"
i=0; while [ \$i -lt 40 ]; do echo "Get:\$i http://deb.example/debian bookworm/main chatter"; i=\$((i+1)); done
[ -e "$work/fail" ] && [ "\$1" = install ] && { echo "E: Unable to locate package \$4"; exit 100; }
exit 0
STUB
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*
run() { PATH="$work/bin:$PATH" TMPDIR="$work/tmp" "$source/scripts/setup-debian.sh" >"$work/out" 2>"$work/err"; }

# Nothing missing: one line, no apt.
: >"$work/missing"
run; code=$?
[ $code -eq 0 ] || fail "nothing missing: exit $code"
[ "$(cat "$work/out" "$work/err" | wc -l)" -eq 1 ] || fail "nothing missing: not one line: $(cat "$work/out" "$work/err" | head -3)"
grep -q "are installed" "$work/out" || fail "nothing missing: $(cat "$work/out")"
[ ! -e "$work/calls" ] || fail "nothing missing, yet apt-get ran"

# Two missing: one line with both names and the log; apt's output in the log.
printf 'lintian\nunzip\n' >"$work/missing"
run; code=$?
[ $code -eq 0 ] || fail "two missing: exit $code"
[ "$(cat "$work/out" "$work/err" | wc -l)" -eq 1 ] || fail "two missing: not one line: $(cat "$work/out" "$work/err" | head -3)"
log=$(sed -n 's/.* goes to \(.*\)$/\1/p' "$work/out")
grep -q "(unzip lintian)" "$work/out" || grep -q "(lintian unzip)" "$work/out" || fail "two missing: names not shown: $(head -1 "$work/out")"
[ -f "$log" ] || fail "two missing: no log at '$log'"
[ "$(grep -sc '^Get:' "$log")" = 80 ] || fail "two missing: the log lacks apt's output"
grep -qx "apt-get install -y -q unzip lintian" "$work/calls" || grep -qx "apt-get install -y -q lintian unzip" "$work/calls" ||
  fail "two missing: apt-get install was not asked for exactly those: $(cat "$work/calls")"

# apt fails: non-zero, and the log's end (apt's error) on stderr.
touch "$work/fail"
run; code=$?
[ $code -ne 0 ] || fail "apt failing: exit 0"
grep -q "^E: Unable to locate package" "$work/err" || fail "apt failing: the error is not shown: $(cat "$work/err")"
[ "$(wc -l <"$work/err")" -le 20 ] || fail "apt failing: more than the log's end shown"

[ $failures -eq 0 ] || exit 1
echo "setup-debian: quiet when complete, one line and a log when installing, the log's end on failure"
