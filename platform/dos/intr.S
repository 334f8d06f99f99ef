// Software interrupts with every general and segment register given and
// taken back (struct dos::Regs), the load-and-execute call, and the handlers
// the run-time installs: critical errors (int 24h), Ctrl-Break as DOS reports
// it (int 23h) and as the BIOS reports it (int 1Bh).
//
// The program is compiled with three register arguments (EAX, EDX, ECX) and
// addresses its locals through ESP and EBP with 32-bit addressing, so ESP's
// upper half must be zero.  A real-mode BIOS, TSR or child program uses SP
// only and may leave anything in ESP's upper half, and may leave the
// direction flag set: after every interrupt the machine makes, ESP is made
// SP zero-extended again and the direction flag cleared.  Interrupts are
// put on as well (DOSBox's DOS returns from a failed close of a file on a
// full disk with them off, and the delays count the timer's ticks).
    .code16
    .text

// The data segment (= SS), noted by the start-up for the handlers.
    .globl dos_data_segment
dos_data_segment:   .word 0
// SP at the last int 21h the machine made: a critical error's handler runs
// its clean-up on the program's stack below it.
call_sp:            .word 0

// Regs: ax 0, bx 2, cx 4, dx 6, si 8, di 10, ds 12, es 14, flags 16.
// void name(Regs* r): r in EAX.
.macro INTERRUPT name, number
    .globl \name
\name:
    pushl   %ebp
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    pushw   %ds
    pushw   %es
    movw    %ax, %si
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
    movw    %sp, %cs:call_sp
    int     $\number
    movzwl  %sp, %esp
    pushfw
    cld
    sti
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

// int dos_exec(const char* path, void* parameter_block): int 21h 4B00h, path
// in EAX, the block in EDX.  DOS 2 lost every register but CS:IP across it,
// so SS:SP are kept in the code segment.  Returns 0 or the DOS error.
    .globl dos_exec
dos_exec:
    pushl   %ebp
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    movw    %dx, %bx
    movw    %ax, %dx
    movw    %ss, %cs:saved_ss
    movw    %sp, %cs:saved_sp
    movw    $0x4B00, %ax
    int     $0x21
    cli
    movw    %cs:saved_ss, %ss
    movw    %cs:saved_sp, %sp
    sti
    movzwl  %sp, %esp               // the child's ESP upper half is not ours
    cld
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
// program's screen.  Where DOS does not allow Fail (AH bit 3 clear) it would
// turn that answer into Abort and end the program without its clean-up: the
// clean-up then runs here, on the program's stack below the call that met
// the error (BIOS calls and the vector table only: DOS may not be called
// inside this handler), and the answer is Abort.
    .globl dos_critical_handler
dos_critical_handler:
    testb   $0x08, %ah
    jz      1f
    movb    $3, %al
    iret
1:  pushw   %ds
    pushw   %es
    pushl   %ecx
    pushl   %edx
    movw    %ss, %cs:dos_ss
    movw    %sp, %cs:dos_sp
    movw    %cs:dos_data_segment, %ax
    cli
    movw    %ax, %ss
    movw    %cs:call_sp, %sp
    subw    $256, %sp
    sti
    movw    %ax, %ds
    movw    %ax, %es
    movzwl  %sp, %esp
    cld
    calll   dos_critical_stop
    cli
    movw    %cs:dos_ss, %ss
    movw    %cs:dos_sp, %sp
    sti
    popl    %edx
    popl    %ecx
    popw    %es
    popw    %ds
    movb    $2, %al
    iret
dos_ss:     .word 0
dos_sp:     .word 0

// Ctrl-Break or Ctrl-C, as DOS reports it (int 23h): the machine's break stop
// puts the screen and the cursor right; the far return with carry set then
// asks DOS to end the program, which gives back the vectors DOS keeps in the
// PSP.  While a file replacement is being committed the break is held off:
// the stop notes it, and the return without carry lets DOS go on.  It runs
// on the program's stack with the program's data segment.
    .globl dos_break_handler
dos_break_handler:
    pushw   %ds
    pushw   %es
    pushl   %eax
    pushl   %ecx
    pushl   %edx
    movw    %ss, %ax
    movw    %ax, %ds
    movw    %ax, %es
    movzwl  %sp, %esp
    cld
    calll   dos_break_stop
    testl   %eax, %eax
    popl    %edx
    popl    %ecx
    popl    %eax
    popw    %es
    popw    %ds
    jz      1f
    stc
    lretw
1:  iret

// Ctrl-Break as the BIOS reports it (int 1Bh, from the keyboard interrupt):
// nothing here.  The BIOS sets the break flag at 0040h:0071h, which the
// machine polls where the walk and the key waits poll it; taking the vector
// keeps DOS from seeing the break and echoing "^C" over the screen.
    .globl dos_bios_break_handler
dos_bios_break_handler:
    iret
