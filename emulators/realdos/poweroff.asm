; POWEROFF.COM: ends the QEMU session. The isa-debug-exit device at port
; F4h makes QEMU exit with status 2V+1 for a value V written to it.
        org     100h
        mov     dx, 0F4h
        xor     al, al
        out     dx, al
        ; Not under QEMU: nothing listens at F4h, so end as a program.
        mov     ax, 4C01h
        int     21h
