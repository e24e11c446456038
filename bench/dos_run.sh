#!/bin/sh
# The benchmark of STAMPIN.EXE in DOSBox: in one DOSBox session, runs on a
# board whose system log holds one record against runs on a board whose
# log holds RECORDS records, the newest of them the logon note. The runs
# take turns in ROUNDS blocks of RUNS / ROUNDS runs each; DOSBox writes a
# marker file after each block, and the times come from the markers'
# modification times on the host. Prints the two times and their ratio.
#
#   bench/dos_run.sh        (from anywhere; the tree is this script's)
#
# Settings through the environment:
#   BUILD_DIR   build directory (default <tree>/build-bench, Release)
#   DOS_DIR     folder of STAMPIN.EXE (default $BUILD_DIR/dos, built with
#               the target dos_programs)
#   BENCH_DIR   where the boards are written (default /tmp/stamp-dos-bench)
#   RECORDS     records of the big log (default 1000000)
#   RUNS        runs per board (default 20), in ROUNDS rounds (default 4)
# Needs: cmake, ninja, g++ with g++-multilib, dosbox, dd, stat, awk.
set -eu

TREE=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$TREE/build-bench}
BENCH_DIR=${BENCH_DIR:-/tmp/stamp-dos-bench}
RECORDS=${RECORDS:-1000000}
RUNS=${RUNS:-20}
ROUNDS=${ROUNDS:-4}

for tool in cmake ninja g++ dosbox dd stat awk; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool not found: apt-get install" \
         "$(case $tool in ninja) echo ninja-build ;; dd|stat) echo coreutils ;;
            awk) echo gawk ;; *) echo "$tool" ;; esac)" >&2
    exit 1
  fi
done

# ---- Build ---------------------------------------------------------------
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

# ---- Boards --------------------------------------------------------------
# Two nodes, as in bench/run.sh. The generator's sessions are 8 records
# long, each opened by a logon note; the big log's last record is made a
# copy of the last session's note, so that its newest record is the match.
rm -rf "$BENCH_DIR"
mkdir -p "$BENCH_DIR/C" "$BENCH_DIR/Y" "$BENCH_DIR/X" "$BENCH_DIR/home"
cp "$DOS_DIR/STAMPIN.EXE" "$BENCH_DIR/X/"
"$GEN" board "$BENCH_DIR/C/ONE" 1 notes 2
"$GEN" board "$BENCH_DIR/C/BIG" "$RECORDS" notes 2
log=$BENCH_DIR/C/BIG/SYSLOG.DBF
note=$(( (RECORDS - 1) / 8 * 8 ))
dd if="$log" of="$log" bs=128 count=1 conv=notrunc status=none \
   iflag=skip_bytes oflag=seek_bytes \
   skip=$((385 + note * 128)) seek=$((385 + (RECORDS - 1) * 128))

# ---- The session ---------------------------------------------------------
per_round=$((RUNS / ROUNDS))
{
  printf '@echo off\r\n'
  printf 'echo m> Y:\\M0.TXT\r\n'
  marker=1
  round=0
  while [ "$round" -lt "$ROUNDS" ]; do
    for board in ONE BIG; do
      printf 'cd \\%s\r\n' "$board"
      i=0
      while [ "$i" -lt "$per_round" ]; do
        printf 'X:\\STAMPIN.EXE > NUL\r\n'
        i=$((i + 1))
      done
      printf 'echo m> Y:\\M%d.TXT\r\n' "$marker"
      marker=$((marker + 1))
    done
    round=$((round + 1))
  done
} > "$BENCH_DIR/Y/RUN.BAT"
cat > "$BENCH_DIR/dosbox.conf" <<CONF
[sdl]
output=surface
autolock=false
waitonerror=false
[dosbox]
memsize=16
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[serial]
serial1=disabled
serial2=disabled
[autoexec]
@echo off
mount c "$BENCH_DIR/C"
mount x "$BENCH_DIR/X"
mount y "$BENCH_DIR/Y"
c:
call Y:\\RUN.BAT
exit
CONF
HOME=$BENCH_DIR/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 600 dosbox -conf "$BENCH_DIR/dosbox.conf" </dev/null \
  >"$BENCH_DIR/dosbox.log" 2>&1

# ---- Check and report ----------------------------------------------------
# Every run wrote its line: RUNS lines in each board's log.
for board in ONE BIG; do
  lines=$(cat "$BENCH_DIR/C/$board/ACTIVITY.LOG" 2>/dev/null | wc -l)
  if [ "$lines" -ne "$RUNS" ]; then
    echo "$board: $lines lines in ACTIVITY.LOG instead of $RUNS" >&2
    exit 1
  fi
done
# The big log's runs found the note of its newest record: their lines
# begin with its first letter, not with a blank.
first_line=$(head -n 1 "$BENCH_DIR/C/BIG/ACTIVITY.LOG" | tr -d '\r')
case "$first_line" in
  " "*)
    echo "the runs on the big log found no note: $first_line" >&2
    exit 1 ;;
esac
mtime() { stat -c %.9Y "$BENCH_DIR/Y/M$1.TXT"; }
one=0
big=0
m=1
while [ "$m" -lt "$marker" ]; do
  span=$(awk -v a="$(mtime $((m - 1)))" -v b="$(mtime "$m")" \
             'BEGIN { printf "%.6f", b - a }')
  if [ $((m % 2)) -eq 1 ]; then
    one=$(awk -v t="$one" -v s="$span" 'BEGIN { printf "%.6f", t + s }')
  else
    big=$(awk -v t="$big" -v s="$span" 'BEGIN { printf "%.6f", t + s }')
  fi
  m=$((m + 1))
done
size=$(wc -c < "$log")
echo "STAMPIN.EXE in DOSBox ($(dosbox --version 2>/dev/null |
  grep -m1 -o 'version [^,]*')), one session, $RUNS runs per board" \
     "in $ROUNDS rounds"
echo "big board's line: $first_line"
awk -v one="$one" -v big="$big" -v n="$RUNS" -v r="$RECORDS" -v s="$size" '
  BEGIN {
    printf "| Board | %d runs | per run |\n|---|---|---|\n", n
    printf "| 1-record log | %.3f s | %.1f ms |\n", one, one / n * 1000
    printf "| %d-record log (%d bytes), newest record the note | " \
           "%.3f s | %.1f ms |\n", r, s, big, big / n * 1000
    printf "\nratio big / one: %.2f (limit 1.2)\n", big / one
  }'
