// The DOS machine's start and end, the command line from the program segment
// prefix, and the environment block at PSP:2Ch.
#include "platform/pc.h"

#include <string.h>

#include "platform/dos/dos.h"
#include "platform/dos/machine.h"

extern "C" char __program_paras[];
// Set by the start-up.
extern "C" uint16_t dos_psp_segment;
uint16_t dos_psp_segment = 0;

namespace dos {
namespace {

constexpr unsigned MAX_WORDS = 64;
char tail[128];                 // the command tail, its words NUL-ended
const char* words[MAX_WORDS + 1];
int word_count = 0;             // words[1..word_count]; words[0] is the program
char program_path[80];

constexpr unsigned ENV_MAX = 2048;
char env_copy[ENV_MAX];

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
        words[++word_count] = tail + i;
        while (i < n && tail[i] != ' ' && tail[i] != '\t' && tail[i] != '\r') ++i;
        if (i < n) tail[i++] = '\0';
    }
    for (unsigned k = 0; k < n; ++k)
        if (tail[k] == '\r') tail[k] = '\0';
}

// The environment's strings, cut at the last whole string that fits, then
// (DOS 3 and later) the program's own full name after the word count.
void read_environment() {
    uint16_t seg = peek16(dos_psp_segment, 0x2C);
    unsigned at = 0, kept = 0;
    if (seg != 0) {
        for (;;) {
            unsigned start = at;
            while (at < 0x7FFF && peek8(seg, static_cast<uint16_t>(at)) != 0) ++at;
            if (at == start) break;  // the empty string ends the block
            unsigned len = at - start + 1;
            if (kept + len + 1 <= ENV_MAX) {
                copy_from_far(env_copy + kept, seg, static_cast<uint16_t>(start), static_cast<uint16_t>(len));
                kept += len;
            }
            ++at;
        }
        ++at;
        if (peek16(seg, static_cast<uint16_t>(at)) >= 1) {
            at += 2;
            unsigned k = 0;
            while (k + 1 < sizeof program_path && peek8(seg, static_cast<uint16_t>(at + k)) != 0) {
                program_path[k] = static_cast<char>(peek8(seg, static_cast<uint16_t>(at + k)));
                ++k;
            }
            program_path[k] = '\0';
        }
    }
    env_copy[kept] = '\0';
    words[0] = program_path;
}

// Keeps only the program's own paragraphs: PSP, code, data, heap and stack.
void shrink_memory() {
    Regs r = regs(0x4A00);
    r.es = dos_psp_segment;
    r.bx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__program_paras));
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

// Ctrl-Break as DOS reports it: the screen and the cursor put right, any
// half-written replacement removed; the handler then lets DOS end the program.
extern "C" void dos_break_stop() {
    dos::remove_pending_files();
    dos::video_present();
    dos::cursor_restore();
}

namespace pc {

void machine_start(int, char**, char**) {
    dos::shrink_memory();
    dos::read_command_tail();
    dos::read_environment();
    dos::video_start();
    dos::vectors_take();
}

void machine_exit(int status, const char* trailer) {
    dos::video_present();
    dos::remove_pending_files();
    if (trailer != nullptr) {
        dos::cursor_restore();
        dos::write_out("\r\n");
        dos::write_out(trailer);
        dos::write_out("\r\n");
    }
    dos::vectors_give_back();
    dos::Regs r = dos::regs(static_cast<uint16_t>(0x4C00 | (status & 0xFF)));
    dos::call_dos(r);
    for (;;) {
    }
}

void machine_flush() { dos::video_present(); }
void machine_poll() { dos::video_present(); }

int arg_count() { return dos::word_count; }

const char* arg_text(int i) {
    if (i < 0 || i > dos::word_count) return "";
    return dos::words[i];
}

const char* environment_block() { return dos::env_copy; }

}  // namespace pc
