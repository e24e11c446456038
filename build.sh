#!/usr/bin/env bash
# The project's commands on a Debian machine: each installs with apt-get
# what it needs and is missing (saying what), then runs its CMake workflow.
#   ./build.sh demo      the programs alone (no tests), then the demo on a
#                        two-node sample board in build-programs/demo-board
#   ./build.sh test      every test (build/)
#   ./build.sh sanitize  every test under ASan and UBSan (build-sanitize/),
#                        but the sessions on FreeDOS
#   ./build.sh programs  the programs, the sample-board tool and the
#                        manual pages, without tests (build-programs/)
#   ./build.sh package   the Debian package (build-package/package/),
#                        checked by lintian, installed into a scratch
#                        root, run there and removed
#   ./build.sh release   the package, then dist/: the source archive of
#                        the commit checked out, the .deb, the DOS archive
#                        and SHA256SUMS; then the source archive unpacked,
#                        built and tested in a scratch directory
#   ./build.sh deps      installs what every command above needs, and
#                        does nothing else (before running some at once)
set -euo pipefail
cd "$(dirname "$0")"

# What every command needs, and what the tests need besides. The DOS
# programs need g++-multilib; their tests need dosbox, node.js, nasm
# (for the DOS probes and tools) and, for the real-DOS tests, QEMU and
# mtools; the report's web page is read by Chromium through Selenium and
# by html5lib; the sysop's guide unpacks the DOS archive with unzip. An
# entry COMMAND=PACKAGE is there when the
# command is (node.js from elsewhere may bring its own npm, which
# Debian's npm package would conflict with).
programs_packages=(cmake ninja-build g++ g++-multilib gzip)
test_packages=("${programs_packages[@]}" libgtest-dev mandoc python3
               python3-pyte dosbox nodejs npm=npm nasm qemu-system-x86
               mtools chromium chromium-driver python3-selenium
               python3-html5lib unzip)
package_packages=("${programs_packages[@]}" dpkg-dev binutils lintian)
release_packages=("${package_packages[@]}" git)

# The usage is the comment at the top of this file, whole: every line
# from the second up to the first line that is not a comment.
usage() {
  sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"
}

# Installs the packages of the list that are not installed yet.
need() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if [[ "$pkg" == *=* ]]; then
      command -v "${pkg%%=*}" >/dev/null && continue
      pkg="${pkg#*=}"
    fi
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null |
      grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "build.sh: installing with apt-get: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || {
      echo "build.sh: run as root, or install them first" >&2
      exit 1
    }
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq \
    --no-install-recommends "${missing[@]}"
}

# ctest lists the skipped tests without their reasons; each one's own
# output gives the reason after GoogleTest's "Skipped" line. Each reason
# is said once, with the first test it skipped and how many more.
skip_reasons() {
  local log="$1/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
       /: Skipped$/ { reason = ""; grab = 1; next }
       grab && /^\[  SKIPPED \]/ {
         if (!(reason in count)) { order[++reasons] = reason; first[reason] = name }
         count[reason]++; grab = 0; next }
       grab { reason = reason (reason == "" ? "" : " ") $0 }
       END {
         if (reasons) print "Skipped tests, and why:"
         for (i = 1; i <= reasons; i++) {
           r = order[i]; more = count[r] - 1
           print "  " first[r] (more ? " and " more " more" : "") ": " r
         }
       }' "$log"
}

case "${1:-}" in
  demo|programs)
    need "${programs_packages[@]}"
    cmake --workflow --preset "$1"
    ;;
  test|sanitize)
    need "${test_packages[@]}"
    # One test a processor, as the build takes one compile a processor:
    # most of the time goes to emulator sessions of a processor each.
    export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
    status=0
    cmake --workflow --preset "$1" || status=$?
    if [ "$1" = test ]; then skip_reasons build; else skip_reasons build-sanitize; fi
    exit "$status"
    ;;
  package)
    need "${package_packages[@]}"
    cmake --workflow --preset package
    packaging/check_package.sh \
      "$(ls -t build-package/package/stamp_*.deb | head -n 1)"
    ;;
  release)
    need "${release_packages[@]}" "${test_packages[@]}"
    packaging/make_release.sh dist
    packaging/check_release.sh dist
    ;;
  deps)
    need "${release_packages[@]}" "${test_packages[@]}"
    ;;
  -h|--help|help)
    usage
    ;;
  *)
    usage >&2
    exit 2
    ;;
esac
