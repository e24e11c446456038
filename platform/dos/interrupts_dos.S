# The program's interrupt handlers. Each may be entered with any DS, so
# the data segment comes from the word that the start-up code keeps in
# the code segment.
        .code16
        .section .text.dos_interrupts, "ax"

# INT 1Bh (the BIOS's Ctrl-Break) and INT 23h (DOS's Ctrl-C): a break is
# only noted; the console acts on it at the end of its next output. IRET
# lets DOS go on with the interrupted call.
        .globl  dos_break_handler
dos_break_handler:
        pushw   %ds
        movw    %cs:dos_data_segment, %ds
        movb    $1, dos_break_pending
        popw    %ds
        iret

# INT 24h, the critical-error handler: always "fail" (AL = 3), so that a
# drive error comes back to the program as an error code and no prompt
# waits for a key. The error's code (the low byte of DI: 0Dh a sharing
# violation, 0Eh a lock violation, ...) and DOS's extended error (59h,
# which a handler may call) are kept for the host, since the failed call
# itself then answers only "access denied". MS-DOS 4.00 gives a sharing
# violation the code 0Ch, "general failure": only the extended error
# (32) tells it. 59h changes every register but AX's caller needs none
# of them kept.
        .globl  dos_critical_error_handler
dos_critical_error_handler:
        pushaw
        pushw   %ds
        pushw   %es
        movw    %cs:dos_data_segment, %ds
        movw    %di, %ax
        movb    %al, dos_critical_error_code
        movw    $0x5900, %ax
        xorw    %bx, %bx
        int     $0x21
        movw    %cs:dos_data_segment, %ds
        movw    %ax, dos_critical_extended_error
        popw    %es
        popw    %ds
        popaw
        movb    $3, %al
        iret
