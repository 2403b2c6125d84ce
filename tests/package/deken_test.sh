#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The deken package as Pd's package manager meets it: the archive named by
# deken's rule, one folder kelbra/ with exactly the binaries, help patches,
# example, README and LICENSE, its checksum and objects files; then a real Pd,
# with only the unpacked folder on its path, creates both classes by the
# names a user types, [kelbra/keltap~ ID] and [kelbra/kelfeed~ ID].
#   deken_test.sh BUILD_DIR VERSION
set -uo pipefail
. "$(dirname "$0")/../support/shell_checks.sh"
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

need unzip pd sha256sum

cmake --build "$build" --target deken || { echo "FAIL: building the deken target"; exit 1; }

# deken's CPU names, worked out here apart from the build's own mapping.
case $(uname -m) in
  x86_64) cpu=amd64 ;;
  aarch64) cpu=arm64 ;;
  i?86) cpu=i386 ;;
  *) cpu=$(uname -m) ;;
esac
dek="$build/kelbra[v$version](Linux-$cpu-32).dek"
[ -f "$dek" ] || { echo "FAIL: $dek was not made; made: $(ls "$build"/*.dek 2>/dev/null)"; exit 1; }

expected=$(printf '%s\n' kelbra/ kelbra/LICENSE kelbra/README.md kelbra/kelbra-demo.pd \
  kelbra/kelfeed~-help.pd kelbra/kelfeed~.pd_linux kelbra/keltap~-help.pd kelbra/keltap~.pd_linux \
  kelbra/libzita-resampler.so.1 kelbra/libzita-resampler.copyright | sort)
entries=$(unzip -Z1 "$dek" | sort)
[ "$entries" = "$expected" ] || fail "archive entries differ: $(echo $entries)"

[ "$(tr -d '\n' <"$dek.sha256")" = "$(sha256sum <"$dek" | cut -d' ' -f1)" ] ||
  fail "$dek.sha256 does not hold the archive's SHA-256"

unzip -q "$dek" -d "$work/extra" || { echo "FAIL: unzip"; exit 1; }

# The externals find the bundled resampler beside themselves before any copy
# of the system's, so a machine without it can load them.
for ext in keltap~ kelfeed~; do
  resolved=$(ldd "$work/extra/kelbra/$ext.pd_linux" | sed -n 's/.*libzita-resampler.so.1 => \([^ ]*\).*/\1/p')
  [ "$resolved" = "$work/extra/kelbra/libzita-resampler.so.1" ] ||
    fail "$ext loads the resampler from '$resolved', not from its own folder"
done

# The objects file: one line per class, name and description split by a tab;
# each description is the one on the first row of the class's help patch.
[ "$(cut -f1 "$dek.txt" | sort | tr '\n' ' ')" = "kelfeed~ keltap~ " ] || fail "objects file: $(cat "$dek.txt")"
while IFS=$'\t' read -r class description; do
  [ -n "$description" ] || fail "no description for $class"
  help="$work/extra/kelbra/$class-help.pd"
  top=$(sed -n '3p' "$help")
  [ "$top" = "#X text $(cut -d' ' -f3 <<<"$top") 14 - $description;" ] ||
    fail "$class: the help patch's first row says '$top', the objects file '$description'"
  grep -qx "#X text [0-9]* [0-9]* updated for kelbra $version;" "$help" || fail "$class: help patch not for $version"
done <"$dek.txt"

# -noprefs and -nostdpath keep every other folder (the build tree, ~/.local,
# /usr/lib/pd/extra) out; the patch lies outside the unpacked folder.
id="deken-test-$$"
cat >"$work/find.pd" <<PATCH
#N canvas 0 0 400 200 12;
#X obj 20 20 kelbra/keltap~ $id;
#X obj 20 60 kelbra/kelfeed~ $id;
#X obj 200 20 loadbang;
#X msg 200 60 \; pd quit;
#X connect 2 0 3 0;
PATCH
console=$(timeout 30 pd -nogui -nosound -noprefs -nostdpath -stderr -path "$work/extra" -open "$work/find.pd" 2>&1)
echo "$console"
grep -q "couldn't create" <<<"$console" && fail "Pd could not create a class from the unpacked package"
# With no plug-in holding the identifier, each class says so: proof that Pd
# loaded it and made the box.
grep -qx "keltap $id: error! invalid id or fatal error" <<<"$console" || fail "keltap~ was not created"
grep -qx "kelfeed $id: error! invalid id or fatal error" <<<"$console" || fail "kelfeed~ was not created"

[ $failures -eq 0 ] || exit 1
echo "deken: $(basename "$dek") installs and both classes load"
