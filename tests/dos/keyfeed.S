// KEYFEED.COM: the DOS tests' keyboard and screen recorder, a resident
// program installed before the program under test runs.
//
// It takes over interrupts 16h and 21h.  Each key wait (int 16h functions
// 00h and 10h) and each program end (int 21h function 4Ch) first appends a
// record of the screen to C:\SCREENS.BIN: the 4,000 bytes of text video
// memory (B000h on a monochrome display, B800h otherwise), the BIOS cursor
// position (column, row) and cursor shape (last line, first line) of page 0,
// then "K" and 0 for a key wait or "X" and the exit status for an end, 4,006
// bytes in all.  A key wait then returns the next key of the
// script that KEYS.BIN held at installation (16-bit words: scan code high,
// character low).  The key tests (01h, 11h) report that key without taking
// it, or that none is waiting once the script is used up.  A wait beyond the
// script returns Esc and writes C:\KEYSOVER.TXT, so that a test whose program
// asks for more keys than it was given ends and fails instead of hanging.
// The script word FFFFh stands for Ctrl-Break: the wait calls int 23h as
// DOS does when it meets a break, and ends the program as DOS does when the
// handler asks for that (a far return with carry set).
// Other functions go to the BIOS.
    .code16
    .text
    .globl _start
_start:
    jmp     install

old16:      .long 0
old21:      .long 0
tag:        .byte 0, 0
key_next:   .word keys
key_end:    .word keys
screens:    .asciz "C:\\SCREENS.BIN"
overrun:    .asciz "C:\\KEYSOVER.TXT"

handler:
    cmpb    $0x00, %ah
    je      wait
    cmpb    $0x10, %ah
    je      wait
    cmpb    $0x01, %ah
    je      peek
    cmpb    $0x11, %ah
    je      peek
    ljmp    *%cs:old16

// A program's end: its screen and status recorded, then DOS ends it.
dos_call:
    cmpb    $0x4C, %ah
    jne     1f
    pushw   %ax
    pushw   %bx
    pushw   %cx
    pushw   %dx
    pushw   %ds
    movb    $'X', %cs:tag
    movb    %al, %cs:tag + 1
    call    record_screen
    popw    %ds
    popw    %dx
    popw    %cx
    popw    %bx
    popw    %ax
1:  ljmp    *%cs:old21

// The next key in AX; Esc once the script is used up.
next_key:
    movw    %cs:key_next, %bx
    cmpw    %cs:key_end, %bx
    jae     1f
    movw    %cs:(%bx), %ax
    ret
1:  movw    $0x011B, %ax
    ret

peek:
    pushw   %bx
    pushw   %bp
    movw    %sp, %bp
    orw     $0x0040, 8(%bp)         // ZF set in the caller's flags: no key
    movw    %cs:key_next, %bx
    cmpw    %cs:key_end, %bx
    jae     1f
    movw    %cs:(%bx), %ax
    andw    $0xFFBF, 8(%bp)         // ZF clear: this key is there
1:  popw    %bp
    popw    %bx
    iret

wait:
    sti
    pushw   %bx
    pushw   %cx
    pushw   %dx
    pushw   %si
    pushw   %di
    pushw   %ds
    pushw   %es
    movw    $0x004B, %cs:tag           // "K", 0
    call    record_screen
    call    next_key
    cmpw    $0xFFFF, %ax
    jne     5f
    addw    $2, %cs:key_next
    int     $0x23
    movw    $0x4C00, %ax
    int     $0x21
5:  movw    %cs:key_next, %bx
    cmpw    %cs:key_end, %bx
    jae     2f
    addw    $2, %cs:key_next
    jmp     3f
2:  pushw   %ax
    pushw   %cs
    popw    %ds
    movw    $overrun, %dx
    movw    $0x3C00, %ax
    xorw    %cx, %cx
    int     $0x21
    jc      4f
    movw    %ax, %bx
    movb    $0x3E, %ah
    int     $0x21
4:  popw    %ax
3:  popw    %es
    popw    %ds
    popw    %di
    popw    %si
    popw    %dx
    popw    %cx
    popw    %bx
    iret

// Appends one screen record to SCREENS.BIN (created at the first record).
record_screen:
    pushw   %cs
    popw    %ds
    movw    $screens, %dx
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
    movw    $0x40, %ax
    movw    %ax, %ds
    movw    $0xB800, %ax
    cmpw    $0x3B4, 0x63
    jne     2f
    movw    $0xB000, %ax
2:  movw    %ax, %ds
    xorw    %dx, %dx
    movw    $4000, %cx
    movb    $0x40, %ah
    int     $0x21
    movw    $0x40, %ax
    movw    %ax, %ds
    movw    $0x50, %dx
    movw    $2, %cx
    movb    $0x40, %ah
    int     $0x21
    movw    $0x60, %dx
    movw    $2, %cx
    movb    $0x40, %ah
    int     $0x21
    pushw   %cs
    popw    %ds
    movw    $tag, %dx
    movw    $2, %cx
    movb    $0x40, %ah
    int     $0x21
    movb    $0x3E, %ah
    int     $0x21
9:  ret

keys:
    .fill 1024, 2, 0
keys_limit:

keysname:   .asciz "KEYS.BIN"
installed:  .ascii "KEYFEED installed\r\n$"
nokeys:     .ascii "KEYFEED: no KEYS.BIN\r\n$"

install:
    movw    $keysname, %dx
    movw    $0x3D00, %ax
    int     $0x21
    jc      no_script
    movw    %ax, %bx
    movw    $keys, %dx
    movw    $(keys_limit - keys), %cx
    movb    $0x3F, %ah
    int     $0x21
    jc      no_script
    andw    $0xFFFE, %ax
    addw    $keys, %ax
    movw    %ax, key_end
    movb    $0x3E, %ah
    int     $0x21
    movw    $0x3516, %ax
    int     $0x21
    movw    %bx, old16
    movw    %es, old16 + 2
    movw    $handler, %dx
    movw    $0x2516, %ax
    int     $0x21
    movw    $0x3521, %ax
    int     $0x21
    movw    %bx, old21
    movw    %es, old21 + 2
    movw    $dos_call, %dx
    movw    $0x2521, %ax
    int     $0x21
    movw    $installed, %dx
    movb    $0x09, %ah
    int     $0x21
    movw    $((keys_limit - _start + 0x100 + 15) / 16), %dx
    movw    $0x3100, %ax
    int     $0x21
no_script:
    movw    $nokeys, %dx
    movb    $0x09, %ah
    int     $0x21
    movw    $0x4C01, %ax
    int     $0x21
