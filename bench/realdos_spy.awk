# Turns SPY21.COM's lines (bench/realdos/spy21.asm) into a table of a
# DOS session's INT 21h calls and their times, one block for each
# program that the batch file runs (EXEC 4B00h): for each call made from
# the EXEC to the program's end, the time since the EXEC in ms, the call
# (AX, BX, CX, DX, SI, DI and the name it takes), DOS's own time for it in ms
# and the time since the previous call returned (the program's own
# work and the spy's writing). Each block ends with the sums: the load
# (the EXEC to the program's first call), DOS's time in the program's
# calls, the rest, and the whole line of the batch file (this EXEC to
# the next, COMMAND.COM's work included). At the end it checks that
# the last FLOOR.COM run made the calls of the last STAMPIN.EXE run (the
# functions, handles, lengths of writes, positions and names; not the
# buffers' addresses nor the lengths of reads, which follow the log's
# size), and fails at the first that differs.
#
#   tr -d '\r' < debug.txt | awk -f bench/realdos_spy.awk
#
# A time "tttt:pppp" is the BIOS tick's low word and the PIT's count down
# from 65536 in that tick, at 1,193,182 counts a second.
function us(stamp,   tick, pit, count) {
  tick = hex(substr(stamp, 1, 4))
  pit = hex(substr(stamp, 6, 4))
  if (pit == 0) pit = 65536
  # Ticks wrap at 16 bits: taken relative to the session's first.
  if (base == "") base = tick
  tick = (tick - base + 65536) % 65536
  count = tick * 65536 + 65536 - pit
  # The PIT can pass a tick a little before its interrupt is raised:
  # a time that seems to go back a tick is in the next one.
  if (count < last_count - 32768) count += 65536
  last_count = count
  return count / 1.193182
}
function hex(text,   i, n) {
  n = 0
  for (i = 1; i <= length(text); i++)
    n = n * 16 + index("0123456789ABCDEF", substr(text, i, 1)) - 1
  return n
}
# What a call is, without its buffers' addresses.
function signature(ax, bx, cx, dx, name,   ah, text) {
  ah = substr(ax, 1, 2)
  text = ax
  if (ah ~ /^(3E|3F|40|42|44|5C)$/) text = text " " bx
  if (ah ~ /^(40|42|4E|5C)$/) text = text " " cx
  if (ah ~ /^(42|5C)$/) text = text " " dx
  if (name != "") text = text " " name
  return text
}
function ms(t) { return sprintf("%8.3f", t / 1000) }
function finish_line(t) {
  if (program == "") return
  base_name = program
  sub(/.*\\/, "", base_name)
  calls_of[base_name] = call_list
  count_of[base_name] = calls
  if (calls == 0) {
    print "  (no INT 21h call)\n"
    program = ""
    return
  }
  printf "  load %s ms, %d calls %s ms in DOS, the rest %s ms;" \
         " the batch line %s ms\n\n", ms(first - exec_at), calls,
         ms(dos_time), ms(ended - first - dos_time), ms(t - exec_at)
  program = ""
}
$1 == ">" {
  ah = substr($2, 1, 2)
  stamp = $NF
  at = us(stamp)
  if ($2 ~ /^4B00/) {
    finish_line(at)
    program = $9
    exec_at = at
    depth_exec = depth
    calls = 0; dos_time = 0; first = ""; last = ""; call_list = ""
    printf "%s\n%9s  %-4s %-4s %-4s %-4s %-4s %-4s %-14s %8s %8s\n",
           program, "ms", "AX", "BX", "CX", "DX", "SI", "DI", "name",
           "in DOS", "before"
  }
  name = (NF == 10) ? $9 : ""
  pending[++depth] = sprintf("%s %s %s %s %s %s %s", $2, $3, $4, $5, $6,
                            $7, name)
  pending_depth_program[depth] = (program != "" && depth > depth_exec + 1)
  if (ah == "4C" || ah == "00" || ah == "31") {
    if (pending_depth_program[depth] && program != "") {
      if (first == "") first = at
      calls++
      call_list = call_list signature($2, $3, $4, $5, name) "\n"
      printf "%s  %-4s %-4s %-4s %-4s %-4s %-4s %-14s %8s %s\n",
             ms(at - exec_at), $2, $3, $4, $5, $6, $7, name, "",
             ms(last == "" ? 0 : at - last)
      ended = at
    }
    depth--
  }
  next
}
$1 == "<" {
  if (depth == 0) next
  t0 = us($5); t1 = us($6)
  if (pending_depth_program[depth] && program != "") {
    split(pending[depth], call, " ")
    if (first == "") first = t0
    calls++
    call_list = call_list signature(call[1], call[2], call[3], call[4],
                                    call[7]) "\n"
    dos_time += t1 - t0
    printf "%s  %-4s %-4s %-4s %-4s %-4s %-4s %-14s %s %s\n",
           ms(t0 - exec_at), call[1], call[2], call[3], call[4], call[5],
           call[6], call[7], ms(t1 - t0), ms(last == "" ? 0 : t0 - last)
    last = t1
  }
  depth--
  next
}
END {
  if (program != "") finish_line(ended)
  if (!("STAMPIN.EXE" in calls_of) || !("FLOOR.COM" in calls_of)) exit 0
  n = split(calls_of["STAMPIN.EXE"], want, "\n")
  split(calls_of["FLOOR.COM"], got, "\n")
  for (i = 1; i <= n; i++) {
    if (want[i] != got[i]) {
      printf "FLOOR.COM's call %d is \"%s\", STAMPIN.EXE's \"%s\"\n", i,
             got[i], want[i]
      exit 1
    }
  }
  if (count_of["FLOOR.COM"] != count_of["STAMPIN.EXE"]) {
    printf "FLOOR.COM makes %d calls, STAMPIN.EXE %d\n",
           count_of["FLOOR.COM"], count_of["STAMPIN.EXE"]
    exit 1
  }
  printf "FLOOR.COM makes the %d calls of STAMPIN.EXE, in its order\n",
         count_of["STAMPIN.EXE"]
}
