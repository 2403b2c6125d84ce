#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, made by cpack from the build tree into a folder of its
# own: its name and fields, its Depends (from dpkg-shlibdeps), its files, no
# maintainer scripts, a manual page for every program, the version that
# kelbra-host reports, and lintian without an error or a warning.
#   deb_test.sh BUILD_DIR VERSION
set -uo pipefail
. "$(dirname "$0")/../support/shell_checks.sh"
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

need dpkg-deb dpkg-shlibdeps lintian

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
arch=$(dpkg --print-architecture)
deb="$work/out/kelbra_${version}-1_$arch.deb"
[ -f "$deb" ] || { cat "$work/cpack.log"; echo "FAIL: no $(basename "$deb"); made: $(ls "$work/out")"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kelbra ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version-1" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
synopsis=$(field Description | head -1)
grep -qiE '^(a|an|the) ' <<<"$synopsis" && fail "the synopsis starts with an article: $synopsis"
# Every library the programs link, as dpkg-shlibdeps names it, with a version
# where the library's symbols file gives one.
depends=$(field Depends)
for library in libc6 libstdc++6 libgcc-s1 libcairo2 libx11-6 libsndfile1; do
  grep -qE "(^|, )${library//+/\\+}( \(>= [^)]+\))?(,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done
grep -qE "(^|, )libc6 \(>= [0-9.]+\)" <<<"$depends" || fail "Depends has no versioned libc6 (not from dpkg-shlibdeps?): $depends"

dpkg-deb -e "$deb" "$work/control"
scripts=$(ls "$work/control" | grep -vx -e control -e md5sums)
[ -z "$scripts" ] || fail "maintainer scripts in a package without public libraries: $(echo $scripts)"

dpkg-deb -x "$deb" "$work/root"
files=$(cd "$work/root" && find . -type f | sed 's|^\./||' | sort)
for f in usr/lib/vst/kelbra.so usr/bin/kelbra-host \
         usr/lib/pd/extra/kelbra/keltap~.pd_linux usr/lib/pd/extra/kelbra/kelfeed~.pd_linux \
         usr/lib/pd/extra/kelbra/keltap~-help.pd usr/lib/pd/extra/kelbra/kelfeed~-help.pd \
         usr/lib/pd/extra/kelbra/kelbra-demo.pd \
         usr/share/doc/kelbra/copyright usr/share/doc/kelbra/changelog.Debian.gz; do
  grep -qx "$f" <<<"$files" || fail "$f is not in the package"
done
stray=$(grep -vE '^usr/(bin|lib/vst|lib/pd/extra/kelbra|share/doc/kelbra|share/man/man1)/' <<<"$files")
[ -z "$stray" ] || fail "files outside the package's places: $stray"
for program in $(grep '^usr/bin/' <<<"$files"); do
  name=$(basename "$program")
  grep -qx "usr/share/man/man1/$name.1.gz" <<<"$files" || fail "$name has no manual page"
done
head -1 "$work/root/usr/share/doc/kelbra/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in Debian's machine-readable format"
zcat "$work/root/usr/share/doc/kelbra/changelog.Debian.gz" | head -1 | grep -q "^kelbra ($version-1) " ||
  fail "the changelog's first entry is not $version-1"
reported=$("$work/root/usr/bin/kelbra-host" --version)
[ "$reported" = "kelbra-host $version" ] || fail "kelbra-host --version says '$reported'"

# Lintian's own verdict: no error and no warning (information tags are shown).
lintian --fail-on error,warning --display-info "$deb" 2>&1 | grep -v 'running with root privileges'
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "lintian reports errors or warnings"

[ $failures -eq 0 ] || exit 1
echo "deb: $(basename "$deb") with Depends: $depends"
