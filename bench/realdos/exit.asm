; EXIT.COM: a program that only ends, the yardstick of a start-up.
        org     100h
        mov     ax, 4C00h
        int     21h
