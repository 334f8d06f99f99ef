// Directory searches through DOS find first / find next (int 21h 4Eh, 4Fh)
// over a disk transfer area per search, in the order DOS gives; the current
// directory and drive (19h, 47h); names shown as DOS reports them.
#include "platform/pc.h"

#include <string.h>

#include "platform/dos/dos.h"

namespace dos {
namespace {

// One DTA per search in progress: a walk holds one per level, and a DOS path
// of 64 characters has at most 32 levels.
constexpr unsigned SEARCHES = 40;
struct __attribute__((packed)) Dta {
    uint8_t reserved[21];
    uint8_t attr;
    uint16_t time, date;
    uint32_t size;
    char name[13];
};
static_assert(sizeof(Dta) == 43, "the DTA as DOS lays it out");
Dta dtas[SEARCHES];
bool in_use[SEARCHES];

void set_dta(Dta& dta) {
    Regs r = regs(0x1A00);
    r.dx = offset(&dta);
    call_dos(r);
}

// The entry the DTA holds into rec.
void deliver(const Dta& dta, pc::SearchRec& rec) {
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

void release(pc::SearchRec& rec) {
    if (rec.handle >= 1 && rec.handle <= SEARCHES) in_use[rec.handle - 1] = false;
    rec.handle = 0;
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
    rec.handle = 0;
    unsigned slot = 0;
    while (slot < dos::SEARCHES && dos::in_use[slot]) ++slot;
    if (slot == dos::SEARCHES) return DOS_NO_MORE_FILES;
    char name[128];
    dos::dos_path(path, name);
    dos::set_dta(dos::dtas[slot]);
    dos::Regs r = dos::regs(0x4E00);
    r.cx = attr_mask;
    r.dx = dos::offset(name);
    int err = dos::call_dos(r);
    if (err != 0) return err;  // 2 or 18 when nothing matches, 3 for a bad path
    dos::in_use[slot] = true;
    rec.handle = slot + 1;
    dos::deliver(dos::dtas[slot], rec);
    return DOS_OK;
}

int find_next(SearchRec& rec) {
    if (rec.handle < 1 || rec.handle > dos::SEARCHES) return DOS_NO_MORE_FILES;
    dos::Dta& dta = dos::dtas[rec.handle - 1];
    dos::set_dta(dta);
    dos::Regs r = dos::regs(0x4F00);
    int err = dos::call_dos(r);
    if (err != 0) {
        dos::release(rec);
        return DOS_NO_MORE_FILES;
    }
    dos::deliver(dta, rec);
    return DOS_OK;
}

void find_close(SearchRec& rec) { dos::release(rec); }

// "C:\DATA", "C:\" for the root.
int get_current_dir(HostPath& dir) {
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
int get_drive_root(HostPath& root) {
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
