// KEYFEED.COM's note of the files DOS makes up (int 21h 5Ah), included by
// keyfeed.S: each name, or the directory given and "?" for a failed call,
// and CR LF appended to C:\TEMPS.TXT.

// Create a unique file: made by DOS, then its name (or the directory and
// "?") noted in TEMPS.TXT.
temp_call:
    pushfw
    lcall   *%cs:old21
    pushfw
    pushw   %ax
    pushw   %bx
    pushw   %cx
    pushw   %dx
    pushw   %si
    pushw   %di
    pushw   %ds
    pushw   %es
    pushw   %bp
    movw    %sp, %bp
    movw    %dx, %si                // the name's length
    xorw    %cx, %cx
1:  cmpb    $0, (%si)
    je      2f
    incw    %si
    incw    %cx
    jmp     1b
2:  movw    $temps, %di
    call    append_to
    pushw   %cs
    popw    %ds
    testb   $1, 18(%bp)             // carry: the call failed
    jz      3f
    movw    $failed, %dx
    movw    $1, %cx
    call    append_to
3:  movw    $crlf, %dx
    movw    $2, %cx
    call    append_to
    popw    %bp
    popw    %es
    popw    %ds
    popw    %di
    popw    %si
    popw    %dx
    popw    %cx
    popw    %bx
    popw    %ax
    popfw
    lretw   $2                      // the flags as DOS gave them

// Appends CX bytes at DS:DX to the file named at CS:DI (made when missing).
append_to:
    pushw   %ds
    pushw   %dx
    pushw   %cx
    pushw   %cs
    popw    %ds
    movw    %di, %dx
    call    open_append
    jc      9f
    popw    %cx
    popw    %dx
    popw    %ds
    movb    $0x40, %ah
    int     $0x21
    movb    $0x3E, %ah
    int     $0x21
    ret
9:  popw    %cx
    popw    %dx
    popw    %ds
    ret
