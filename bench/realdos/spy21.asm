; SPY21.COM: a resident watcher of INT 21h for timing a DOS run. Once
; loaded it writes, to QEMU's debug console at port E9h, a line for each
; call as it enters and one as it returns:
;   > AX BX CX DX SI DI CS:IP DS:DX-name T       (the name for calls that take one)
;   < AX FLAGS CX T0 T1
; T, T0 and T1 are times "tttt:pppp": the low word of the BIOS tick count
; and the PIT channel 0 count (counting down from 65536 each tick, 1.19
; MHz). T is read before the entry line is written, T0 after it, just
; before DOS is called, and T1 just after DOS returns, so that T1 - T0 is
; DOS's own time for the call. Calls that do not return (4Ch, 31h, 00h)
; leave only their entry line. An EXEC's return line comes after the
; lines of the child's calls. bench/realdos_spy.awk turns the lines into
; a table of times.
        cpu     386
        org     100h
        jmp     install

old21:  dd      0

handler:
        ; The frame: BP+0 the caller's BP, then T0 (tick, PIT) below it.
        push    bp
        mov     bp, sp
        sub     sp, 4
        push    ax
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    ds
        push    es
        push    dx
        mov     dx, 0E9h
        push    ax
        mov     al, '>'
        out     dx, al
        pop     ax
        call    space_hex4              ; AX
        mov     ax, bx
        call    space_hex4
        mov     ax, cx
        call    space_hex4
        pop     ax                      ; DX
        push    ax
        call    space_hex4
        mov     ax, si
        call    space_hex4
        mov     ax, di
        call    space_hex4
        mov     ax, [bp+4]              ; the caller's CS:IP
        call    space_hex4
        mov     al, ':'
        out     dx, al
        mov     ax, [bp+2]
        call    hex4
        pop     si                      ; DS:SI, the name if there is one
        mov     ax, [bp-6]              ; the caller's AX
        cmp     ah, 3Ch
        je      .name
        cmp     ah, 3Dh
        je      .name
        cmp     ah, 41h
        je      .name
        cmp     ah, 43h
        je      .name
        cmp     ah, 4Bh
        je      .name
        cmp     ah, 4Eh
        je      .name
        cmp     ah, 5Bh
        je      .name
        jmp     .time
.name:  cld
        mov     al, ' '
        out     dx, al
        mov     cx, 64
.char:  lodsb
        or      al, al
        jz      .time
        out     dx, al
        loop    .char
.time:  call    read_time
        call    time_line
        call    read_time
        mov     [bp-2], bx
        mov     [bp-4], ax
        pop     es
        pop     ds
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        push    word [bp+6]             ; the caller's flags
        mov     bp, [bp]                ; the caller's BP, for DOS
        popf
        pushf
        call    far [cs:old21]
        ; Back from DOS: BP is the caller's again, the frame lies at SP.
        pushf
        push    bp
        mov     bp, sp
        add     bp, 8                   ; the frame: T0 at BP-4
        push    ax
        push    bx
        push    dx
        push    cx
        call    read_time
        push    bx
        push    ax
        mov     dx, 0E9h
        mov     al, '<'
        out     dx, al
        mov     ax, [bp-10]             ; AX after the call
        call    space_hex4
        mov     ax, [bp-6]              ; the flags after the call
        call    space_hex4
        mov     ax, [bp-16]             ; CX after the call
        call    space_hex4
        mov     al, ' '
        out     dx, al
        mov     ax, [bp-2]
        call    hex4
        mov     al, ':'
        out     dx, al
        mov     ax, [bp-4]
        call    hex4
        pop     ax                      ; T1's PIT count
        pop     bx                      ; T1's tick
        call    time_line
        pop     cx
        pop     dx
        pop     bx
        mov     ax, [bp-6]              ; the flags DOS gave, for IRET
        mov     [bp+6], ax
        pop     ax
        pop     bp                      ; the caller's BP as DOS left it
        add     sp, 8                   ; the flags, T0, the BP at entry
        iret

; The time: BX the low word of the BIOS tick count, AX the PIT channel
; 0 count. A tick that the PIT has passed but whose interrupt is still
; waiting (interrupts off) is counted.
read_time:
        pushf
        cli
        push    ds
        mov     ax, 40h
        mov     ds, ax
        mov     al, 0                   ; latch channel 0
        out     43h, al
        in      al, 40h
        mov     ah, al
        in      al, 40h
        xchg    al, ah
        mov     bx, [6Ch]
        push    ax
        mov     al, 0Ah                 ; the PIC's request register
        out     20h, al
        in      al, 20h
        test    al, 1
        pop     ax
        jz      .done
        cmp     ax, 8000h               ; reloaded after the tick
        jb      .done
        inc     bx
.done:  pop     ds
        popf
        ret

; A blank, the tick in BX and the PIT count in AX, and a line end.
time_line:
        push    ax
        mov     al, ' '
        out     dx, al
        mov     ax, bx
        call    hex4
        mov     al, ':'
        out     dx, al
        pop     ax
        call    hex4
        mov     al, 10
        out     dx, al
        ret

space_hex4:
        push    ax
        mov     al, ' '
        out     dx, al
        pop     ax
%include "hex4.inc"

resident_end:

install:
        mov     ax, 3521h
        int     21h
        mov     [old21], bx
        mov     [old21+2], es
        mov     dx, handler
        mov     ax, 2521h
        int     21h
        mov     dx, (resident_end - $$ + 100h + 15) / 16
        mov     ax, 3100h
        int     21h
