#!/usr/bin/env bash
# Makes a release in DIR (dist/): the source archive of the commit that
# is checked out (git archive, stamp-VERSION.tar.gz), the Debian package
# and the DOS archive built from that commit, and SHA256SUMS of the three.
# A tree with uncommitted changes to its tracked files is refused: the
# package and the DOS archive would not be made from the source archive.
# Usage: packaging/make_release.sh DIR
set -euo pipefail
cd "$(dirname "$0")/.."
dist=$1
fail() { echo "release: $*" >&2; exit 1; }

git rev-parse --is-inside-work-tree >/dev/null ||
  fail "git does not take this directory as a checkout (see above):" \
       "a release is made from one"
git diff --quiet HEAD -- ||
  fail "uncommitted changes: a release holds a commit, so commit them first"

./build.sh package
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' \
  build-package/CMakeCache.txt)
[ -n "$version" ] || fail "no project version in build-package/CMakeCache.txt"
debs=(build-package/package/stamp_"$version"-*_"$(dpkg --print-architecture)".deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] ||
  fail "not one package of version $version: ${debs[*]}"
dos_archive="build-package/dos/STAMP${version//./}.ZIP"
[ -f "$dos_archive" ] || fail "no DOS archive $dos_archive"

rm -rf "$dist"
mkdir -p "$dist"
git archive --format=tar.gz --prefix="stamp-$version/" \
  -o "$dist/stamp-$version.tar.gz" HEAD
cp "${debs[0]}" "$dos_archive" "$dist/"
(cd "$dist" && sha256sum -- "stamp-$version.tar.gz" "$(basename "${debs[0]}")" \
  "$(basename "$dos_archive")" >SHA256SUMS)
echo "release: $dist/ holds stamp $version of commit $(git rev-parse --short HEAD):"
cat "$dist/SHA256SUMS"
