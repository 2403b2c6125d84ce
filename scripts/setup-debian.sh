#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and the demo need.
# Each line of debian-packages.txt names one package; "no-recommends" after
# the name installs it without its recommended packages.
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
if [ $((${#missing[@]} + ${#missing_lean[@]})) -eq 0 ]; then
  echo "setup: all ${#lines[@]} packages are installed"
  exit 0
fi
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "setup: installing ${missing[*]} ${missing_lean[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
if [ ${#missing[@]} -gt 0 ]; then
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi
if [ ${#missing_lean[@]} -gt 0 ]; then
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing_lean[@]}"
fi
