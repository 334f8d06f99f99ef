// KEYFEED.COM: the DOS tests' keyboard and screen recorder, a resident
// program installed before the program under test runs.
//
// It takes over interrupts 16h and 21h.  Each key wait (int 16h functions
// 00h and 10h) and each program end (int 21h function 4Ch) first appends a
// record of the screen to C:\SCREENS.BIN: the 4,000 bytes of text video
// memory (B000h on a monochrome display, B800h otherwise), the BIOS cursor
// position (column, row) and cursor shape (last line, first line) of page 0,
// the video mode, the active page and the rows less one (0040h:0049h, 62h,
// 84h) and a spare byte, then "K" and 0 for a key wait, "X" and the exit
// status for an end, or "A" and 0 for an end that KEYFEED made as DOS ends
// a program on a critical error's Abort; 4,010 bytes in all.  A key wait
// then returns the next key: one in the BIOS's own keyboard buffer first,
// else the next of the script that KEYS.BIN held at installation (16-bit
// words: scan code high, character low).  The key tests (01h, 11h) report
// that key without taking it, or that none is waiting once the script is
// used up.  A wait beyond the script returns Esc and writes C:\KEYSOVER.TXT,
// so that a test whose program asks for more keys than it was given ends
// and fails instead of hanging; a key test beyond the script reports that
// Esc too, once it has reported no key 20,000 times.  The script word FFFEh stands for
// Ctrl-Break as the BIOS makes it, met where the program looks for that key
// (a wait or a key test): bit 7 of 0040h:0071h set, int 1Bh called and a
// 0000h word put in the BIOS's buffer.
//
// Each create-unique-file call (int 21h 5Ah) appends the name DOS made, or
// the directory it was given and "?" when the call failed, and CR LF to
// C:\TEMPS.TXT.
//
// The command tail may name one fault, made inside the program's n-th find
// first / find next call (int 21h 4Eh, 4Fh), or n-th call of the function
// given after n in hexadecimal ("C 1 41": the first delete):
//   B n   Ctrl-Break as the BIOS makes it (above), then the call goes on;
//   C n   a Ctrl-C as DOS meets it with BREAK ON: int 23h is called; a far
//         return with carry set ends the program (status 0), an IRET lets
//         the call go on;
//   E n   a critical error, drive C not ready, with Retry and Ignore allowed
//         but not Fail: int 24h is called; Ignore lets the call go on, Retry
//         asks again (three times, then Abort), Abort and Fail (which DOS
//         turns into Abort here) end the program as DOS would ("A" record).
// Other functions go to the BIOS and to DOS.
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
fault:      .byte 0                 // 'B', 'C', 'E' or 0
fault_at:   .word 0                 // calls until the fault
fault_fn:   .byte 0                 // the function counted; 0: 4Eh and 4Fh
temps:      .asciz "C:\\TEMPS.TXT"
failed:     .ascii "?"
crlf:       .ascii "\r\n"
retries:    .byte 0
empty_peeks: .word 0
sp_before:  .word 0
end_kind:   .byte 'X'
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

// A program's end: its screen and status recorded, then DOS ends it.  The
// n-th find call meets the command tail's fault first.
dos_call:
    cmpb    $0x4C, %ah
    jne     5f
    pushw   %ax
    pushw   %bx
    pushw   %cx
    pushw   %dx
    pushw   %ds
    movb    %cs:end_kind, %bl
    movb    %bl, %cs:tag
    movb    %al, %cs:tag + 1
    call    record_screen
    movb    $'X', %cs:end_kind
    popw    %ds
    popw    %dx
    popw    %cx
    popw    %bx
    popw    %ax
    jmp     9f
5:  cmpb    $0x5A, %ah
    je      temp_call
    cmpb    $0, %cs:fault_fn
    je      12f
    cmpb    %cs:fault_fn, %ah
    je      6f
    jmp     9f
12: cmpb    $0x4E, %ah
    je      6f
    cmpb    $0x4F, %ah
    jne     9f
6:  cmpb    $0, %cs:fault
    je      9f
    decw    %cs:fault_at
    jnz     9f
    cmpb    $'B', %cs:fault
    jne     7f
    movb    $0, %cs:fault
    call    bios_break
    jmp     9f
7:  cmpb    $'C', %cs:fault
    jne     8f
    movb    $0, %cs:fault
    movw    %sp, %cs:sp_before
    int     $0x23
    jnc     13f                     // no carry: the call goes on
    cmpw    %cs:sp_before, %sp
    je      9f                      // an IRET: the call goes on
    movw    $0x4C00, %ax            // a far return with carry: the end
    int     $0x21
13: cmpw    %cs:sp_before, %sp
    je      9f
    addw    $2, %sp                 // a far return left the flags
8:  pushw   %ax                     // 'E': drive C not ready
    pushw   %di
    pushw   %bp
    pushw   %si
    movw    $0x3002, %ax            // Retry and Ignore allowed, drive C
    movw    $0x0002, %di            // drive not ready
    pushw   %cs
    popw    %bp
    movw    $old16, %si             // some device header
    int     $0x24
    popw    %si
    popw    %bp
    popw    %di
    cmpb    $0, %al
    je      10f                     // Ignore
    cmpb    $1, %al
    jne     11f
    incb    %cs:retries
    cmpb    $3, %cs:retries
    jae     11f
    popw    %ax
    incw    %cs:fault_at            // Retry: asked again at once
    jmp     6b
10: movb    $0, %cs:fault
    popw    %ax
    jmp     9f
11: movb    $'A', %cs:end_kind      // Abort: ended as DOS ends it
    movw    $0x4C00, %ax
    int     $0x21
9:  ljmp    *%cs:old21

#include "keyfeed_temps.S"

// Ctrl-Break as the BIOS's keyboard interrupt makes it: the flag, int 1Bh,
// and a 0000h word at the tail of the BIOS's keyboard buffer.
bios_break:
    pushw   %ax
    pushw   %bx
    pushw   %ds
    movw    $0x40, %ax
    movw    %ax, %ds
    orb     $0x80, 0x71
    int     $0x1B
    movw    0x1C, %bx
    movw    $0, (%bx)
    addw    $2, %bx
    cmpw    0x82, %bx
    jb      1f
    movw    0x80, %bx
1:  movw    %bx, 0x1C
    popw    %ds
    popw    %bx
    popw    %ax
    ret

// The next key in AX: the BIOS buffer's first (CF clear), else the
// script's (CF set; Esc once the script is used up).  A script word FFFEh is
// the BIOS's Ctrl-Break: made, and its 0000h word then comes from the buffer.
next_key:
    pushw   %ds
    pushw   %bx
2:  movw    $0x40, %ax
    movw    %ax, %ds
    movw    0x1A, %bx
    cmpw    0x1C, %bx
    je      1f
    movw    (%bx), %ax
    clc
    jmp     3f
1:  movw    %cs:key_next, %bx
    cmpw    %cs:key_end, %bx
    jae     4f
    movw    %cs:(%bx), %ax
    cmpw    $0xFFFE, %ax
    jne     5f
    addw    $2, %cs:key_next
    call    bios_break
    jmp     2b
4:  movw    $0x011B, %ax
5:  stc
3:  popw    %bx
    popw    %ds
    ret

// Takes the key next_key gave: from the buffer (CF clear) or the script.
take_key:
    jc      1f
    pushw   %ds
    pushw   %bx
    pushw   %ax
    movw    $0x40, %ax
    movw    %ax, %ds
    movw    0x1A, %bx
    addw    $2, %bx
    cmpw    0x82, %bx
    jb      2f
    movw    0x80, %bx
2:  movw    %bx, 0x1A
    popw    %ax
    popw    %bx
    popw    %ds
    ret
1:  pushw   %bx
    movw    %cs:key_next, %bx
    cmpw    %cs:key_end, %bx
    jae     3f
    addw    $2, %cs:key_next
    popw    %bx
    ret
3:  popw    %bx                     // beyond the script: noted
    pushw   %ax
    pushw   %cx
    pushw   %dx
    pushw   %ds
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
4:  popw    %ds
    popw    %dx
    popw    %cx
    popw    %ax
    ret

// No key once the script is used up; but after many such answers in a row
// the Esc beyond the script, so that a program that only polls ends too.
peek:
    pushw   %bx
    pushw   %bp
    movw    %sp, %bp
    orw     $0x0040, 8(%bp)         // ZF set in the caller's flags: no key
    call    next_key
    jnc     1f
    movw    %cs:key_next, %bx
    cmpw    %cs:key_end, %bx
    jb      1f
    incw    %cs:empty_peeks
    cmpw    $20000, %cs:empty_peeks
    jb      2f
1:  andw    $0xFFBF, 8(%bp)         // ZF clear: this key is there
2:  popw    %bp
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
    call    take_key
    popw    %es
    popw    %ds
    popw    %di
    popw    %si
    popw    %dx
    popw    %cx
    popw    %bx
    iret

// Opens the file named at DS:DX for writing at its end, made when missing:
// its handle in BX; carry set when it cannot be had.  AX, CX and DX change.
open_append:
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
9:  ret

// Appends one screen record to SCREENS.BIN (created at the first record).
record_screen:
    pushw   %cs
    popw    %ds
    movw    $screens, %dx
    call    open_append
    jc      9f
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
    movb    0x49, %al               // mode, page, rows less one, spare
    movb    %al, %cs:display
    movb    0x62, %al
    movb    %al, %cs:display + 1
    movb    0x84, %al
    movb    %al, %cs:display + 2
    pushw   %cs
    popw    %ds
    movw    $display, %dx
    movw    $4, %cx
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

display:    .byte 0, 0, 0, 0
keys:
    .fill 1024, 2, 0
keys_limit:

keysname:   .asciz "KEYS.BIN"
installed:  .ascii "KEYFEED installed\r\n$"
nokeys:     .ascii "KEYFEED: no KEYS.BIN\r\n$"

install:
    movw    $0x81, %si              // the fault: a letter and a count
1:  lodsb
    cmpb    $' ', %al
    je      1b
    cmpb    $'A', %al
    jb      3f
    movb    %al, fault
    xorw    %bx, %bx
8:  lodsb
    cmpb    $' ', %al
    je      8b
    jmp     9f
2:  lodsb
9:  subb    $'0', %al
    cmpb    $9, %al
    ja      3f
    xorb    %ah, %ah
    imulw   $10, %bx, %bx
    addw    %ax, %bx
    jmp     2b
3:  movw    %bx, fault_at
    cmpb    $0xF0, %al              // a blank (less '0') after the count: a function in hex
    jne     7f
    xorb    %bl, %bl
4:  lodsb
    cmpb    $'0', %al
    jb      6f
    cmpb    $'9', %al
    jbe     5f
    subb    $7, %al
5:  subb    $'0', %al
    shlb    $4, %bl
    orb     %al, %bl
    jmp     4b
6:  movb    %bl, fault_fn
7:  movw    $keysname, %dx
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
