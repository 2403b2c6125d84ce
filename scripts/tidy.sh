#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# clang-tidy with the repository's .clang-tidy over the product sources that
# BUILD_DIR compiles (its compile_commands.json); tests are left out.
# Usage: tidy.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
command -v clang-tidy >/dev/null || {
  [ "${CI:-}" = true ] && { echo "clang-tidy is missing and CI=true"; exit 1; }
  echo "clang-tidy is not installed: skipping"
  exit 77
}
mapfile -t files < <(sed -n 's/^ *"file": "\(.*\.cpp\)",\{0,1\}$/\1/p' "$build/compile_commands.json" |
  grep "^$src/" | grep -v "^$build/" | grep -v "^$src/tests/" | sort -u)
[ "${#files[@]}" -gt 0 ] || { echo "no product sources in $build/compile_commands.json"; exit 1; }
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet
