#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# cppcheck over the product sources, each layer seen through its own include
# root as the build sees it. Usage: cppcheck.sh SOURCE_DIR BUILD_DIR
# Findings are errors; a reasoned inline suppression marks a deliberate case.
set -euo pipefail
src=$1
build=$2
command -v cppcheck >/dev/null || {
  [ "${CI:-}" = true ] && { echo "cppcheck is missing and CI=true"; exit 1; }
  echo "cppcheck is not installed: skipping"
  exit 77
}
layers=(channel platform vst plugin host toolkit editor externals resources tools)
includes=()
for layer in "${layers[@]}"; do includes+=(-I "$build/layers/$layer"); done
cd "$src"
exec cppcheck --enable=warning,performance,portability --std=c++20 --language=c++ --error-exitcode=1 \
  --inline-suppr --quiet --suppress=missingIncludeSystem \
  `# the base layers call their own virtual functions in constructors and destructors on purpose` \
  --suppress=virtualCallInConstructor \
  `# zeroing records with memset: every target we build for has IEEE 754 floats, where 0.0 is all zero bits` \
  --suppress=memsetClassFloat \
  -j 2 "${includes[@]}" "${layers[@]}"
