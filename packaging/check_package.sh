#!/usr/bin/env bash
# Checks a built Debian package: unpacks it into a scratch root, checks
# that it holds the stripped programs, the sample-board tool, the manual
# pages and the copyright file, and runs the installed programs on a
# sample board made by the installed tool.
# Usage: packaging/check_package.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

dpkg-deb --info "$deb" >/dev/null || fail "not a Debian package: $deb"
dpkg-deb -x "$deb" "$root"
for file in usr/bin/stampin usr/bin/stampout usr/bin/stamp-sample-board \
    usr/bin/stamp-report \
    usr/share/man/man1/stampin.1.gz usr/share/man/man1/stampout.1.gz \
    usr/share/man/man1/stamp-sample-board.1.gz \
    usr/share/man/man1/stamp-report.1.gz \
    usr/share/doc/stamp/copyright; do
  [ -f "$root/$file" ] || fail "missing /$file"
done
for program in stampin stampout stamp-sample-board stamp-report; do
  if readelf -S "$root/usr/bin/$program" | grep -qE '\.(symtab|debug_)'; then
    fail "/usr/bin/$program is not stripped"
  fi
done
for page in stampin stampout stamp-sample-board stamp-report; do
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" | grep -q '^\.Sh EXIT STATUS' \
    || fail "manual page $page(1) has no EXIT STATUS"
done

# The installed programs on a two-node board from the installed tool.
drive="$root/board"
PATH="$root/usr/bin:$PATH"
stamp-sample-board --data-path='C:\SLBBS\DATA\' --nodes=2 "$drive" \
  >/dev/null
expected=("A 950614 0905 14 - Test User" "A 950612 1830 14 - Jane Caller")
for node in 1 2; do
  dir="$drive/SLBBS/NODE$node"
  (cd "$dir" && DOS_DRIVE_C="$drive" stampin >/dev/null 2>"$root/err" &&
    DOS_DRIVE_C="$drive" stampout >/dev/null 2>>"$root/err") ||
    fail "node $node: the installed programs failed"
  [ ! -s "$root/err" ] || fail "node $node: $(cat "$root/err")"
  first=$(head -n 1 "$dir/activity.log" | tr -d '\r')
  [ "$first" = "${expected[$((node - 1))]}" ] ||
    fail "node $node wrote '$first'"
  second=$(sed -n 2p "$dir/activity.log" | tr -d '\r')
  [[ "$second" =~ ^\ \ 9506(14|12)\ [0-9]{4}$ ]] ||
    fail "node $node's second line is '$second'"
done
# The installed report program on the two nodes' logs.
report=$(cd "$drive/SLBBS" && DOS_DRIVE_C="$drive" stamp-report \
  NODE1/activity.log NODE2/activity.log 2>"$root/err") ||
  fail "the installed stamp-report failed: $(cat "$root/err")"
[ "$(printf '%s\n' "$report" | grep -c -e 'Test User' -e 'Jane Caller')" = 2 ] ||
  fail "stamp-report did not list both calls: $report"

# The README's install command names this very file.
readme="$(dirname "$0")/../README.md"
grep -qxF "apt-get install ./build-programs/package/$(basename "$deb")" \
  "$readme" || fail "README.md does not show how to install $(basename "$deb")"
echo "package check: $(basename "$deb") installs and its programs run"
