// Directory searches through DOS find first / find next (int 21h 4Eh, 4Fh),
// in the order DOS gives; the current
// directory and drive (19h, 47h); names shown as DOS reports them.
#include "platform/pc.h"

#include <string.h>

#include "platform/dos/dos.h"

namespace dos {
namespace {

// The disk transfer area of every search: DOS's own state of a search (its
// first 21 bytes) is kept in the search's SearchRec between calls and put
// back before find next, so any number of searches may be open at once.
struct __attribute__((packed)) Dta {
    pc::SearchState state;
    uint8_t attr;
    uint16_t time, date;
    uint32_t size;
    char name[13];
};
static_assert(sizeof(Dta) == 43, "the DTA as DOS lays it out");
Dta dta;

void set_dta() {
    Regs r = regs(0x1A00);
    r.dx = offset(&dta);
    call_dos(r);
}

// The entry the DTA holds into rec.
void deliver(pc::SearchRec& rec) {
    rec.state = dta.state;
    rec.attr = dta.attr;
    rec.time.year = 1980 + (dta.date >> 9);
    rec.time.month = static_cast<uint8_t>((dta.date >> 5) & 0x0F);
    rec.time.day = static_cast<uint8_t>(dta.date & 0x1F);
    rec.time.hour = static_cast<uint8_t>(dta.time >> 11);
    rec.time.minute = static_cast<uint8_t>((dta.time >> 5) & 0x3F);
    rec.time.second = static_cast<uint8_t>((dta.time & 0x1F) * 2);
    rec.size = dta.size;
    unsigned n = 0;
    while (n < 12 && dta.name[n] != '\0') {
        rec.name[n] = dta.name[n];
        ++n;
    }
    rec.name[n] = '\0';
    rec.name_len = static_cast<uint16_t>(n);
}

}  // namespace

// A path for DOS: "/" as "\", cut at DOS's 127 characters.
void dos_path(const char* path, char out[128]) {
    unsigned n = 0;
    for (; path[n] != '\0' && n < 127; ++n) out[n] = path[n] == '/' ? '\\' : path[n];
    out[n] = '\0';
}

}  // namespace dos

namespace pc {

int find_first(const char* path, uint8_t attr_mask, SearchRec& rec) {
    char name[128];
    dos::dos_path(path, name);
    dos::set_dta();
    dos::Regs r = dos::regs(0x4E00);
    r.cx = attr_mask;
    r.dx = dos::offset(name);
    int err = dos::call_dos(r);
    if (err != 0) return err;  // 2 or 18 when nothing matches, 3 for a bad path
    dos::deliver(rec);
    return DOS_OK;
}

int find_next(SearchRec& rec) {
    dos::dta.state = rec.state;
    dos::set_dta();
    dos::Regs r = dos::regs(0x4F00);
    if (dos::call_dos(r) != 0) return DOS_NO_MORE_FILES;
    dos::deliver(rec);
    return DOS_OK;
}

// DOS keeps nothing of a search between calls.
void find_close(SearchRec&) {}

// "C:\DATA", "C:\" for the root.
int get_current_dir(PathText& dir) {
    dos::Regs r = dos::regs(0x1900);
    dos::call_dos(r);
    char text[68];
    text[0] = static_cast<char>('A' + dos::low(r.ax));
    text[1] = ':';
    text[2] = '\\';
    r = dos::regs(0x4700);
    r.dx = 0;
    r.si = dos::offset(text + 3);
    int err = dos::call_dos(r);
    if (err != 0) return err;
    dir.assign(text);
    return DOS_OK;
}

// The current drive's root text: "C:".
int get_drive_root(PathText& root) {
    dos::Regs r = dos::regs(0x1900);
    dos::call_dos(r);
    char text[3] = {static_cast<char>('A' + dos::low(r.ax)), ':', '\0'};
    root.assign(text);
    return DOS_OK;
}

// DOS names are shown as they are: code page 437 already.
unsigned to_display(const char* text, unsigned len, char* out, unsigned cap) {
    unsigned n = len < cap ? len : cap;
    memcpy(out, text, n);
    return n;
}

}  // namespace pc
