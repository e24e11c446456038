; BOOTED.COM: says on QEMU's debug console (port E9h) that DOS has booted
; and run AUTOEXEC.BAT, so that a session whose boot hung can be told
; from one whose programs hang.
        org     100h
        mov     si, text
.next:  lodsb
        or      al, al
        jz      .done
        out     0E9h, al
        jmp     .next
.done:  mov     ax, 4C00h
        int     21h
text:   db      "BOOTED", 13, 10, 0
