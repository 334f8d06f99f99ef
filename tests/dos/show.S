// SHOW.COM for the DOS tests: a viewer that appends its command tail (as
// DOS passed it, up to the carriage return) and CR LF to C:\SHOWTAIL.TXT,
// and to C:\SHOWMEM.TXT the memory its parent holds (the paragraphs of every
// DOS memory block the parent owns, summed) and the largest block still free,
// as "parent XXXX free XXXX" in hexadecimal paragraphs (after giving back
// what DOS gave it beyond its first 4 KB); then it writes a line over the
// screen and ends with status 0.  Built also as hostile viewers that end
// with what a real one may leave behind (CMakeLists.txt): ESP's upper half
// set and the direction flag set (HOSTILE_ESP), or another video mode
// (VIDEO_MODE), an 8x8 font with 50 rows (FONT_8X8) or page 1 active
// (PAGE_1).
    .code16
    .text
    .globl _start
_start:
    movw    $0x0FFE, %sp
    movw    $0x4A00, %ax
    movw    $0x0100, %bx
    int     $0x21                   // ES is its PSP
    movw    $tailname, %dx
    movw    $0x81, %si
    xorb    %ch, %ch
    movb    0x80, %cl
    call    append
    movw    $tailname, %dx
    movw    $crlf, %si
    movw    $2, %cx
    call    append

    // The parent's blocks: along the chain of memory control blocks from
    // the first (the word before the list of lists), owner = parent's PSP.
    movw    0x16, %bp               // the parent's PSP
    movb    $0x52, %ah
    int     $0x21
    movw    %es:-2(%bx), %ax        // the first block's segment
    xorw    %di, %di                // the sum
1:  movw    %ax, %es
    cmpw    %bp, %es:1
    jne     2f
    addw    %es:3, %di
2:  cmpb    $'Z', %es:0
    je      3f
    addw    %es:3, %ax
    incw    %ax
    jmp     1b
3:  pushw   %cs
    popw    %es
    movw    %di, %ax
    movw    $parent_hex, %di
    call    hex4
    movw    $0x4800, %ax
    movw    $0xFFFF, %bx
    int     $0x21                   // fails, BX = the largest free block
    movw    %bx, %ax
    movw    $free_hex, %di
    call    hex4
    movw    $memname, %dx
    movw    $memline, %si
    movw    $(memline_end - memline), %cx
    call    append

    movw    $shown, %dx
    movb    $0x09, %ah
    int     $0x21
#ifdef VIDEO_MODE
    movw    $VIDEO_MODE, %ax
    int     $0x10
#endif
#ifdef FONT_8X8
    movw    $0x1112, %ax
    xorb    %bl, %bl
    int     $0x10
#endif
#ifdef PAGE_1
    movw    $0x0501, %ax
    int     $0x10
#endif
#ifdef HOSTILE_ESP
    orl     $0x50000, %esp
    std
#endif
    movw    $0x4C00, %ax
    int     $0x21

// Appends CX bytes at DS:SI to the file named at DS:DX (made when missing).
append:
    pushw   %cx
    pushw   %si
    pushw   %dx
    movw    $0x3D01, %ax
    int     $0x21
    popw    %dx
    jnc     1f
    movw    $0x3C00, %ax
    xorw    %cx, %cx
    int     $0x21
    jc      9f
1:  movw    %ax, %bx
    movw    $0x4202, %ax
    xorw    %cx, %cx
    xorw    %dx, %dx
    int     $0x21
    popw    %dx
    popw    %cx
    movb    $0x40, %ah
    int     $0x21
    movb    $0x3E, %ah
    int     $0x21
    ret
9:  popw    %si
    popw    %cx
    ret

// AX as four hexadecimal digits at ES:DI.
hex4:
    movw    $4, %cx
1:  rolw    $4, %ax
    movb    %al, %bl
    andb    $0x0F, %bl
    addb    $'0', %bl
    cmpb    $'9', %bl
    jbe     2f
    addb    $7, %bl
2:  movb    %bl, %es:(%di)
    incw    %di
    loop    1b
    ret

tailname:   .asciz "C:\\SHOWTAIL.TXT"
memname:    .asciz "C:\\SHOWMEM.TXT"
crlf:       .ascii "\r\n"
memline:    .ascii "parent "
parent_hex: .ascii "0000 free "
free_hex:   .ascii "0000\r\n"
memline_end:
shown:      .ascii "SHOW.COM ran\r\n$"
