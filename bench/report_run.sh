#!/bin/sh
# The benchmark of the report program: the host's stamp-report on
# ENTRIES entries in two node logs, timed with GNU time (elapsed seconds
# and peak resident set), RUNS times, the median shown, as text and as
# the largest web page; then the report against `cat` of the same logs,
# taking turns RUNS times, at ENTRIES and at BIG_ENTRIES entries (the
# median of each, their ratio checked against CAT_LIMIT); and
# STAMPREP.EXE in DOSBox on DOS_ENTRIES entries, timed from marker files
# written before and after it in one session.
#
#   bench/report_run.sh     (from anywhere; the tree is this script's)
#
# Settings through the environment:
#   BUILD_DIR    build directory (default <tree>/build-bench, Release)
#   BENCH_DIR    where the logs are written (default /tmp/stamp-report-bench)
#   ENTRIES      entries of the host's logs (default 1000000)
#   DOS_ENTRIES  entries of the DOS program's logs (default 10000)
#   BIG_ENTRIES  entries of the larger logs against cat (default 10000000)
#   RUNS         timed runs on the host (default 5)
#   CAT_LIMIT    the most a report may cost in cats of its logs (default 8)
#   REPORT       the host's stamp-report to time (default the one built)
#   DOS_DIR      folder of STAMPREP.EXE (default $BUILD_DIR/dos)
#   DOS_TEST_DIR folder of STAMPREP.SIZES (default $BUILD_DIR/dos-test)
# Needs: cmake, ninja, g++ with g++-multilib, GNU time, awk, python3,
# dosbox, stat.
set -eu

TREE=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$TREE/build-bench}
BENCH_DIR=${BENCH_DIR:-/tmp/stamp-report-bench}
ENTRIES=${ENTRIES:-1000000}
DOS_ENTRIES=${DOS_ENTRIES:-10000}
BIG_ENTRIES=${BIG_ENTRIES:-10000000}
RUNS=${RUNS:-5}
CAT_LIMIT=${CAT_LIMIT:-8}

for tool in cmake ninja g++ awk python3 dosbox stat; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "$tool not found: apt-get install it" >&2
    exit 1
  }
done
[ -x /usr/bin/time ] || { echo "apt-get install time" >&2; exit 1; }

# ---- Build ---------------------------------------------------------------
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S "$TREE" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DSTAMP_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD_DIR" --target stamp-report dos_programs >/dev/null
REPORT=${REPORT:-$BUILD_DIR/stampreport/stamp-report}
DOS_DIR=${DOS_DIR:-$BUILD_DIR/dos}
DOS_TEST_DIR=${DOS_TEST_DIR:-$BUILD_DIR/dos-test}

# ---- Logs ----------------------------------------------------------------
# write_logs DIR COUNT: COUNT entries over NODE1.LOG and NODE2.LOG, the
# calls one to four minutes apart from 1 January 1995 on, 1,000 callers
# (more than the table holds, so that "others" are counted), every 97th
# call without its second line and every 1,001st without a date.
write_logs() {
  mkdir -p "$1"
  awk -v count="$2" -v dir="$1" '
    function days_in(m, y) {
      if (m == 2) return (y % 4 == 0) ? 29 : 28
      return (m == 4 || m == 6 || m == 9 || m == 11) ? 30 : 31
    }
    BEGIN {
      y = 1995; mo = 1; d = 1; minute = 0
      for (i = 0; i < count; i++) {
        minute += 1 + i % 4
        while (minute >= 1440) {
          minute -= 1440
          if (++d > days_in(mo, y)) { d = 1; if (++mo > 12) { mo = 1; y++ } }
        }
        stamp = sprintf("%02d%02d%02d", y % 100, mo, d)
        if (i % 1001 == 1000) stamp = "------"
        on = sprintf("%02d%02d", int(minute / 60), minute % 60)
        off_minute = (minute + 5 + i % 50) % 1440
        off = sprintf("%02d%02d", int(off_minute / 60), off_minute % 60)
        file = dir "/NODE" (i % 2 + 1) ".LOG"
        printf "A %s %s 14 - Caller %d\r\n", stamp, on, (i * 7) % 1000 > file
        if (i % 97 != 96) printf "  %s %s\r\n", stamp, off > file
      }
    }'
}
rm -rf "$BENCH_DIR"
mkdir -p "$BENCH_DIR/host" "$BENCH_DIR/C" "$BENCH_DIR/X" "$BENCH_DIR/Y" \
         "$BENCH_DIR/home"
write_logs "$BENCH_DIR/host" "$ENTRIES"
write_logs "$BENCH_DIR/C" "$DOS_ENTRIES"
bytes=$(cat "$BENCH_DIR"/host/NODE*.LOG | wc -c)

# Times RUNS runs of the report with the arguments given, a table row
# each, then the median time and the most memory; what the report
# writes to its standard output is kept in report.txt.
time_runs() {
  echo "| Run | Elapsed | Peak memory |"
  echo "|---|---|---|"
  rm -f "$BENCH_DIR/elapsed.txt" "$BENCH_DIR/kib.txt"
  local run=1 elapsed kib
  while [ "$run" -le "$RUNS" ]; do
    /usr/bin/time -f "%e %M" -o "$BENCH_DIR/time.txt" "$REPORT" "$@" \
      >"$BENCH_DIR/report.txt" 2>"$BENCH_DIR/errors.txt"
    read -r elapsed kib < "$BENCH_DIR/time.txt"
    echo "| $run | $elapsed s | $kib KiB |"
    echo "$elapsed" >> "$BENCH_DIR/elapsed.txt"
    echo "$kib" >> "$BENCH_DIR/kib.txt"
    run=$((run + 1))
  done
  echo
  sort -g "$BENCH_DIR/elapsed.txt" |
    awk '{ t[NR] = $1 } END { printf "median elapsed %.2f s (limit 1 s)\n",
                                     t[int((NR + 1) / 2)] }'
  sort -g "$BENCH_DIR/kib.txt" |
    awk '{ m[NR] = $1 } END { printf "most memory %d KiB (limit 16384 KiB)\n",
                                     m[NR] }'
}

# ---- The host ------------------------------------------------------------
echo "stamp-report on $ENTRIES entries ($bytes bytes in two logs)," \
     "--last=10 --stats, $RUNS runs:"
echo
cd "$BENCH_DIR/host"
"$REPORT" --last=10 --stats NODE1.LOG NODE2.LOG >/dev/null 2>&1  # warm
time_runs --month-first --last=10 --stats NODE1.LOG NODE2.LOG
head -n 1 "$BENCH_DIR/report.txt"
grep -E "calls by others|odd line" "$BENCH_DIR/report.txt" || true

# ---- The web page --------------------------------------------------------
# The largest page: the newest 99 calls and the statistics, written to a
# file as a sysop's cron job writes it.
echo
echo "stamp-report --format=html --last=99 --stats on the same logs," \
     "$RUNS runs:"
echo
time_runs --month-first --format=html --last=99 --stats \
  --output="$BENCH_DIR/index.html" NODE1.LOG NODE2.LOG
echo "the page: $(stat -c %s "$BENCH_DIR/index.html") bytes"

# ---- Against cat ---------------------------------------------------------
# seconds COMMAND...: the elapsed time of one run, to the microsecond:
# from the spawn to the reaping of the process alone, as hyperfine -N
# times it (no other process's start-up inside the window).
seconds() {
  python3 -c '
import os, sys, time
null = os.open(os.devnull, os.O_WRONLY)
actions = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
start = time.perf_counter_ns()
pid = os.posix_spawnp(sys.argv[1], sys.argv[1:], os.environ,
                      file_actions=actions)
os.waitpid(pid, 0)
print("%.6f" % ((time.perf_counter_ns() - start) / 1e9))' "$@"
}
median_of() {
  sort -g "$1" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}
# against_cat DIR COUNT: the report and cat take turns RUNS times on the
# logs in DIR, after one untimed run of each; false when the report's
# median passes CAT_LIMIT times cat's.
against_cat() {
  (
    cd "$1"
    rm -f "$BENCH_DIR/r.times" "$BENCH_DIR/c.times"
    "$REPORT" --month-first --last=10 --stats NODE1.LOG NODE2.LOG \
      >/dev/null 2>&1
    cat NODE1.LOG NODE2.LOG >/dev/null
    run=1
    while [ "$run" -le "$RUNS" ]; do
      seconds "$REPORT" --month-first --last=10 --stats NODE1.LOG \
        NODE2.LOG >> "$BENCH_DIR/r.times"
      seconds cat NODE1.LOG NODE2.LOG >> "$BENCH_DIR/c.times"
      run=$((run + 1))
    done
    awk -v n="$2" -v r="$(median_of "$BENCH_DIR/r.times")" \
        -v c="$(median_of "$BENCH_DIR/c.times")" -v limit="$CAT_LIMIT" '
      BEGIN {
        printf "| %d | %.1f ms | %.1f ms | %.2f | %s |\n", n, r * 1000,
               c * 1000, r / c, limit
        exit (r / c > limit)
      }'
  )
}
echo
echo "stamp-report against cat of the same two logs, $RUNS turns each," \
     "medians (load: $(cut -d ' ' -f 1-3 /proc/loadavg)):"
echo
echo "| Entries | Report | cat | Ratio | Limit |"
echo "|---|---|---|---|---|"
cat_status=0
against_cat "$BENCH_DIR/host" "$ENTRIES" || cat_status=1
mkdir -p "$BENCH_DIR/big"
write_logs "$BENCH_DIR/big" "$BIG_ENTRIES"
against_cat "$BENCH_DIR/big" "$BIG_ENTRIES" || cat_status=1
rm -rf "$BENCH_DIR/big"

# ---- DOSBox --------------------------------------------------------------
cp "$DOS_DIR/STAMPREP.EXE" "$BENCH_DIR/X/"
printf '@echo off\r\necho m> Y:\\M0.TXT\r\nX:\\STAMPREP.EXE /M /L:10 /S NODE1.LOG NODE2.LOG > Y:\\OUT.TXT\r\necho m> Y:\\M1.TXT\r\n' \
  > "$BENCH_DIR/Y/RUN.BAT"
. "$TREE/bench/dosbox_conf.sh"
write_dosbox_conf "$BENCH_DIR"
HOME=$BENCH_DIR/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 600 dosbox -conf "$BENCH_DIR/dosbox.conf" </dev/null \
  >"$BENCH_DIR/dosbox.log" 2>&1
(cd "$BENCH_DIR/C" && "$REPORT" --month-first --last=10 --stats \
   NODE1.LOG NODE2.LOG > "$BENCH_DIR/host-small.txt" 2>/dev/null)
if ! cmp -s "$BENCH_DIR/Y/OUT.TXT" "$BENCH_DIR/host-small.txt"; then
  echo "STAMPREP.EXE's report differs from the host's" >&2
  exit 1
fi
dos_bytes=$(cat "$BENCH_DIR"/C/NODE*.LOG | wc -c)
awk -v a="$(stat -c %.9Y "$BENCH_DIR/Y/M0.TXT")" \
    -v b="$(stat -c %.9Y "$BENCH_DIR/Y/M1.TXT")" \
    -v n="$DOS_ENTRIES" -v bytes="$dos_bytes" \
    'BEGIN { printf "STAMPREP.EXE in DOSBox on %d entries (%d bytes): " \
                    "%.2f s (limit 10 s), the same bytes as the host\n",
                    n, bytes, b - a }'
if [ -f "$DOS_TEST_DIR/STAMPREP.SIZES" ]; then
  grep -h "^STAMPREP.EXE:" "$DOS_TEST_DIR/STAMPREP.SIZES"
fi
if [ "$cat_status" -ne 0 ]; then
  echo "the report costs more than $CAT_LIMIT times cat" >&2
  exit 1
fi
