; LEAVE.COM kb: stays resident holding all conventional memory except
; about `kb` KB, so that the next program finds only that much free. It
; ends with exit code 7, a value no program of the board gives, so that
; a batch file can tell whether a later program changed ERRORLEVEL.
        org     100h
        mov     si, 81h
        xor     bx, bx              ; kb, decimal
.skip:  lodsb
        cmp     al, ' '
        je      .skip
.digit: sub     al, '0'
        jb      .parsed
        cmp     al, 9
        ja      .parsed
        xor     ah, ah
        imul    bx, bx, 10
        add     bx, ax
        lodsb
        jmp     .digit
.parsed:
        shl     bx, 6               ; KB in paragraphs
        mov     [want], bx
        ; The size of the largest block this program can have: ask for
        ; everything, DOS answers with what there is.
        mov     ah, 4Ah
        mov     bx, 0FFFFh
        push    cs
        pop     es
        int     21h
        ; BX = paragraphs of this program's block when grown to the full
        ; free area; keep all of it but `want` (and no less than the code).
        sub     bx, [want]
        jb      .fail
        cmp     bx, 20h
        jb      .fail
        mov     dx, bx
        ; The environment stays: it is small, and freeing it would leave
        ; a hole below the resident block that DOS could reuse.
        mov     ax, 3107h
        int     21h
.fail:  mov     ax, 4C01h
        int     21h
want:   dw      0
