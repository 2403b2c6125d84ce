#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages that building, testing and the demo need.
# Each line of debian-packages.txt names one package; "no-recommends" after
# the name installs it without its recommended packages. One line says what
# happens; apt's own output goes to a log file, whose end is shown when apt
# fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t lines < <(grep -v '^\s*#' "$here/debian-packages.txt" | grep -v '^\s*$')
missing=()
missing_lean=()
for line in "${lines[@]}"; do
  read -r p flag <<<"$line"
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" && continue
  if [ "${flag:-}" = no-recommends ]; then missing_lean+=("$p"); else missing+=("$p"); fi
done
count=$((${#missing[@]} + ${#missing_lean[@]}))
if [ "$count" -eq 0 ]; then
  echo "setup: all ${#lines[@]} Debian packages are installed"
  exit 0
fi
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
log=$(mktemp "${TMPDIR:-/tmp}/kelbra-setup.XXXXXX.log")
all=("${missing[@]}" "${missing_lean[@]}")
echo "setup: installing $count Debian packages (${all[*]}); apt's output goes to $log"
apt_get() { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@"; }
if ! {
  apt_get update -q &&
    { [ ${#missing[@]} -eq 0 ] || apt_get install -y -q "${missing[@]}"; } &&
    { [ ${#missing_lean[@]} -eq 0 ] || apt_get install -y -q --no-install-recommends "${missing_lean[@]}"; }
} >"$log" 2>&1; then
  echo "setup: apt-get failed; the end of $log:" >&2
  tail -n 15 "$log" >&2
  exit 1
fi
