# Sourced by the DOS benchmarks, with TREE and BUILD_DIR set: builds the
# board generator in BUILD_DIR (Release, no tests) and, unless DOS_DIR
# already names the DOS programs to time, the DOS programs there too;
# sets DOS_DIR and GEN (the generator).
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S "$TREE" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DSTAMP_TESTS=OFF >/dev/null
fi
if [ -z "${DOS_DIR:-}" ]; then
  cmake --build "$BUILD_DIR" --target dos_programs make-bench-board \
        >/dev/null
  DOS_DIR=$BUILD_DIR/dos
else
  cmake --build "$BUILD_DIR" --target make-bench-board >/dev/null
fi
GEN=$BUILD_DIR/bench/make-bench-board
[ -f "$DOS_DIR/STAMPIN.EXE" ] || {
  echo "no STAMPIN.EXE in $DOS_DIR" >&2
  exit 1
}
