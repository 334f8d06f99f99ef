// Software interrupts with every general and segment register given and
// taken back (struct dos::Regs), the load-and-execute call, and the handlers
// the run-time installs: critical errors (int 24h) and Ctrl-Break (int 23h).
    .code16
    .text

// Regs: ax 0, bx 2, cx 4, dx 6, si 8, di 10, ds 12, es 14, flags 16.
.macro INTERRUPT name, number
    .globl \name
\name:
    pushl   %ebp
    movl    %esp, %ebp
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    pushw   %ds
    pushw   %es
    movw    8(%bp), %si
    pushw   %si
    movw    0(%si), %ax
    movw    2(%si), %bx
    movw    4(%si), %cx
    movw    6(%si), %dx
    movw    10(%si), %di
    movw    14(%si), %es
    pushw   12(%si)
    movw    8(%si), %si
    popw    %ds
    int     $\number
    pushfw
    pushw   %ds
    pushw   %si
    pushw   %ss
    popw    %ds
    movw    %sp, %si
    movw    6(%si), %si
    movw    %ax, 0(%si)
    movw    %bx, 2(%si)
    movw    %cx, 4(%si)
    movw    %dx, 6(%si)
    movw    %di, 10(%si)
    movw    %es, 14(%si)
    popw    8(%si)
    popw    12(%si)
    popw    16(%si)
    addw    $2, %sp
    popw    %es
    popw    %ds
    popl    %edi
    popl    %esi
    popl    %ebx
    popl    %ebp
    retl
.endm

    INTERRUPT dos_int10, 0x10
    INTERRUPT dos_int16, 0x16
    INTERRUPT dos_int21, 0x21

// int dos_exec(const char* path, void* parameter_block): int 21h 4B00h.
// DOS 2 lost every register but CS:IP across it, so SS:SP and the data
// segment are kept in the code segment.  Returns 0 or the DOS error.
    .globl dos_exec
dos_exec:
    pushl   %ebp
    movl    %esp, %ebp
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    movw    8(%bp), %dx
    movw    12(%bp), %bx
    movw    %ss, %cs:saved_ss
    movw    %sp, %cs:saved_sp
    movw    $0x4B00, %ax
    int     $0x21
    cli
    movw    %cs:saved_ss, %ss
    movw    %cs:saved_sp, %sp
    sti
    movw    %ss, %dx
    movw    %dx, %ds
    movw    %dx, %es
    jc      1f
    xorw    %ax, %ax
1:  movzwl  %ax, %eax
    popl    %edi
    popl    %esi
    popl    %ebx
    popl    %ebp
    retl
saved_ss:   .word 0
saved_sp:   .word 0

// Critical errors (a drive not ready, a write-protected disk): the call
// fails with its error instead of asking "Abort, Retry, Fail" over the
// program's screen.
    .globl dos_critical_handler
dos_critical_handler:
    movb    $3, %al
    iret

// Ctrl-Break, as DOS reports it (int 23h): the machine's break stop puts the
// screen and the cursor right; the far return with carry set then asks DOS
// to end the program, which gives back the vectors DOS keeps in the PSP.
// It runs on the program's stack with the program's data segment.
    .globl dos_break_handler
dos_break_handler:
    movw    %ss, %ax
    movw    %ax, %ds
    movw    %ax, %es
    movzwl  %sp, %esp
    cld
    calll   dos_break_stop
    stc
    lretw
