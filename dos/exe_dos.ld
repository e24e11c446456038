/* A small-model MZ .EXE: the code segment, then the data segment that
   holds the data, the bss (with the heap) and the stack. The script
   writes the MZ header itself; there are no relocations, since the
   start-up code takes the data segment from SS, which DOS sets from the
   header.

   Every loaded piece of the data segment is in ONE output section: ld
   places the load address of each output section on its own, which would
   shift a second section against the offsets that the code uses.

   The link makes an ELF file, so that --gc-sections can drop every
   section that nothing reaches from _start (the header, .startup and the
   constructors are kept whatever refers to them); objcopy -O binary then
   writes the loaded sections at their load addresses, header first, as
   the .EXE file. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

__header_bytes = 32;
/* The stack: the runs measured in DOSBox (the stack painted at start-up,
   the untouched bytes counted at the end) used at most 1120 bytes, on a
   normal run; 4 KiB leaves room for the paths not measured. */
__stack_bytes = 4096;

SECTIONS
{
  .header 0 : AT(0) {
    SHORT(0x5A4D)                         /* "MZ" */
    SHORT(__file_bytes % 512)             /* bytes in the last page */
    SHORT((__file_bytes + 511) / 512)     /* 512-byte pages */
    SHORT(0)                              /* relocations */
    SHORT(__header_bytes / 16)            /* header paragraphs */
    SHORT(__extra_paragraphs)             /* least memory beyond the file */
    SHORT(__extra_paragraphs)             /* and no more than that */
    SHORT(__code_paragraphs)              /* SS, relative */
    SHORT(__stack_top)                    /* SP */
    SHORT(0)                              /* checksum */
    SHORT(_start)                         /* IP */
    SHORT(0)                              /* CS, relative */
    SHORT(0x1C)                           /* relocation table */
    SHORT(0)                              /* overlay */
    . = __header_bytes;
  }

  .text 0 : AT(__header_bytes) {
    KEEP(*(.startup))
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_bytes = SIZEOF(.text);
  __code_paragraphs = __code_bytes / 16;

  /* The first 16 bytes stay zero, so that no object sits at the null
     pointer. */
  .data 0 : AT(__header_bytes + __code_bytes) {
    LONG(0) LONG(0) LONG(0) LONG(0)
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array .ctors))
    __init_array_end = .;
    *(.data .data.*)
    . = ALIGN(16);
  }
  __data_image_bytes = SIZEOF(.data);

  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(16);
    __bss_end = .;
    /* Buffers that the program always writes before it reads them
       (STAMP_FILLED_BEFORE_USE): above the part that the start-up
       clears. */
    *(.noinit .noinit.*)
    . = ALIGN(16);
    /* The stack, above the bss in the same section (a section of its
       own would not be placed after this one). */
    __stack_bottom = .;
    . += __stack_bytes;
    __stack_top = .;
  }
  /* Data, bss, heap and stack: the whole data segment. */
  __data_segment_bytes = __stack_top;

  __file_bytes = __header_bytes + __code_bytes + __data_image_bytes;
  __extra_paragraphs = (__data_segment_bytes - __data_image_bytes) / 16;

  ASSERT(LOADADDR(.data) == __header_bytes + __code_bytes,
         "the data segment does not follow the code segment")
  ASSERT(__code_bytes <= 0x10000, "the code is larger than one segment")
  ASSERT(__data_segment_bytes < 0x10000,
         "data, bss, heap and stack are larger than one segment")

  /* What ld makes for position-independent code and run-time
     relocations, which a real-mode program has none of: named here, so
     that the link (--orphan-handling=error) fails on a section nobody
     placed, and held empty. */
  .got 0 (INFO) : { *(.got .got.plt .igot.plt) }
  .plt 0 (INFO) : { *(.plt .iplt) }
  .rel.dyn 0 (INFO) : { *(.rel.* .rela.*) }
  ASSERT(SIZEOF(.got) == 0 && SIZEOF(.plt) == 0 && SIZEOF(.rel.dyn) == 0,
         "the program needs a GOT, PLT or run-time relocations")

  /DISCARD/ : {
    *(.eh_frame*) *(.comment) *(.note*) *(.fini_array*) *(.dtors)
    *(.group)
  }
}
