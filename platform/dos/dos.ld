/* Small-model MS-DOS executable: a 32-byte MZ header written here from
   link-time symbols, then the code (one segment, from offset 0), then the
   data (rodata, data, the constructor table; from offset 0 of a second
   segment that also holds the bss, the heap and the stack).  Nothing needs
   relocating: the start-up takes the data segment from SS, which DOS sets
   from the header.  DOS itself checks no segment limit (nor does DOSBox), so
   the limits are asserted here. */
OUTPUT_FORMAT(binary)
ENTRY(_start)

/* After the bss: the near heap (the run-time's heap blocks, a few small
   ones), then the stack of 18,000 bytes that the program asks for. */
PROVIDE(NEAR_HEAP_SIZE = 1024);
PROVIDE(STACK_SIZE = 18000);

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                           /* "MZ" */
    SHORT(__file_size % 512)                /* bytes in the last page */
    SHORT((__file_size + 511) / 512)        /* pages of 512 bytes */
    SHORT(0)                                /* relocations */
    SHORT(2)                                /* header paragraphs */
    SHORT(__extra_paras)                    /* memory needed after the image */
    SHORT(__extra_paras)                    /* and no more */
    SHORT(__code_paras)                     /* SS, from the load segment */
    SHORT(__stack_top)                      /* SP */
    SHORT(0)                                /* checksum */
    SHORT(_start)                           /* IP */
    SHORT(0)                                /* CS */
    SHORT(0x1C)                             /* relocation table */
    SHORT(0)                                /* overlay */
    LONG(0)
  }

  .text 0 : AT(32)
  {
    *(.text.start)
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_size = SIZEOF(.text);
  __code_paras = __code_size / 16;

  .data 0 : AT(32 + __code_size)
  {
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    . = ALIGN(16);
  }
  __data_size = SIZEOF(.data);
  __file_size = 32 + __code_size + __data_size;

  .bss (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(2);
    __bss_end = .;
  }
  __heap_start = ALIGN(__bss_end, 16);
  __heap_end = __heap_start + NEAR_HEAP_SIZE;
  __stack_size = STACK_SIZE;
  __stack_top = __heap_end + __stack_size;
  __extra_paras = (__stack_top - __data_size + 15) / 16;
  /* The program's paragraphs from its PSP: PSP, code, data segment. */
  __program_paras = 16 + __code_paras + (__stack_top + 15) / 16;

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors*) }

  ASSERT(__code_size <= 0x10000, "the code is over 64 KB")
  ASSERT(__stack_top <= 0xFFF0, "data, bss, near heap and stack are over 64 KB")
}
