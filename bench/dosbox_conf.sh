# The DOSBox configuration of the DOS benchmarks, sourced by them:
# write_dosbox_conf DIR writes DIR/dosbox.conf, which mounts DIR/C as C:,
# DIR/X (the programs) as X: and DIR/Y (the batch file and the markers)
# as Y:, runs Y:\RUN.BAT on C: as fast as DOSBox can, and ends.
write_dosbox_conf() {
  cat > "$1/dosbox.conf" <<CONF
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
mount c "$1/C"
mount x "$1/X"
mount y "$1/Y"
c:
call Y:\\RUN.BAT
exit
CONF
}
