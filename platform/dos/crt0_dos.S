# Start-up of a small-model MZ .EXE built with g++ -m16.
#
# DOS enters at CS:IP from the header with DS = ES = the PSP and SS:SP
# already at the top of the data segment (the header's SS and SP). The
# start-up first makes sure that the processor is a 386 or later: the
# rest of the program is 386 code. Then it points DS and ES at the data
# segment too, clears the bss, runs the static constructors and calls
# main; main's result ends the process through dos_end_process (4Ch).

# Exit code of a run on a processor older than the 386.
        .set    kOldProcessorExit, 99

# The processor check: 8086 code only, up to the jump to start386. Bits
# 12-15 of FLAGS cannot be cleared on an 8086 or 80186, and cannot be set
# on a 286 in real mode; a 386 takes both. On an older processor one line
# goes to standard output and the process ends, before it touches a file.
        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        cld
        pushfw                          # the flags as DOS gave them
        pushfw
        popw    %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      old_processor           # an 8086 or 80186
        pushfw
        popw    %ax
        orw     $0xF000, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        testw   $0xF000, %ax
        jz      old_processor           # a 286
        popfw
        jmp     start386

old_processor:
        pushw   %cs
        popw    %ds
        movw    $old_processor_message, %dx
        movb    $0x09, %ah              # the text up to "$"
        int     $0x21
        movw    $(0x4C00 + kOldProcessorExit), %ax
        int     $0x21

old_processor_message:
        .ascii  "This program needs an 80386 or later processor.\r\n$"

        .code16gcc
start386:
        movw    %ds, %bx                # the PSP
        movw    %ss, %ax                # the data segment
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %cs:dos_data_segment
        movzwl  %sp, %esp               # the compiler addresses with ESP
        xorl    %ebp, %ebp
        # The bss cleared four bytes at a time, then the last one to three.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        movw    %cx, %dx
        shrw    $2, %cx
        xorl    %eax, %eax
        rep stosl
        movw    %dx, %cx
        andw    $3, %cx
        rep stosb
        movw    %bx, dos_psp_segment
        movl    $__init_array_start, %esi
1:      cmpl    $__init_array_end, %esi
        jae     2f
        pushl   %esi
        calll   *(%esi)
        popl    %esi
        addl    $4, %esi
        jmp     1b
        # main(argc, argv) gets 0 and a null pointer, in registers and on
        # the stack alike (the code passes three arguments in EAX, EDX and
        # ECX): the DOS host reads the command line from the PSP itself.
2:      xorl    %eax, %eax
        xorl    %edx, %edx
        pushl   $0
        pushl   $0
        calll   main
        # main's result ends the process by the way out that also puts
        # back the vectors the program took (dos_host_console.cc); EAX is its
        # argument, and so is the stack's top.
        pushl   %eax
        calll   dos_end_process

# The data segment, in the code segment, for the interrupt handlers.
        .globl  dos_data_segment
dos_data_segment:
        .word   0

        .section .bss
        .globl  dos_psp_segment
dos_psp_segment:
        .skip   2

# The stack is not executable (the ELF link asks every object to say so).
        .section .note.GNU-stack, "", @progbits
