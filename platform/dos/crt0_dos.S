# Start-up of a small-model MZ .EXE built with g++ -m16.
#
# DOS enters at CS:IP from the header with DS = ES = the PSP and SS:SP
# already at the top of the data segment (the header's SS and SP). The
# start-up points DS and ES at the data segment too, clears the bss,
# runs the static constructors and calls main; main's result ends the
# process through dos_end_process (4Ch).
        .code16gcc
        .section .startup, "ax"
        .globl  _start
_start:
        cld
        movw    %ds, %bx                # the PSP
        movw    %ss, %ax                # the data segment
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %cs:dos_data_segment
        movzwl  %sp, %esp               # the compiler addresses with ESP
        xorl    %ebp, %ebp
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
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
        # main(argc, argv) gets 0 and a null pointer: the DOS host reads
        # the command line from the PSP itself.
2:      pushl   $0
        pushl   $0
        calll   main
        # main's result ends the process by the way out that also puts
        # back the vectors the program took (host_dos.cc).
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
