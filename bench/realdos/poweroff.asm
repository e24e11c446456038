; POWEROFF.COM: ends the QEMU session (isa-debug-exit at port F4h).
        org     100h
        mov     dx, 0F4h
        xor     al, al
        out     dx, al
        mov     ax, 4C01h
        int     21h
