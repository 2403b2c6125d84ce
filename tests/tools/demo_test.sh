#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs scripts/demo.sh against a build tree, short, at two latencies, and
# checks what it printed and left behind: the measured round trip against the
# configured latency, the tremolo it reports, its sound files, and no Pd
# process or shared-memory channel afterwards.
#   demo_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
. "$(dirname "$0")/../support/shell_checks.sh"
root=$1
build=$2
need pd
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each failure names the latency of the run it belongs to.
fail() { echo "FAIL ($latency): $*"; failures=$((failures + 1)); }

# 256 frames is too little for Pd without a sound card, whose scheduler moves
# in bursts of a few milliseconds: the tone then drops out about ten times a
# second, so the tremolo check uses latencies that run clean.
for latency in 1024 4096; do
  log=$work/demo-$latency.log
  "$root/scripts/demo.sh" --no-build --build-dir "$build" --seconds 2 --latency "$latency" --out "$work/out-$latency" \
    >"$log" 2>&1
  status=$?
  cat "$log"
  [ $status -eq 0 ] || { fail "demo.sh exited with $status"; continue; }

  # Two latencies (the send ring's writer runs one ahead of keltap~, kelfeed~
  # one ahead of the plug-in's reader) plus what the blocks add: up to a host
  # block of 256 and a Pd block of 64 on each side, and clock jitter.
  trip=$(sed -n 's/^round trip: \([0-9]*\) frames.*/\1/p' "$log" | head -n 1)
  if [ -z "$trip" ]; then
    fail "no round trip printed"
  elif [ "$trip" -lt $((2 * latency - 64)) ] || [ "$trip" -gt $((2 * latency + 1024)) ]; then
    fail "round trip $trip frames is not about 2 x $latency"
  else
    echo "ok ($latency): round trip $trip frames for 2 x $latency = $((2 * latency))"
  fi

  # The example patch is a 4 Hz tremolo: the report must say so.
  swing=$(sed -n 's/.*swinging \([0-9.]*\) times a second.*/\1/p' "$log" | tail -n 1)
  if [ -z "$swing" ] || ! awk -v s="$swing" 'BEGIN { exit !(s >= 3.5 && s <= 4.5) }'; then
    fail "expected the tremolo's 4 swings a second, got '${swing}'"
  fi

  for f in input.wav output.wav; do
    size=$(stat -c %s "$work/out-$latency/$f" 2>/dev/null || echo 0)
    [ "$size" -gt 100000 ] || fail "$f missing or short ($size bytes)"
  done

  pid=$(sed -n 's/^pd (pid \([0-9]*\)).*/\1/p' "$log" | head -n 1)
  [ -n "$pid" ] || fail "no pd pid printed"
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && fail "pd (pid $pid) still runs"
  [ -e "/dev/shm/kelbra.$(id -u).id-demo" ] && fail "the channel of 'demo' was left in /dev/shm"
done

[ $failures -eq 0 ] || exit 1
echo "demo: all checks passed"
