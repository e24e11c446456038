#!/usr/bin/env bash
# Checks a release directory made by make_release.sh: it holds the source
# archive, the .deb, the DOS archive and SHA256SUMS, and the sums match;
# the source archive, unpacked into a scratch directory, builds there
# with the commands of its README's "Quick start" and passes its tests;
# the DOS programs built there are byte for byte those of the DOS archive.
# Usage: packaging/check_release.sh DIR
set -euo pipefail
dist=$(realpath "$1")
fail() { echo "release check: $*" >&2; exit 1; }

(cd "$dist" && sha256sum --quiet -c SHA256SUMS) ||
  fail "the files do not match SHA256SUMS"
listed=$(awk '{print $2}' "$dist/SHA256SUMS" | sort | tr '\n' ' ')
present=$(cd "$dist" && ls | grep -vx SHA256SUMS | sort | tr '\n' ' ')
[ "$listed" = "$present" ] || fail "SHA256SUMS lists '$listed', dist holds '$present'"
sources=("$dist"/stamp-*.tar.gz)
[ ${#sources[@]} -eq 1 ] && [ -f "${sources[0]}" ] || fail "not one source archive"
name=$(basename "${sources[0]}" .tar.gz)
version=${name#stamp-}
for file in "stamp_$version-"*.deb "STAMP${version//./}.ZIP"; do
  compgen -G "$dist/$file" >/dev/null || fail "no $file"
done

# A scratch directory as mktemp makes it (mode 0700, which user nobody
# cannot enter), as a private checkout would be.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tar -xzf "${sources[0]}" -C "$scratch"
tree="$scratch/$name"
[ -f "$tree/README.md" ] || fail "$name.tar.gz holds no $name/README.md"
if compgen -G "$tree/build*/" >/dev/null; then
  fail "the source archive holds build directories"
fi

# The README's own commands: the "sh build" block of its Quick start.
commands=$(awk '/^## Quick start/ { section = 1; next }
                /^## / { section = 0 }
                section && /^```sh build$/ { block = 1; next }
                block && /^```$/ { exit }
                block { print }' "$tree/README.md")
[ -n "$commands" ] || fail "the README's Quick start shows no build command"
while IFS= read -r command; do
  echo "release check: in the unpacked $name: $command"
  (cd "$tree" && bash -euo pipefail -c "$command") ||
    fail "'$command' failed in the unpacked source archive"
done <<<"$commands"

mkdir "$scratch/dos"
(cd "$scratch/dos" && cmake -E tar xf "$dist/STAMP${version//./}.ZIP")
# The DOS programs as the build names them, in cmake/stamp.cmake.
dos_programs=$(sed -n 's/^set(STAMP_DOS_PROGRAM_NAMES \(.*\))$/\1/p' \
  "$tree/cmake/stamp.cmake")
[ -n "$dos_programs" ] || fail "cmake/stamp.cmake names no DOS program"
for program in $(printf '%s.EXE ' $dos_programs); do
  cmp -s "$scratch/dos/$program" "$tree/build/dos/$program" ||
    fail "$program of the DOS archive is not the one built from the sources"
done
echo "release check: $name builds from its source archive and passes its" \
     "tests; $(basename "$dist")/ matches SHA256SUMS"
