; TICKS.COM: writes the BIOS tick count (0040:006Ch, 18.2 a second) to
; QEMU's debug console at port E9h as "T hhhhhhhh" and a line end.
        cpu     386
        org     100h
        push    ds
        mov     ax, 40h
        mov     ds, ax
        cli
        mov     bx, [6Ch]
        mov     cx, [6Eh]
        sti
        pop     ds
        mov     dx, 0E9h
        mov     al, 'T'
        out     dx, al
        mov     al, ' '
        out     dx, al
        mov     ax, cx
        call    hex4
        mov     ax, bx
        call    hex4
        mov     al, 10
        out     dx, al
        mov     ax, 4C00h
        int     21h

%include "hex4.inc"
