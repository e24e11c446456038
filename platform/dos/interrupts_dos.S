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
# waits for a key. The failed call itself then answers 5 or 83 whatever
# the error was, so the handler keeps the error's extended code (32 for a
# sharing violation, 33 for a lock violation) for the host.
#
# 59h gives that code, but only where DOS itself raised the error: DOS
# then sets its critical-error flag (dos_critical_error_flag points at
# it) and lets a handler make that call on a stack of its own. A
# critical error raised by another program (FreeDOS's SHARE raises one
# from inside its INT 2Fh handler, in the middle of the refused call)
# gets no DOS call: 59h there would run on the interrupted call's stack. The code then comes
# from the handler's DI instead, the critical error's number, which is
# the extended code less 19 (0Dh a sharing violation, 0Eh a lock
# violation). 59h changes BX, CX, DX, SI, DI, BP, DS and ES, which DOS
# wants back as they were.
        .set    kFirstCriticalExtendedError, 19

        .globl  dos_critical_error_handler
dos_critical_error_handler:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %si
        pushw   %di
        pushw   %bp
        pushw   %ds
        pushw   %es
        movw    %cs:dos_data_segment, %ds
        movw    %di, %ax
        addb    $kFirstCriticalExtendedError, %al
        movb    %al, dos_critical_extended_error
        lesw    dos_critical_error_flag, %bx
        movw    %es, %cx
        jcxz    1f                      # no flag known: no DOS call
        cmpb    $0, %es:(%bx)
        je      1f                      # not raised by DOS
        movb    $0x59, %ah
        xorw    %bx, %bx
        int     $0x21
        movw    %cs:dos_data_segment, %ds
        movb    %al, dos_critical_extended_error
1:      popw    %es
        popw    %ds
        popw    %bp
        popw    %di
        popw    %si
        popw    %dx
        popw    %cx
        popw    %bx
        movb    $3, %al
        iret

# The stack is not executable (the ELF link asks every object to say so).
        .section .note.GNU-stack, "", @progbits
