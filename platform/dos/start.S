// Start-up of a small-model DOS executable.  DOS enters with DS = ES = the
// program segment prefix and SS:SP as the header gives them: the data
// segment and the top of the stack.  Data and stack share one segment, so
// pointers to data and to locals are the same near pointers.  The start-up
// makes DS = ES = SS, notes the PSP, clears the bss, runs the constructors,
// calls main and ends with its status through int 21h function 4Ch.
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    movw    %es, %bx
    movw    %ss, %ax
    movw    %ax, %ds
    movw    %ax, %es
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
2:  pushl   $0                      // main(0, nullptr, nullptr): the machine
    pushl   $0                      // reads the command tail from the PSP
    pushl   $0
    calll   main
    movb    $0x4C, %ah
    int     $0x21
