// SHOW.COM for the DOS tests: a viewer that appends its command tail (as
// DOS passed it, up to the carriage return) and CR LF to C:\SHOWTAIL.TXT,
// writes a line over the screen and ends with status 0.
    .code16
    .text
    .globl _start
_start:
    movw    $name, %dx
    movw    $0x3D01, %ax
    int     $0x21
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
    xorb    %ch, %ch
    movb    0x80, %cl
    movw    $0x81, %dx
    movb    $0x40, %ah
    int     $0x21
    movw    $crlf, %dx
    movw    $2, %cx
    movb    $0x40, %ah
    int     $0x21
    movb    $0x3E, %ah
    int     $0x21
9:  movw    $shown, %dx
    movb    $0x09, %ah
    int     $0x21
    movw    $0x4C00, %ax
    int     $0x21

name:   .asciz "C:\\SHOWTAIL.TXT"
crlf:   .ascii "\r\n"
shown:  .ascii "SHOW.COM ran\r\n$"
