#!/bin/sh
# The benchmark of STAMPIN.EXE in DOSBox: in one DOSBox session, runs on a
# board whose system log holds one record against runs on a board whose
# log holds RECORDS records, the newest of them the logon note. The runs
# take turns in ROUNDS blocks of RUNS / ROUNDS runs each, after WARMUP
# untimed runs on each board (DOSBox's first runs pay for its code cache
# and the host's file cache); DOSBox writes a marker file after each
# block, and the times come from the markers' modification times on the
# host. The session is repeated SESSIONS times; prints each session's two
# times and their ratio, and the median ratio.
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
#   WARMUP      untimed runs per board first (default 5)
#   SESSIONS    sessions, each timed on its own (default 5); the median of
#               their ratios is the figure
# Needs: cmake, ninja, g++ with g++-multilib, dosbox, stat, awk.
set -eu

TREE=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$TREE/build-bench}
BENCH_DIR=${BENCH_DIR:-/tmp/stamp-dos-bench}
RECORDS=${RECORDS:-1000000}
RUNS=${RUNS:-20}
ROUNDS=${ROUNDS:-4}
WARMUP=${WARMUP:-5}
SESSIONS=${SESSIONS:-5}

for tool in cmake ninja g++ dosbox stat awk; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool not found: apt-get install" \
         "$(case $tool in ninja) echo ninja-build ;; stat) echo coreutils ;;
            awk) echo gawk ;; *) echo "$tool" ;; esac)" >&2
    exit 1
  fi
done

# ---- Build ---------------------------------------------------------------
. "$TREE/bench/build_dos_bench.sh"

# ---- Boards --------------------------------------------------------------
# Two nodes, as in bench/run.sh; the big log's newest record is a logon
# note (the generator's kind "newest").
rm -rf "$BENCH_DIR"
mkdir -p "$BENCH_DIR/C" "$BENCH_DIR/Y" "$BENCH_DIR/X" "$BENCH_DIR/home"
cp "$DOS_DIR/STAMPIN.EXE" "$BENCH_DIR/X/"
"$GEN" board "$BENCH_DIR/C/ONE" 1 notes 2
"$GEN" board "$BENCH_DIR/C/BIG" "$RECORDS" newest 2
log=$BENCH_DIR/C/BIG/SYSLOG.DBF

# ---- The session ---------------------------------------------------------
per_round=$((RUNS / ROUNDS))
{
  printf '@echo off\r\n'
  for board in ONE BIG; do
    printf 'cd \\%s\r\n' "$board"
    i=0
    while [ "$i" -lt "$WARMUP" ]; do
      printf 'X:\\STAMPIN.EXE > NUL\r\n'
      i=$((i + 1))
    done
  done
  printf 'echo m> Y:\\M0.TXT\r\n'
  marker=1
  round=0
  # The boards take turns in either order, so that neither always runs
  # first in its round.
  while [ "$round" -lt "$ROUNDS" ]; do
    order="ONE BIG"
    [ $((round % 2)) -eq 0 ] || order="BIG ONE"
    for board in $order; do
      echo "$board" >> "$BENCH_DIR/blocks.txt"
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
. "$TREE/bench/dosbox_conf.sh"
write_dosbox_conf "$BENCH_DIR"
# ---- Sessions ------------------------------------------------------------
# session K: one DOSBox session on fresh activity logs; adds its times to
# the table and its ratio to ratios.txt.
session() {
  rm -f "$BENCH_DIR"/C/*/ACTIVITY.LOG "$BENCH_DIR"/Y/M*.TXT
  HOME=$BENCH_DIR/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 600 dosbox -conf "$BENCH_DIR/dosbox.conf" </dev/null \
    >"$BENCH_DIR/dosbox.log" 2>&1
  # Every run wrote its line: WARMUP + RUNS lines in each board's log.
  for board in ONE BIG; do
    lines=$(cat "$BENCH_DIR/C/$board/ACTIVITY.LOG" 2>/dev/null | wc -l)
    if [ "$lines" -ne $((WARMUP + RUNS)) ]; then
      echo "$board: $lines lines in ACTIVITY.LOG instead of" \
           "$((WARMUP + RUNS))" >&2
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
  one=0
  big=0
  m=1
  while [ "$m" -lt "$marker" ]; do
    span=$(awk -v a="$(mtime $((m - 1)))" -v b="$(mtime "$m")" \
               'BEGIN { printf "%.6f", b - a }')
    if [ "$(sed -n "${m}p" "$BENCH_DIR/blocks.txt")" = ONE ]; then
      one=$(awk -v t="$one" -v s="$span" 'BEGIN { printf "%.6f", t + s }')
    else
      big=$(awk -v t="$big" -v s="$span" 'BEGIN { printf "%.6f", t + s }')
    fi
    m=$((m + 1))
  done
  awk -v k="$1" -v one="$one" -v big="$big" -v n="$RUNS" '
    BEGIN {
      printf "| %d | %.3f s (%.1f ms a run) | %.3f s (%.1f ms a run) | " \
             "%.2f |\n", k, one, one / n * 1000, big, big / n * 1000,
             big / one
    }' | tee -a "$BENCH_DIR/table.txt"
  awk -v one="$one" -v big="$big" 'BEGIN { printf "%.4f\n", big / one }' \
    >> "$BENCH_DIR/ratios.txt"
}
mtime() { stat -c %.9Y "$BENCH_DIR/Y/M$1.TXT"; }

size=$(wc -c < "$log")
echo "STAMPIN.EXE in DOSBox ($(dosbox --version 2>/dev/null |
  grep -m1 -o 'version [^,]*')): $SESSIONS sessions, each with $RUNS" \
     "runs per board in $ROUNDS rounds after $WARMUP untimed runs;" \
     "the big log: $RECORDS records ($size bytes), the newest the note"
echo
echo "| Session | $RUNS runs, 1-record log | $RUNS runs, big log | Ratio |"
echo "|---|---|---|---|"
k=1
while [ "$k" -le "$SESSIONS" ]; do
  session "$k"
  k=$((k + 1))
done
echo
echo "big board's line: $first_line"
sort -g "$BENCH_DIR/ratios.txt" |
  awk '{ r[NR] = $1 } END {
    printf "median ratio big / one: %.2f, range %.2f to %.2f (limit 1.2)\n",
           r[int((NR + 1) / 2)], r[1], r[NR] }'
