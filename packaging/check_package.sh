#!/usr/bin/env bash
# Checks a built Debian package: lintian passes it (errors and warnings
# fail, each override being justified in packaging/lintian-overrides);
# its control fields, changelog, copyright and manual pages carry the
# version and the licence; dpkg installs it into a scratch root, where it
# holds the stripped static programs, the sample-board tool, the manual
# pages, the DOS archive and the report's example templates, and its
# programs run on a sample board made
# by the installed tool; dpkg then removes it and nothing of it is left.
# Usage: packaging/check_package.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
fail() { echo "package check: $*" >&2; exit 1; }

dpkg-deb --info "$deb" >/dev/null || fail "not a Debian package: $deb"
field() { dpkg-deb --field "$deb" "$1"; }
version=$(field Version)
upstream=${version%-*}
[ "$(field Package)" = stamp ] || fail "the package is not named stamp"
# Every program is static, so the package needs no library.
[ -z "$(field Depends)" ] || fail "Depends: $(field Depends), but the programs are static"

command -v lintian >/dev/null || fail "lintian is missing: apt-get install lintian"
lintian --fail-on error,warning "$deb" >"$scratch/lintian" 2>&1 ||
  fail "lintian: $(grep -v 'root privileges' "$scratch/lintian")"

# Installed by dpkg into a scratch root with its own database; without
# root's rights dpkg cannot install, and the files are unpacked instead.
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" \
           "$root/var/lib/dpkg/triggers"
  touch "$root/var/lib/dpkg/status"
  dpkg --root="$root" --log="$scratch/dpkg.log" -i "$deb" >/dev/null ||
    fail "dpkg could not install it"
  installed=yes
else
  echo "package check: not root, so dpkg's install and removal are not" \
       "checked; the package is unpacked instead"
  dpkg-deb -x "$deb" "$root"
  installed=no
fi

archive="usr/share/stamp/dos/STAMP${upstream//./}.ZIP"
for file in usr/bin/stampin usr/bin/stampout usr/bin/stamp-sample-board \
    usr/bin/stamp-report \
    usr/share/man/man1/stampin.1.gz usr/share/man/man1/stampout.1.gz \
    usr/share/man/man1/stamp-sample-board.1.gz \
    usr/share/man/man1/stamp-report.1.gz \
    usr/share/doc/stamp/copyright usr/share/doc/stamp/changelog.gz \
    usr/share/doc/stamp/changelog.Debian.gz "$archive" \
    usr/share/stamp/templates/LASTCALL.TPL \
    usr/share/stamp/templates/LASTANSI.TPL; do
  [ -f "$root/$file" ] || fail "missing /$file"
done
for program in stampin stampout stamp-sample-board stamp-report; do
  if readelf -S "$root/usr/bin/$program" | grep -qE '\.(symtab|debug_)'; then
    fail "/usr/bin/$program is not stripped"
  fi
  if readelf -l "$root/usr/bin/$program" | grep -q 'INTERP'; then
    fail "/usr/bin/$program is not linked statically"
  fi
done
for page in stampin stampout stamp-sample-board stamp-report; do
  text=$(gzip -dc "$root/usr/share/man/man1/$page.1.gz")
  grep -q '^\.Sh EXIT STATUS' <<<"$text" ||
    fail "manual page $page(1) has no EXIT STATUS"
  grep -qxF ".Os stamp $upstream" <<<"$text" ||
    fail "manual page $page(1) does not name version $upstream in its footer"
done
for page in stampin stampout; do
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" | grep -qxF ".It Pa /$archive" ||
    fail "manual page $page(1) does not name /$archive"
done
gzip -dc "$root/usr/share/doc/stamp/changelog.Debian.gz" >"$scratch/changelog"
changelog_version=$(dpkg-parsechangelog -S Version -l "$scratch/changelog")
[ "$changelog_version" = "$version" ] ||
  fail "changelog.Debian.gz's newest entry is $changelog_version, not $version"
grep -qx 'License: Expat' "$root/usr/share/doc/stamp/copyright" ||
  fail "the copyright file does not give the MIT (Expat) licence"
# The archive: the programs as the build names them (cmake/stamp.cmake),
# the texts and the sample board (folders listed as well as files).
dos_programs=$(sed -n 's/^set(STAMP_DOS_PROGRAM_NAMES \(.*\))$/\1/p' \
  "$(dirname "$0")/../cmake/stamp.cmake")
[ -n "$dos_programs" ] || fail "cmake/stamp.cmake names no DOS program"
members=$(cmake -E tar tf "$root/$archive" | sed 's,/$,,' | LC_ALL=C sort |
  tr '\n' ' ')
sample="SAMPLE SAMPLE/DATA SAMPLE/DATA/ALIAS.SL2 SAMPLE/DATA/NODES.SL2"
sample+=" SAMPLE/DATA/SYSLOG.DBF SAMPLE/DATA/USER.SL2 SAMPLE/NODE1"
sample+=" SAMPLE/NODE1/CONFIG.SL2 SAMPLE/NODE1/SYSLOG.DBF SAMPLE/NODE2"
sample+=" SAMPLE/NODE2/CONFIG.SL2 SAMPLE/NODE2/SYSLOG.DBF SAMPLE/SAMPLE.BAT"
expected=$(printf '%s\n' FILE_ID.DIZ LASTANSI.TPL LASTCALL.TPL LICENSE.TXT \
    $sample STAMP.TXT \
  $(printf '%s.EXE ' $dos_programs) | LC_ALL=C sort | tr '\n' ' ')
[ "$members" = "$expected" ] ||
  fail "/$archive holds $members, not $expected"

# The installed programs on a two-node board from the installed tool,
# its calls on a day asked for.
drive="$scratch/board"
PATH="$root/usr/bin:$PATH"
stamp-sample-board --data-path='C:\SLBBS\DATA\' --nodes=2 \
  --call-date=1995-06-14 --call-time=09:05 "$drive" >/dev/null
expected=("A 950614 0905 14 - Test User" "A 950614 0905 14 - Jane Caller")
for node in 1 2; do
  dir="$drive/SLBBS/NODE$node"
  (cd "$dir" && DOS_DRIVE_C="$drive" stampin >/dev/null 2>"$scratch/err" &&
    DOS_DRIVE_C="$drive" stampout >/dev/null 2>>"$scratch/err") ||
    fail "node $node: the installed programs failed"
  [ ! -s "$scratch/err" ] || fail "node $node: $(cat "$scratch/err")"
  first=$(head -n 1 "$dir/activity.log" | tr -d '\r')
  [ "$first" = "${expected[$((node - 1))]}" ] ||
    fail "node $node wrote '$first'"
  second=$(sed -n 2p "$dir/activity.log" | tr -d '\r')
  [[ "$second" =~ ^\ \ 950614\ [0-9]{4}$ ]] ||
    fail "node $node's second line is '$second'"
done
# The installed report program on the two nodes' logs, in node 1's
# directory, whose CONFIG.SL2 gives the date order: the bulletin, and
# the web page that the package's description names.
for format in text html; do
  report=$(cd "$drive/SLBBS/NODE1" && DOS_DRIVE_C="$drive" stamp-report \
    --format=$format activity.log ../NODE2/activity.log 2>"$scratch/err") ||
    fail "the installed stamp-report failed: $(cat "$scratch/err")"
  [ ! -s "$scratch/err" ] || fail "stamp-report said: $(cat "$scratch/err")"
  [ "$(printf '%s\n' "$report" |
       grep -c -e 'Test User' -e 'Jane Caller')" = 2 ] ||
    fail "stamp-report --format=$format did not list both calls: $report"
done
[[ "$report" == '<!DOCTYPE html>'* ]] ||
  fail "stamp-report --format=html wrote no web page: $report"
description=$(dpkg-deb -f "$deb" Description | tr '\n' ' ')
[[ "$description" == *"web page"* ]] ||
  fail "the package's description leaves out the web page: $description"

if [ "$installed" = yes ]; then
  dpkg --root="$root" --log="$scratch/dpkg.log" -r stamp >/dev/null ||
    fail "dpkg could not remove it"
  left=$(cd "$root" && find usr -not -type d 2>/dev/null || true)
  [ -z "$left" ] || fail "files left after removal: $left"
fi

# The README's install command names this very file.
readme="$(dirname "$0")/../README.md"
grep -qxF "apt-get install ./build-package/package/$(basename "$deb")" \
  "$readme" || fail "README.md does not show how to install $(basename "$deb")"
if [ "$installed" = yes ]; then
  echo "package check: $(basename "$deb") passes lintian, installs, its" \
       "programs run, and it is removed"
else
  echo "package check: $(basename "$deb") passes lintian and its programs run"
fi
