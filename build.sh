#!/usr/bin/env bash
# The project's commands on a Debian machine: each installs with apt-get
# what it needs and is missing (saying what), then runs its CMake workflow.
#   ./build.sh demo      the programs alone (no tests), then the demo on a
#                        two-node sample board in build-programs/demo-board
#   ./build.sh test      every test (build/)
#   ./build.sh sanitize  every test under ASan and UBSan (build-sanitize/)
#   ./build.sh programs  the programs, the sample-board tool and the
#                        manual pages, without tests (build-programs/)
#   ./build.sh package   the Debian package (build-programs/package/),
#                        then installed into a scratch root and run
set -euo pipefail
cd "$(dirname "$0")"

# What every command needs, and what the tests need besides. The DOS
# programs need g++-multilib; their tests need dosbox, node.js and nasm
# (for the DOS probes). An entry COMMAND=PACKAGE is there when the
# command is (node.js from elsewhere may bring its own npm, which
# Debian's npm package would conflict with).
programs_packages=(cmake ninja-build g++ g++-multilib gzip)
test_packages=("${programs_packages[@]}" libgtest-dev mandoc python3
               python3-pyte dosbox nodejs npm=npm nasm)
package_packages=("${programs_packages[@]}" dpkg-dev binutils)

usage() {
  sed -n '2,11s/^# \{0,1\}//p' "$0"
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

case "${1:-}" in
  demo|programs)
    need "${programs_packages[@]}"
    cmake --workflow --preset "$1"
    ;;
  test|sanitize)
    need "${test_packages[@]}"
    cmake --workflow --preset "$1"
    ;;
  package)
    need "${package_packages[@]}"
    cmake --workflow --preset package
    packaging/check_package.sh \
      "$(ls -t build-programs/package/stamp_*.deb | head -n 1)"
    ;;
  -h|--help|help)
    usage
    ;;
  *)
    usage >&2
    exit 2
    ;;
esac
