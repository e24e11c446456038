; HOLD.COM mode file calls program [arguments]: another node's hold on a
; board file while a program runs. It opens `file` and holds it, runs
; `program` as its child (INT 21h 4Bh), lets go once the child has
; given up its time slice `calls` times, and ends with the child's exit
; code. `calls` 0 holds the file until the child ends. An idle call is
; either way a waiting program gives up its slice: the DOS idle
; interrupt (INT 28h), or the multiplex release (INT 2Fh AX=1680h),
; which a program uses where it is answered (AL=0), as PC-MOS does.
;   mode L  open read/write deny-none and lock bytes 0 to 16 MB
;   mode R  open read/write deny-none and lock bytes 0 to 384 only (a
;           file's header and first records, the rest free)
;   mode O  open read/write deny-all
; The hold is this program's alone: its handle is not inherited.
; On the debug console (port E9h) it writes "W" at the child's first
; idle call and a line "HOLD released after N idle calls" or "HOLD
; never released, N idle calls" at the end. A hold it cannot take ends
; it with exit code 250, the child not run, and the line "HOLD cannot
; take FILE"; a child DOS cannot run ends it with 251.
        cpu     386
        org     100h

kLockLength equ 1000000h
kShortLockLength equ 385

start:
        mov     sp, stack_top
        ; Give back the memory beyond this program for the child.
        mov     ah, 4Ah
        mov     bx, (stack_top - $$ + 100h + 15) / 16
        int     21h

        mov     si, 81h
        call    skip_blanks
        lodsb
        and     al, 0DFh            ; upper case
        mov     [mode], al
        call    skip_blanks
        mov     di, file
        call    copy_word
        call    skip_blanks
        call    parse_number
        mov     [limit], eax
        call    skip_blanks
        mov     di, program
        call    copy_word
        ; The rest of the line is the child's command tail.
        mov     di, tail + 1
        xor     cx, cx
.tail:  lodsb
        cmp     al, 0Dh
        je      .tail_end
        stosb
        inc     cx
        jmp     .tail
.tail_end:
        mov     byte [di], 0Dh
        mov     [tail], cl

        ; R is L with the short length.
        cmp     byte [mode], 'R'
        jne     .hold
        mov     byte [mode], 'L'
        mov     dword [lock_length], kShortLockLength
.hold:  call    take_hold
        jc      cannot_take

        ; The idle interrupt and the multiplex one, ours while the child
        ; runs.
        mov     ax, 3528h
        int     21h
        mov     [old28], bx
        mov     [old28 + 2], es
        mov     dx, idle
        mov     ax, 2528h
        int     21h
        mov     ax, 352Fh
        int     21h
        mov     [old2f], bx
        mov     [old2f + 2], es
        mov     dx, multiplex
        mov     ax, 252Fh
        int     21h

        mov     [params + 4], cs
        mov     [params + 8], cs
        mov     [params + 12], cs
        push    cs
        pop     es
        mov     bx, params
        mov     dx, program
        mov     ax, 4B00h
        int     21h
        cli
        mov     ax, cs
        mov     ss, ax
        mov     sp, stack_top
        sti
        mov     ds, ax
        mov     es, ax
        mov     byte [exit_code], 251   ; the child could not be run
        jc      .restore
        mov     ah, 4Dh
        int     21h
        mov     [exit_code], al
.restore:
        push    ds
        lds     dx, [old28]
        mov     ax, 2528h
        int     21h
        pop     ds
        push    ds
        lds     dx, [old2f]
        mov     ax, 252Fh
        int     21h
        pop     ds

        cmp     byte [holding], 0
        je      .released
        call    let_go
        mov     si, never_text
        call    debug_text
        jmp     .calls
.released:
        mov     si, released_text
        call    debug_text
.calls: mov     eax, [calls]
        call    debug_number
        mov     si, calls_text
        call    debug_text
.done:  mov     al, [exit_code]
        mov     ah, 4Ch
        int     21h

cannot_take:
        mov     si, cannot_text
        call    debug_text
        mov     si, file
        call    debug_text
        mov     si, newline
        call    debug_text
        mov     ax, 4CFAh
        int     21h

; Opens the file and takes the hold; CF set when DOS refused. The
; handle is not inherited (80h): a child's copy would keep the file open
; after this program closed it.
take_hold:
        mov     dx, file
        mov     ax, 3DC2h           ; read/write, deny none
        cmp     byte [mode], 'L'
        je      .open
        mov     ax, 3D92h           ; read/write, deny all
.open:  int     21h
        jc      .out
        mov     [handle], ax
        cmp     byte [mode], 'L'
        jne     .held
        mov     bx, ax
        mov     ax, 5C00h
        call    lock_call
        jc      .out
.held:  mov     byte [holding], 1
        clc
.out:   ret

; Unlocks and closes the file, under this program's PSP.
let_go:
        cmp     byte [mode], 'L'
        jne     .close
        mov     bx, [handle]
        mov     ax, 5C01h
        call    lock_call
.close: mov     bx, [handle]
        mov     ah, 3Eh
        int     21h
        mov     byte [holding], 0
        ret

; 5Ch (AX = 5C00h lock, 5C01h unlock) of the hold's bytes, handle BX.
lock_call:
        xor     cx, cx
        xor     dx, dx
        mov     si, [lock_length + 2]
        mov     di, [lock_length]
        int     21h
        ret

; INT 28h: an idle call, after the handler before ours.
idle:
        pushf
        call    far [cs:old28]
        call    count_idle
        iret

; INT 2Fh: AX=1680h, the release of the time slice, is an idle call
; where the handler before ours answers it (AL=0); a release refused, as
; plain DOS refuses it, is none (the program calls INT 28h instead).
; Every other call passes on.
multiplex:
        cmp     ax, 1680h
        je      .release
        jmp     far [cs:old2f]
.release:
        pushf
        call    far [cs:old2f]
        or      al, al
        jnz     .out
        call    count_idle
.out:   iret

; Counts the child's idle calls while the hold lasts, and lets go at the
; call the command line named. The handle is this program's: DOS finds
; it through the current PSP, so that is switched to ours around the
; calls and back to the child's. Every register is kept.
count_idle:
        cmp     byte [cs:holding], 0
        je      .out
        pushad
        push    ds
        push    es
        push    cs
        pop     ds
        inc     dword [calls]
        cmp     dword [calls], 1
        jne     .count
        mov     al, 'W'
        out     0E9h, al
.count: mov     eax, [limit]
        or      eax, eax
        jz      .back
        cmp     [calls], eax
        jb      .back
        mov     ah, 51h
        int     21h
        mov     [child_psp], bx
        mov     bx, cs
        mov     ah, 50h
        int     21h
        call    let_go
        mov     bx, [child_psp]
        mov     ah, 50h
        int     21h
.back:  pop     es
        pop     ds
        popad
.out:   ret

skip_blanks:
        cmp     byte [si], ' '
        jne     .out
        inc     si
        jmp     skip_blanks
.out:   ret

; Copies the word at SI to DI as an ASCIIZ text.
copy_word:
        lodsb
        cmp     al, ' '
        je      .end
        cmp     al, 0Dh
        je      .end
        stosb
        jmp     copy_word
.end:   dec     si
        mov     byte [di], 0
        ret

; The decimal number at SI in EAX.
parse_number:
        xor     eax, eax
        xor     ebx, ebx
.digit: mov     bl, [si]
        sub     bl, '0'
        jb      .out
        cmp     bl, 9
        ja      .out
        imul    eax, eax, 10
        add     eax, ebx
        inc     si
        jmp     .digit
.out:   ret

; Writes the ASCIIZ text at SI to the debug console.
debug_text:
        lodsb
        or      al, al
        jz      .out
        out     0E9h, al
        jmp     debug_text
.out:   ret

; Writes EAX in decimal to the debug console.
debug_number:
        mov     ebx, 10
        xor     cx, cx
.div:   xor     edx, edx
        div     ebx
        push    dx
        inc     cx
        or      eax, eax
        jnz     .div
.put:   pop     ax
        add     al, '0'
        out     0E9h, al
        loop    .put
        ret

released_text:  db      "HOLD released after ", 0
calls_text:     db      " idle calls"
newline:        db      13, 10, 0
never_text:     db      "HOLD never released, ", 0
cannot_text:    db      "HOLD cannot take ", 0

params:         dw      0, tail, 0, 5Ch, 0, 6Ch, 0
mode:           db      0
holding:        db      0
exit_code:      db      0
handle:         dw      0
child_psp:      dw      0
limit:          dd      0
lock_length:    dd      kLockLength
calls:          dd      0
old28:          dd      0
old2f:          dd      0
file:           times 80 db 0
program:        times 80 db 0
tail:           times 130 db 0
                align   2
                times 256 db 0
stack_top:
