#!/bin/sh
# The benchmark of stampin: builds the programs and the boards, times the
# runs with hyperfine and prints the five ratios, the system calls of a
# run on a small board (strace -c -f) and the peak memory of the runs.
#
#   bench/run.sh            (from anywhere; the tree is this script's)
#
# Settings through the environment:
#   BUILD_DIR    build directory (default <tree>/build-bench, Release)
#   BENCH_DIR    where the boards are written (default /tmp/stamp-bench)
#   RECORDS      records of the big logs (default 1000000)
#   HOLD         seconds another node holds the log's header lock in the
#                wait measurement (default 5)
#   RUNS         hyperfine runs per command (default 300), in ROUNDS
#                rounds (default 6)
# Needs: cmake, ninja, g++, hyperfine, strace, bash and GNU time; as root on
# Debian the missing ones are installed with apt-get.
set -eu

TREE=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$TREE/build-bench}
BENCH_DIR=${BENCH_DIR:-/tmp/stamp-bench}
RECORDS=${RECORDS:-1000000}
HOLD=${HOLD:-5}
RUNS=${RUNS:-300}
ROUNDS=${ROUNDS:-6}

# ---- Tools ---------------------------------------------------------------
missing=""
need() {  # need COMMAND PACKAGE
  command -v "$1" >/dev/null 2>&1 || missing="$missing $2"
}
need cmake cmake
need ninja ninja-build
need g++ g++
need hyperfine hyperfine
need strace strace
need bash bash
[ -x /usr/bin/time ] || missing="$missing time"
if [ -n "$missing" ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing:$missing"
    apt-get update -q >/dev/null || true
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing >/dev/null
  else
    echo "Please install these Debian packages first:$missing" >&2
    exit 1
  fi
fi

# ---- Build ---------------------------------------------------------------
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S "$TREE" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DSTAMP_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD_DIR" --target stampin make-bench-board >/dev/null
STAMPIN=$BUILD_DIR/stampin/stampin
GEN=$BUILD_DIR/bench/make-bench-board

# ---- Boards --------------------------------------------------------------
rm -rf "$BENCH_DIR"
mkdir -p "$BENCH_DIR"
cd "$BENCH_DIR"
"$GEN" board one 1 notes 2
"$GEN" board big-note "$RECORDS" newest 2
"$GEN" board big-none "$RECORDS" none 2
for method in 0 1 2; do
  # Two nodes and a stray byte after the records: the run checks the
  # header under its lock, which another node holds.
  "$GEN" board "wait-$method" 1 notes 2 "$method" 1
done

# ---- Timing --------------------------------------------------------------
# The commands take turns in ROUNDS rounds of RUNS / ROUNDS runs each, so
# that a change in the machine's load meets all of them alike; a command's
# time is the median of its rounds' medians.
# median_of_run DIR NAME COMMAND...: one round, run in DIR; the median time
# in seconds is added to NAME.times.
median_of_run() {
  dir=$1 name=$2
  shift 2
  (cd "$dir" && hyperfine -N --style none --warmup 5 \
     --runs "$((RUNS / ROUNDS))" --export-csv "$BENCH_DIR/$name.csv" "$*" \
     >/dev/null 2>&1)
  awk -F, 'NR == 2 { print $4 }' "$BENCH_DIR/$name.csv" \
    >> "$BENCH_DIR/$name.times"
}
median() {  # median NAME: the median of NAME.times
  sort -g "$BENCH_DIR/$1.times" |
    awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}
ms() { awk -v s="$1" 'BEGIN { printf "%.2f ms", s * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

round=0
while [ "$round" -lt "$ROUNDS" ]; do
  median_of_run one true /bin/true
  median_of_run one one "$STAMPIN"
  median_of_run big-note big-note "$STAMPIN"
  median_of_run big-none big-none "$STAMPIN"
  median_of_run big-none cat cat SYSLOG.DBF
  round=$((round + 1))
done
t_true=$(median true)
t_one=$(median one)
t_note=$(median big-note)
t_none=$(median big-none)
t_cat=$(median cat)

# ---- Processor use while waiting for the header lock ---------------------
# cpu_while_waiting DIR: elapsed and processor time of one run while another
# process holds the header lock of its system log for HOLD seconds (GNU
# time prints 2 decimals; the times of bash are finer).
cpu_while_waiting() {
  (
    cd "$1"
    "$GEN" hold-lock SYSLOG.DBF "$HOLD" &
    holder=$!
    sleep 0.3
    bash -c 'TIMEFORMAT="%3R %3U %3S"; time "$0" >/dev/null' "$STAMPIN" \
      2> times.txt
    wait "$holder"
    read -r real user sys < times.txt
    awk -v r="$real" -v u="$user" -v k="$sys" \
        'BEGIN { printf "%.3f s elapsed, %.3f s cpu, %.2f %%", r, u + k,
                 (u + k) / r * 100 }'
  )
}
wait0=$(cpu_while_waiting wait-0)
wait1=$(cpu_while_waiting wait-1)
wait2=$(cpu_while_waiting wait-2)

# ---- Peak memory ---------------------------------------------------------
peak() {  # peak DIR COMMAND...: maximum resident set in KiB
  dir=$1
  shift
  (cd "$dir" && /usr/bin/time -f '%M' -o "$BENCH_DIR/peak.txt" "$@" \
     >/dev/null 2>&1)
  cat "$BENCH_DIR/peak.txt"
}
m_true=$(peak one /bin/true)
m_one=$(peak one "$STAMPIN")
m_note=$(peak big-note "$STAMPIN")
m_none=$(peak big-none "$STAMPIN")

# ---- System calls --------------------------------------------------------
(cd one && strace -c -f -o "$BENCH_DIR/strace-one.txt" "$STAMPIN" >/dev/null)
(cd big-none && strace -c -f -o "$BENCH_DIR/strace-none.txt" "$STAMPIN" \
   >/dev/null)
calls() { awk '$NF == "total" { print $(NF - 2) }' "$1"; }

# ---- Report --------------------------------------------------------------
size=$(wc -c < big-none/SYSLOG.DBF)
echo "stampin benchmark: $RECORDS-record logs ($size bytes), $RUNS runs each" \
     "in $ROUNDS rounds, median times"
echo "host: $(uname -srm), $(nproc) processors"
echo
echo "| Goal | Measured | Ratio | Limit |"
echo "|---|---|---|---|"
echo "| 1. big log, newest record the note / one-record log |" \
     "$(ms "$t_note") / $(ms "$t_one") | $(ratio "$t_note" "$t_one") | 1.2 |"
echo "| 2. big log without a note / cat of that log |" \
     "$(ms "$t_none") / $(ms "$t_cat") | $(ratio "$t_none" "$t_cat") | 1.1 |"
echo "| 3. small board / /bin/true |" \
     "$(ms "$t_one") / $(ms "$t_true") | $(ratio "$t_one" "$t_true") | 2 |"
echo "| 4. waiting for the header lock, method 0 | $wait0 | | 2 % |"
echo "| 4. waiting for the header lock, method 1 | $wait1 | | 2 % |"
echo "| 4. waiting for the header lock, method 2 | $wait2 | | 2 % |"
echo "| 5. peak memory: small board, big log with note, big log" \
     "without / /bin/true | $m_one, $m_note, $m_none KiB / $m_true KiB |" \
     "$(ratio "$m_none" "$m_true") | close to 1 |"
echo
echo "System calls of a run: small board $(calls "$BENCH_DIR/strace-one.txt")," \
     "big log without a note $(calls "$BENCH_DIR/strace-none.txt")"
echo
echo "strace -c -f of a run on the small board:"
cat "$BENCH_DIR/strace-one.txt"
