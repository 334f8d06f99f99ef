// Start-up of a small-model DOS executable.  DOS enters with DS = ES = the
// program segment prefix and SS:SP as the header gives them: the data
// segment and the top of the stack.  Data and stack share one segment, so
// pointers to data and to locals are the same near pointers.
//
// The program needs a 386 and DOS 3.0 or later.  Both are checked first,
// with 8086 instructions and DOS 2 calls only, before anything else runs or
// the screen is touched; on anything older the program names what it needs
// on standard output and ends with errorlevel 1 (DOS 1, which has no
// errorlevel, through the PSP's own end).  Then the start-up makes
// DS = ES = SS, notes the PSP, clears the bss, runs the constructors, calls
// main and ends with its status through int 21h function 4Ch.
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    movw    %cs, %ax
    movw    %ax, %ds                // the messages lie in the code segment
    movb    $0x30, %ah              // DOS version: AL major, 0 on DOS 1
    int     $0x21
    movb    %al, %cl
    // The processor: on an 8086 or 80186 bits 12-15 of FLAGS stay set, on
    // an 80286 in real mode they stay clear; a 386 lets some of them change.
    pushfw
    popw    %ax
    movw    %ax, %bx
    andw    $0x0FFF, %ax
    pushw   %ax
    popfw
    pushfw
    popw    %ax
    andw    $0xF000, %ax
    cmpw    $0xF000, %ax
    je      1f
    movw    %bx, %ax
    orw     $0xF000, %ax
    pushw   %ax
    popfw
    pushfw
    popw    %ax
    pushw   %bx
    popfw
    testw   $0xF000, %ax
    jnz     2f
1:  movw    $needs_386, %dx
    jmp     3f
2:  cmpb    $3, %cl
    jae     ready
    movw    $needs_dos_3, %dx
3:  pushw   %dx
    movw    $dos_program_name, %dx
    movb    $0x09, %ah
    int     $0x21
    popw    %dx
    movb    $0x09, %ah
    int     $0x21
    cmpb    $2, %cl
    jb      4f
    movw    $0x4C01, %ax
    int     $0x21
4:  pushw   %es                     // DOS 1: int 20h at PSP:0000h
    xorw    %ax, %ax
    pushw   %ax
    lretw
needs_386:      .ascii " needs a 386 or later\r\n$"
needs_dos_3:    .ascii " needs DOS 3.0 or later\r\n$"

ready:
    movw    %es, %bx
    movw    %ss, %ax
    movw    %ax, %ds
    movw    %ax, %es
    movw    %ax, %cs:dos_data_segment
    movzwl  %sp, %esp               // the compiler's code addresses through ESP
    xorl    %ebp, %ebp
    cld
    movw    $__bss_start, %di
    movw    $__bss_end, %cx
    subw    %di, %cx
    xorb    %al, %al
    rep stosb
    movw    %bx, dos_psp_segment    // after the clearing: it lives in the bss
    movw    $__init_array_start, %si
1:  cmpw    $__init_array_end, %si
    jae     2f
    pushw   %si
    calll   *(%si)
    popw    %si
    addw    $4, %si
    jmp     1b
2:  xorl    %eax, %eax              // main(0, nullptr, nullptr), in registers:
    xorl    %edx, %edx              // the machine reads the command tail from
    xorl    %ecx, %ecx              // the PSP
    calll   main
    movb    $0x4C, %ah
    int     $0x21
