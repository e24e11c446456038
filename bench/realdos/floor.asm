; FLOOR.COM: the INT 21h calls that a STAMPIN.EXE run makes on the
; benchmark's board (bench/realdos_run.sh: two nodes, node 1, the board's
; files in its directory, a one-record system log), in the same order,
; with the same files, open modes, positions and lengths, as SPY21.COM
; saw them, and nothing else: DOS's own share of a run, the floor under
; what any program doing that work can cost. What is written is the
; same too: four banner lines and the last line to standard output,
; and a 30-byte line at the end of ACTIVITY.LOG (the log's last line,
; from the last 128 bytes that are read as STAMPIN.EXE reads them). A call that fails writes "F"
; and the call's AX to QEMU's debug console (port E9h) and ends the
; program with exit code 1.
        cpu     386
        org     100h

; A call that has no carry to look at.
%macro  dos_any 1-6 0, 0, 0, 0, 0       ; AX, BX, CX, DX, SI, DI
        mov     ax, %1
        mov     bx, %2
        mov     cx, %3
        mov     dx, %4
        mov     si, %5
        mov     di, %6
        int     21h
%endmacro
; A call whose carry must be clear.
%macro  dos     1-6 0, 0, 0, 0, 0       ; AX, BX, CX, DX, SI, DI
        dos_any %1, %2, %3, %4, %5, %6
        jc      fail
%endmacro
; Open name with mode into the handle variable.
%macro  open    3
        mov     ax, 3D00h + %2
        mov     dx, %1
        int     21h
        jc      fail
        mov     [%3], ax
%endmacro
%macro  close   1
        mov     bx, [%1]
        dos     3E00h, bx
%endmacro
%macro  seek    3                       ; handle, whence, offset
        mov     bx, [%1]
        dos     4200h + %2, bx, 0, %3
%endmacro
%macro  read    3                       ; handle, bytes, buffer
        mov     bx, [%1]
        dos     3F00h, bx, %2, %3
%endmacro

start:
        ; The multitasker probes, the version, the vectors.
        mov     ax, 00B0h
        mov     es, ax
        dos_any 2B01h, 0, 4445h, 5351h
        push    cs
        pop     es
        dos_any 3000h
        dos_any 0E400h
        dos_any 3000h
        dos_any 351Bh
        mov     [old1b], bx
        mov     [old1b + 2], es
        push    cs
        pop     es
        dos_any 251Bh, 0, 0, break_handler
        dos_any 2523h, 0, 0, break_handler
        dos_any 3000h
        dos_any 3400h
        push    cs
        pop     es
        dos_any 2524h, 0, 0, critical_handler

        ; The banner check: CONFIG.SL2 and NODES.SL2 opened and read.
        dos_any 1A00h, 0, 0, dta
        dos     4E00h, 0, 21h, config_name
        open    config_name, 42h, config
        dos_any 3000h
        read    config, 6858, record
        open    nodes_name, 42h, nodes
        seek    nodes, 2, 0
        seek    nodes, 0, 0
        seek    nodes, 0, 80h
        read    nodes, 128, node
        dos     4400h, 1
        dos     4000h, 1, 29h, text
        dos     4000h, 1, 44h, text
        dos     4000h, 1, 3Bh, text
        dos     4000h, 1, 34h, text
        close   config
        close   nodes

        ; The activity log and the system log looked for, the log read.
        dos     4300h, 0, 0, activity_name
        dos     4300h, 0, 0, syslog_small_name
        open    syslog_name, 42h, syslog
        seek    syslog, 0, 4
        read    syslog, 4, header
        seek    syslog, 0, 4
        read    syslog, 4, header
        seek    syslog, 2, 0
        seek    syslog, 0, 8
        seek    syslog, 2, 0
        seek    syslog, 0, 8
        seek    syslog, 0, 181h
        read    syslog, 128, node
        close   syslog

        ; The caller snapshot: the board's files again, the user files.
        dos_any 1A00h, 0, 0, dta
        dos     4E00h, 0, 21h, config_name
        open    config_name, 42h, config
        read    config, 6858, record
        open    nodes_name, 42h, nodes
        seek    nodes, 2, 0
        seek    nodes, 0, 0
        seek    nodes, 0, 80h
        read    nodes, 128, node
        open    user_name, 42h, user
        read    user, 12, header
        open    alias_name, 42h, alias
        read    alias, 12, header
        read    alias, 256, user_record
        read    user, 256, user_record
        seek    nodes, 0, 0
        read    nodes, 128, node
        read    nodes, 128, node
        read    nodes, 128, node
        close   user
        close   alias
        close   config
        close   nodes

        ; The line: ACTIVITY.LOG opened, locked, written at its end.
        open    activity_name, 0, log
        close   log
        open    activity_name, 2, log
        mov     bx, [log]
        ; The lock is refused (error 1) where SHARE is not loaded, as
        ; on this machine; STAMPIN.EXE goes on without it then, and
        ; makes no unlock call.
        dos_any 5C00h, bx, 7FFFh, 0FFFFh, 0, 1
        ; The last 128 bytes (all of a shorter log) read, then the end.
        seek    log, 2, 0
        sub     ax, 128
        sbb     dx, 0
        jnc     .tail
        add     ax, 128                 ; shorter: all of it, from 0
        mov     [tail_bytes], ax
        xor     ax, ax
        xor     dx, dx
.tail:  mov     cx, dx
        mov     dx, ax
        mov     bx, [log]
        dos     4200h, bx, cx, dx
        read    log, [tail_bytes], tail
        seek    log, 2, 0
        ; The line written is the log's last (the log's lines are all
        ; 30 bytes long), so the log stays what STAMPIN.EXE makes it.
        mov     si, tail - 30
        add     si, [tail_bytes]
        mov     bx, [log]
        dos     4000h, bx, 30, si
        close   log
        dos     4000h, 1, 39h, text
        push    ds
        lds     dx, [old1b]
        mov     ax, 251Bh
        int     21h
        pop     ds
        mov     ax, 4C00h
        int     21h

fail:   push    ax
        mov     dx, 0E9h
        mov     al, 'F'
        out     dx, al
        mov     al, ' '
        out     dx, al
        pop     ax
        call    hex4
        mov     al, 10
        out     dx, al
        mov     ax, 4C01h
        int     21h

%include "hex4.inc"

break_handler:
        iret
critical_handler:
        mov     al, 3                   ; fail the call
        iret

config_name:            db      "CONFIG.SL2", 0
nodes_name:             db      "NODES.SL2", 0
activity_name:          db      "activity.log", 0
syslog_small_name:      db      "syslog.dbf", 0
syslog_name:            db      "SYSLOG.DBF", 0
user_name:              db      "USER.SL2", 0
alias_name:             db      "ALIAS.SL2", 0
text:                   times   44h db "="

        align   2
old1b:  dd      0
config: dw      0
nodes:  dw      0
syslog: dw      0
user:   dw      0
alias:  dw      0
log:    dw      0
tail_bytes: dw  128

; Buffers, beyond the file's end.
        absolute $
dta:            resb    128
header:         resb    16
node:           resb    128
user_record:    resb    256
tail:           resb    128
record:         resb    6858
