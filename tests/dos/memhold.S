// MEMHOLD.COM n: stays resident holding all conventional memory but n KB
// (decimal, from its command tail), as a resident program that leaves a
// program little room would; for the DOS tests.
    .code16
    .text
    .globl _start
_start:
    movw    $0x81, %si
    xorw    %bx, %bx                // n
1:  lodsb
    cmpb    $' ', %al
    je      1b
2:  subb    $'0', %al
    cmpb    $9, %al
    ja      3f
    xorb    %ah, %ah
    imulw   $10, %bx, %bx
    addw    %ax, %bx
    lodsb
    jmp     2b
3:  shlw    $6, %bx                 // n KB in paragraphs
    movw    %bx, %di
    movw    $0x4A00, %ax            // this block: all DOS will give
    movw    $0xFFFF, %bx
    int     $0x21                   // fails, BX = the most it can be
    movw    $0x4A00, %ax
    int     $0x21
    // What stays free after it: the free block that follows, less n KB.
    movw    %bx, %dx
    subw    %di, %dx
    jbe     4f
    movw    $0x3100, %ax
    int     $0x21
4:  movw    $0x4C01, %ax
    int     $0x21
