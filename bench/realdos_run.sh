#!/bin/sh
# The benchmark of the DOS programs' start-up on a real DOS: MS-DOS 4.00
# booted from a floppy in QEMU with -icount (the guest's clock counts
# instructions, so the host's load changes the figures only through the
# time the disk's transfers take), the programs, COMMAND.COM and the
# board on a FAT16 hard disk C: (or on the floppy, DISK=floppy). In one
# session, RUNS runs of STAMPIN.EXE on a two-node board with a one-record
# log take turns, in ROUNDS blocks each, with RUNS runs of EXIT.COM, a
# program that only ends, and of FLOOR.COM, a program that makes the
# INT 21h calls a STAMPIN.EXE run makes on this board and nothing else
# (DOS's own share of a run); all start from the same batch file in the
# board's directory, so that all pay for COMMAND.COM loading them. The
# BIOS tick count before and after each block (18.2 ticks a second of
# the guest's time) gives the times; prints them, the ratios of a
# STAMPIN run and of a FLOOR run to an EXIT run, and checks STAMPIN's
# against LIMIT.
#
# SPY=1 times the calls instead: the session loads SPY21.COM, a resident
# watcher of INT 21h, and runs each program SPY_RUNS times (default 2),
# each writing run on the same two-line log; the script prints each
# run's calls with DOS's time for each and the time of the load
# (bench/realdos_spy.awk), checks that FLOOR.COM made STAMPIN.EXE's
# calls, and ends without a ratio.
#
#   bench/realdos_run.sh    (from anywhere; the tree is this script's)
#
# Settings through the environment:
#   BUILD_DIR   build directory (default <tree>/build-bench, Release)
#   DOS_DIR     folder of STAMPIN.EXE (default $BUILD_DIR/dos, built with
#               the target dos_programs)
#   REALDOS     the DOS's files (default <tree>/../shared/realdos/msdos4)
#   BENCH_DIR   scratch directory (default /tmp/stamp-realdos-bench)
#   RUNS        runs of each program per block (default 40)
#   SPY         1: the calls' times instead of the blocks (see above)
#   ROUNDS      blocks of each (default 4)
#   SHIFT       -icount shift: 2^SHIFT ns a guest instruction (default 7)
#   LIMIT       the most a STAMPIN run may cost in EXIT runs (default 2)
#   DISK        where the programs, the board and COMMAND.COM are: hard
#               (default), a FAT16 hard disk C: as a board has it, or
#               floppy, the boot floppy A: (the machine boots from the
#               floppy either way)
#   BUFFERS     DOS's disk buffers in CONFIG.SYS (default 20)
#   FILES       DOS's open files in CONFIG.SYS (default 30)
#   QEMU_ARGS   more options for QEMU, split at blanks (for example
#               "-d exec,nochain -D /tmp/exec.log" for a trace of every
#               block of code run)
# Needs: cmake, ninja, g++ with g++-multilib, nasm, mtools, QEMU
# (qemu-system-i386), awk.
set -eu

TREE=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$TREE/build-bench}
REALDOS=${REALDOS:-$TREE/../shared/realdos/msdos4}
BENCH_DIR=${BENCH_DIR:-/tmp/stamp-realdos-bench}
RUNS=${RUNS:-40}
ROUNDS=${ROUNDS:-4}
SHIFT=${SHIFT:-7}
LIMIT=${LIMIT:-2}
DISK=${DISK:-hard}
BUFFERS=${BUFFERS:-20}
FILES=${FILES:-30}
case $DISK in
  hard) drive=C ;;
  floppy) drive=A ;;
  *) echo "DISK is hard or floppy, not $DISK" >&2; exit 1 ;;
esac
export MTOOLS_SKIP_CHECK=1

for tool in cmake ninja nasm mformat mcopy qemu-system-i386 awk; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "$tool not found: apt-get install it (mtools, qemu-system-x86)" >&2
    exit 1
  }
done
for file in MSBOOT.BIN IO.SYS MSDOS.SYS COMMAND.COM; do
  [ -f "$REALDOS/$file" ] || {
    echo "no $file in $REALDOS (set REALDOS)" >&2
    exit 1
  }
done

# ---- Build ---------------------------------------------------------------
. "$TREE/bench/build_dos_bench.sh"

# ---- The boot floppy -----------------------------------------------------
rm -rf "$BENCH_DIR"
mkdir -p "$BENCH_DIR/files"
cd "$BENCH_DIR"
for tool in ticks exit poweroff floor spy21; do
  name=$(echo "$tool" | tr a-z A-Z)
  nasm -f bin -i "$TREE/bench/realdos/" -o "files/$name.COM" \
    "$TREE/bench/realdos/$tool.asm"
done
cp "$DOS_DIR/STAMPIN.EXE" files/
"$GEN" board ONE 1 notes 2
img=$BENCH_DIR/a.img
mformat -C -i "$img" -f 1440 -B "$REALDOS/MSBOOT.BIN" ::
# The boot sector's template names drive 80h; the floppy is drive 0.
printf '\000' | dd of="$img" bs=1 seek=36 conv=notrunc status=none
for file in IO.SYS MSDOS.SYS; do
  mcopy -i "$img" "$REALDOS/$file" "::/$file"
  mattrib -i "$img" +s +h +r "::/$file"
done
dos_text() { awk '{ printf "%s\r\n", $0 }'; }
dos_text > CONFIG.SYS <<EOF
FILES=$FILES
BUFFERS=$BUFFERS
SHELL=$drive:\\COMMAND.COM $drive:\\ /E:1024 /P
EOF
# The batch file: warm-up runs of each, then the blocks in turns, the
# order changing every round; each block between two tick counts. Each
# program's line as the batch file has it: STAMPIN.EXE and FLOOR.COM
# write to NUL, so that the screen's scrolling is not timed.
line() {
  # Spied, each writing run starts from the same log, so that the two
  # programs' calls can be held against each other.
  if [ -n "${SPY:-}" ] && [ "$1" != EXIT ]; then
    echo 'COPY LOG0.TXT ACTIVITY.LOG > NUL'
  fi
  case $1 in
    EXIT) echo "$drive:\\EXIT.COM" ;;
    STAMPIN) echo "$drive:\\STAMPIN.EXE > NUL" ;;
    FLOOR) echo "$drive:\\FLOOR.COM > NUL" ;;
  esac
}
if [ -n "${SPY:-}" ]; then
  ROUNDS=1
  RUNS=${SPY_RUNS:-2}
fi
{
  echo '@echo off'
  echo "$drive:"
  echo 'cd \ONE'
  SPY= line EXIT
  SPY= line STAMPIN
  SPY= line FLOOR
  if [ -n "${SPY:-}" ]; then
    echo 'COPY ACTIVITY.LOG LOG0.TXT > NUL'
    echo "$drive:\\SPY21.COM"
  fi
  round=0
  while [ "$round" -lt "$ROUNDS" ]; do
    order="EXIT STAMPIN FLOOR"
    [ $((round % 2)) -eq 0 ] || order="FLOOR STAMPIN EXIT"
    for program in $order; do
      echo "$program" >> blocks.txt
      echo "$drive:\\TICKS.COM"
      i=0
      while [ "$i" -lt "$RUNS" ]; do
        line "$program"
        i=$((i + 1))
      done
      echo "$drive:\\TICKS.COM"
    done
    round=$((round + 1))
  done
  echo "$drive:\\POWEROFF.COM"
} | dos_text > AUTOEXEC.BAT
mcopy -i "$img" CONFIG.SYS AUTOEXEC.BAT ::/
set -- -drive "if=floppy,index=0,format=raw,file=$img"
if [ "$DISK" = hard ]; then
  # A disk of 60 cylinders, 16 heads and 63 sectors (the geometry the
  # BIOS gives a disk of this size) with one FAT16 partition from the
  # second track on, of 4-sector clusters as DOS 4's own FORMAT makes.
  # The partition table: active, CHS 0/1/1 to 59/15/63, type 04, from
  # sector 63 on for 60,417 sectors.
  volume=$BENCH_DIR/c.img
  rm -f "$volume"
  truncate -s $((60 * 16 * 63 * 512)) "$volume"
  printf '\200\001\001\000\004\017\077\073\077\000\000\000\001\354\000\000' |
    dd of="$volume" bs=1 seek=446 conv=notrunc status=none
  printf '\125\252' | dd of="$volume" bs=1 seek=510 conv=notrunc status=none
  volume_at=$volume@@$((63 * 512))
  mformat -i "$volume_at" -T $((60 * 16 * 63 - 63)) -h 16 -s 63 -H 63 \
          -c 4 ::
  set -- "$@" -drive "if=ide,index=0,format=raw,file=$volume"
else
  volume_at=$img
fi
mcopy -i "$volume_at" "$REALDOS/COMMAND.COM" files/* ::/
mcopy -s -i "$volume_at" ONE ::/

# ---- The session ---------------------------------------------------------
status=0
timeout 900 qemu-system-i386 -M isapc -accel tcg -cpu 486 -m 16 \
  -icount "shift=$SHIFT,sleep=off" -display none -monitor none \
  -serial none "$@" -boot a ${QEMU_ARGS:-} \
  -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
  -debugcon "file:$BENCH_DIR/debug.txt" >qemu.log 2>&1 || status=$?
if [ "$status" -ne 1 ]; then
  echo "QEMU ended with $status, not by POWEROFF.COM:" >&2
  cat qemu.log debug.txt >&2
  exit 1
fi
if grep -q '^F ' debug.txt; then
  echo "a call of FLOOR.COM failed (F and its AX):" >&2
  grep '^F ' debug.txt >&2
  exit 1
fi
# Every STAMPIN and FLOOR run wrote its line into the board's activity
# log.
mcopy -n -o -i "$volume_at" ::/ONE/ACTIVITY.LOG activity.log 2>/dev/null || true
lines=$(cat activity.log 2>/dev/null | wc -l)
expected=$((2 * ROUNDS * RUNS + 2))
[ -z "${SPY:-}" ] || expected=3
if [ "$lines" -ne "$expected" ]; then
  echo "ACTIVITY.LOG holds $lines lines, not $expected" >&2
  exit 1
fi
if [ -n "${SPY:-}" ]; then
  echo "INT 21h calls on MS-DOS 4.00, QEMU -icount shift=$SHIFT, from" \
       "$DISK disk $drive:, with SPY21.COM (its own writing is in the" \
       "times between calls and in the batch lines)"
  echo
  tr -d '\r' < debug.txt | awk -f "$TREE/bench/realdos_spy.awk"
  exit 0
fi

# ---- Report --------------------------------------------------------------
echo "STAMPIN.EXE, FLOOR.COM and EXIT.COM on MS-DOS 4.00, QEMU $(qemu-system-i386 \
  --version | awk 'NR == 1 { print $4 }') -icount shift=$SHIFT:" \
     "$ROUNDS blocks of $RUNS runs each, from $DISK disk $drive:," \
     "BUFFERS=$BUFFERS FILES=$FILES"
echo
echo "| Block | Program | Ticks | ms a run |"
echo "|---|---|---|---|"
tr -d '\r' < debug.txt | awk -v runs="$RUNS" -v limit="$LIMIT" '
  NR == FNR { program[FNR] = $1; next }
  $1 == "T" {
    t = 0
    for (i = 1; i <= 8; i++) {
      t = t * 16 + index("0123456789ABCDEF", substr($2, i, 1)) - 1
    }
    if (++marks % 2 == 1) { start = t; next }
    block = marks / 2
    ticks = t - start
    total[program[block]] += ticks
    printf "| %d | %s | %d | %.1f |\n", block, program[block], ticks,
           ticks / 18.2065 * 1000 / runs
  }
  END {
    if (total["EXIT"] <= 0 || total["FLOOR"] <= 0) {
      print "no EXIT.COM or FLOOR.COM time (too few RUNS)"; exit 1
    }
    ratio = total["STAMPIN"] / total["EXIT"]
    floor = total["FLOOR"] / total["EXIT"]
    printf "\nSTAMPIN.EXE run / EXIT.COM run: %.2f (limit %s)\n", ratio, limit
    printf "FLOOR.COM run / EXIT.COM run: %.2f (the same INT 21h calls" \
           " alone); STAMPIN.EXE run / FLOOR.COM run: %.2f\n", floor,
           total["STAMPIN"] / total["FLOOR"]
    if (floor > limit)
      printf "The floor is above the limit: the work of DOS for these calls" \
             " alone costs more than %s EXIT.COM runs.\n", limit
    if (ratio > limit) exit 1
  }' blocks.txt -
