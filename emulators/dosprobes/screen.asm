; SCREEN.COM: the text screen for the DOS tests, before and after a
; program that writes to it.
;   SCREEN P         clears the screen in the attribute 1Fh (white on
;                    blue) and puts the cursor at the start of the bottom
;                    line, so that the next output makes the screen scroll
;   SCREEN N         the same in the 40-column text mode (mode 1), where
;                    longer lines wrap
;   SCREEN D NAME    writes the first 4000 bytes of the colour text screen
;                    (B800:0000, character then attribute: 80 x 25 cells,
;                    or 40 x 25 cells and the next page) to file NAME
; Exit code 0, or 1 when the command tail names neither, or the file
; cannot be written.
        cpu     8086
        org     100h

kNormal equ     1Fh
kCells  equ     80 * 25

start:
        mov     si, 81h                 ; the command tail
        call    skip_blanks
        lodsb
        and     al, 0DFh                ; upper case
        cmp     al, 'P'
        je      prepare
        cmp     al, 'N'
        je      narrow
        cmp     al, 'D'
        je      dump
fail:
        mov     ax, 4C01h
        int     21h

narrow:
        mov     ax, 0001h               ; 40 x 25 colour text
        int     10h
        mov     dl, 39
        jmp     clear

prepare:
        mov     dl, 79
clear:
        mov     ax, 0600h               ; clear the whole screen
        mov     bh, kNormal
        xor     cx, cx
        mov     dh, 24
        push    bp
        int     10h
        pop     bp
        mov     ah, 02h                 ; cursor to row 24, column 0
        xor     bh, bh
        mov     dx, 1800h
        int     10h
        mov     ax, 4C00h
        int     21h

dump:
        call    skip_blanks
        mov     dx, si                  ; the name runs up to the CR
.end:   lodsb
        cmp     al, ' '
        ja      .end
        mov     byte [si - 1], 0
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      fail
        mov     bx, ax
        push    ds
        mov     ax, 0B800h
        mov     ds, ax
        xor     dx, dx
        mov     cx, kCells * 2
        mov     ah, 40h
        int     21h
        pop     ds
        jc      fail
        cmp     ax, kCells * 2
        jne     fail
        mov     ah, 3Eh
        int     21h
        jc      fail
        mov     ax, 4C00h
        int     21h

skip_blanks:
        cmp     byte [si], ' '
        jne     .done
        inc     si
        jmp     skip_blanks
.done:  ret
