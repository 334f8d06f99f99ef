// The DOS machine's start and end, the command line from the program segment
// prefix, and the environment block at PSP:2Ch.
#include "platform/pc.h"

#include <string.h>

#include "platform/dos/dos.h"
#include "platform/dos/machine.h"

extern "C" char __program_paras[];
extern "C" const char dos_program_name[];  // "VORNAX$", in the code segment
// Set by the start-up.
extern "C" uint16_t dos_psp_segment;
uint16_t dos_psp_segment = 0;

namespace dos {
namespace {

constexpr unsigned MAX_WORDS = 64;
char tail[128];                 // the command tail, its words NUL-ended
uint8_t word_at[MAX_WORDS + 1];  // where word 1..word_count begins in tail
int word_count = 0;              // word 0 is the program's own name
char program_path[80];

uint16_t env_segment = 0;
uint16_t env_size = 0;  // bytes up to and with the empty string that ends the block

// The words of the command tail (PSP:80h length, PSP:81h text), split at
// blanks and tabs as DOS does.
void read_command_tail() {
    uint8_t n = peek8(dos_psp_segment, 0x80);
    if (n > 126) n = 126;
    copy_from_far(tail, dos_psp_segment, 0x81, n);
    tail[n] = '\0';
    unsigned i = 0;
    while (i < n && word_count < static_cast<int>(MAX_WORDS)) {
        while (i < n && (tail[i] == ' ' || tail[i] == '\t')) tail[i++] = '\0';
        if (i >= n || tail[i] == '\r') break;
        word_at[++word_count] = static_cast<uint8_t>(i);
        while (i < n && tail[i] != ' ' && tail[i] != '\t' && tail[i] != '\r') ++i;
        if (i < n) tail[i++] = '\0';
    }
    for (unsigned k = 0; k < n; ++k)
        if (tail[k] == '\r') tail[k] = '\0';
}

// The environment block's size, and (DOS 3 and later) the program's own
// full name after it and its word count.
void read_environment() {
    env_segment = peek16(dos_psp_segment, 0x2C);
    if (env_segment == 0) return;
    unsigned at = 0;
    while (at < 0x7FFE && !(peek8(env_segment, static_cast<uint16_t>(at)) == 0 &&
                            (at == 0 || peek8(env_segment, static_cast<uint16_t>(at - 1)) == 0)))
        ++at;
    env_size = static_cast<uint16_t>(at + 1);
    uint16_t name_at = static_cast<uint16_t>(env_size + 2);
    if (peek16(env_segment, env_size) >= 1) {
        unsigned k = 0;
        while (k + 1 < sizeof program_path && peek8(env_segment, static_cast<uint16_t>(name_at + k)) != 0) {
            program_path[k] = static_cast<char>(peek8(env_segment, static_cast<uint16_t>(name_at + k)));
            ++k;
        }
        program_path[k] = '\0';
    }
}

// Keeps only the program's own paragraphs: PSP, code, data, heap and stack.
void shrink_memory() {
    Regs r = regs(0x4A00);
    r.es = dos_psp_segment;
    r.bx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__program_paras));
    call_dos(r);
}

// The program and all the storage it may take must fit in the memory DOS has
// free, or the program ends before it draws anything: its name, what it
// needs, errorlevel 1.
void check_memory() {
    uint32_t store = 0;
    if (store_check(store) == 0) return;
    Regs r = regs(0x0900);
    r.ds = static_cast<uint16_t>(code_address(nullptr) >> 16);
    r.dx = offset(dos_program_name);
    dos_int21(&r);
    const uint32_t program = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(__program_paras)) * 16;
    char text[40] = " needs ";
    unsigned n = 7 + format_decimal(static_cast<int32_t>((program + store + 1023) / 1024), text + 7);
    memcpy(text + n, " KB of free memory\r\n", 21);
    write_out(text);
    r = regs(0x4C01);
    call_dos(r);
}

}  // namespace

void write_out(const char* text) {
    Regs r = regs(0x4000);
    r.bx = 1;
    r.cx = static_cast<uint16_t>(strlen(text));
    r.dx = offset(text);
    call_dos(r);
}

}  // namespace dos

namespace pc {

void machine_start(int, char**, char**) {
    dos::break_flag_clear();  // a break before the program is not its own
    dos::shrink_memory();
    dos::check_memory();
    dos::read_command_tail();
    dos::read_environment();
    dos::video_start();
    dos::vectors_take();
}

// The run-time's error report comes with the place of the failing call, as
// DOS programs give it: " at 0000:1A2B." (the code segment counted from the
// program's first, and the offset the call returns to).  This file and the
// run-time keep their frame pointers in the DOS build, so that the place is
// the return address of the run-time's error stop.
void machine_exit(int status, const char* trailer) {
    dos::remove_pending_files();
    if (trailer != nullptr) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wframe-address"  // both frames are kept (see above)
        uint16_t where = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__builtin_return_address(1)));
#pragma GCC diagnostic pop
        char place[] = " at 0000:0000.";
        for (int i = 0; i < 4; ++i) place[12 - i] = "0123456789ABCDEF"[(where >> (4 * i)) & 15];
        dos::end_screen();
        dos::write_out("\r\n");
        dos::write_out(trailer);
        dos::write_out(place);
        dos::write_out("\r\n");
    } else {
        // The program's own end: a cursor it left hidden is given back.
        dos::cursor_restore_if_hidden();
    }
    dos::vectors_give_back();
    dos::Regs r = dos::regs(static_cast<uint16_t>(0x4C00 | (status & 0xFF)));
    dos::call_dos(r);
    for (;;) {
    }
}

// What the programs write is on the screen at once: nothing to present.
void machine_flush() {}
void machine_poll() { dos::poll_break(); }

int arg_count() { return dos::word_count; }

const char* arg_text(int i) {
    if (i < 0 || i > dos::word_count) return "";
    return i == 0 ? dos::program_path : dos::tail + dos::word_at[i];
}

uint16_t environment_segment() { return dos::env_segment; }

uint8_t environment_byte(uint32_t at) {
    return at < dos::env_size ? dos::peek8(dos::env_segment, static_cast<uint16_t>(at)) : 0;
}

uint32_t environment_copy(uint32_t at, char* out, uint32_t count) {
    if (at >= dos::env_size) return 0;
    if (count > dos::env_size - at) count = dos::env_size - at;
    dos::copy_from_far(out, dos::env_segment, static_cast<uint16_t>(at), static_cast<uint16_t>(count));
    return count;
}

}  // namespace pc
