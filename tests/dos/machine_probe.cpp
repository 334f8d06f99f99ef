// DOSPROBE.EXE: exercises the DOS machine through the seam, for the DOS
// tests.  It writes what it learns to PROBE.TXT and draws on the screen,
// then waits for keys.
//   DOSPROBE words...   the words, the date, a directory listing, a key
//   DOSPROBE E n        the run-time's error stop n
//   DOSPROBE X prog arg runs prog with arg, then reports its DOS error
//   DOSPROBE V          the interrupt vectors 23h, 24h and 1Bh, the cursor shape, the
//                       BIOS's break flag and whether its keyboard buffer holds a key
//   DOSPROBE M          storage and video copies checked against copies in memory
//   DOSPROBE B n        DOS's break checking (BREAK) off (0) or on (1)
//   DOSPROBE R          the toolkit's retrace-timed screen restore, reported when it
//                       returns (on a display whose colour status port never retraces)
#include "platform/console.h"
#include "platform/dos/dos.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "toolkit/toolkit.h"

namespace {

int out = 0;
uint32_t vectors_at_start[3];  // 23h, 24h and 1Bh as DOS had them when the probe started

uint32_t vector(uint8_t n) {
    uint16_t lo, hi;
    asm volatile(
        "pushw %%es\n\txorw %%ax, %%ax\n\tmovw %%ax, %%es\n\t"
        "movw %%es:(%2), %0\n\tmovw %%es:2(%2), %1\n\tpopw %%es"
        : "=r"(lo), "=r"(hi)
        : "b"(static_cast<uint16_t>(n * 4))
        : "ax");
    return static_cast<uint32_t>(hi) << 16 | lo;
}

void put(const char* text) { pc::replace_write(out, text, static_cast<uint32_t>(strlen(text))); }
void put_int(int32_t n) {
    char buf[12];
    unsigned k = format_decimal(n, buf);
    pc::replace_write(out, buf, k);
}
void line() { put("\r\n"); }

void verdict(const char* what, bool ok) {
    put(what);
    put(ok ? " ok" : " bad");
    line();
}

// Storage blocks beyond 64 KB, their zero fill and the heap's limit; video
// moves that overlap either way; copies between storage and the screen.
void check_copies() {
    pc::StoreBlock big = 0, small = 0, refused = 0;
    put("take ");
    put_int(pc::store_take(70000, big));
    put(" ");
    put_int(pc::store_take(8000, small));
    put(" ");
    put_int(pc::store_take(4000, refused));  // 70,000 + 8,000 + 1 KB near heap + 4,000 > 80,000
    line();
    uint8_t data[200], back[200];
    for (unsigned i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
    pc::store_write(big, 65450, data, sizeof data);  // across the first 64 KB
    pc::store_read(big, 65450, back, sizeof back);
    verdict("across", memcmp(data, back, sizeof data) == 0);
    pc::store_read(big, 69800, back, sizeof back);
    bool zero = true;
    for (uint8_t b : back) zero = zero && b == 0;
    verdict("zero", zero);
    pc::store_release(small);
    verdict("again", pc::store_take(4000, refused) == 0);

    uint8_t screen[160], want[160], got[160];
    for (unsigned i = 0; i < sizeof screen; ++i) screen[i] = static_cast<uint8_t>('a' + i % 26);
    pc::video_write(160, screen, sizeof screen);
    memcpy(want, screen, sizeof want);
    pc::video_move(160 + 6, 160, 100);  // forward over itself
    memmove(want + 6, want, 100);
    pc::video_move(160, 160 + 10, 120);  // backward over itself
    memmove(want, want + 10, 120);
    pc::video_read(160, got, sizeof got);
    verdict("move", memcmp(want, got, sizeof want) == 0);
    pc::store_from_video(big, 65530, 160, 160);
    pc::video_fill(160, 'x', 0x1E, 80);
    pc::video_read(160, got, 4);
    verdict("fill", got[0] == 'x' && got[1] == 0x1E && got[2] == 'x' && got[3] == 0x1E);
    pc::store_to_video(big, 65530, 160, 160);
    pc::video_read(160, got, sizeof got);
    verdict("screen", memcmp(want, got, sizeof want) == 0);
}

}  // namespace

int main(int argc, char** argv, char** envp) {
    vectors_at_start[0] = vector(0x23);
    vectors_at_start[1] = vector(0x24);
    vectors_at_start[2] = vector(0x1B);
    pc::machine_start(argc, argv, envp);
    rt::start();
    con::start();
    MaxString w;
    rt::param_str(1, w);
    if (w.equals("E")) {
        MaxString n;
        rt::param_str(2, n);
        int32_t v = 0;
        rt::val(n, v);
        rt::run_error(static_cast<int>(v));
    }
    if (w.equals("W")) {
        // n bytes through a replacement of FULL\X.DAT: the status is the
        // write's error, else the commit's.
        MaxString n;
        rt::param_str(2, n);
        int32_t count = 0;
        rt::val(n, count);
        int h = 0;
        static char block[512];
        memset(block, 'w', sizeof block);
        int err = pc::replace_begin("FULL\\X.DAT", h);
        for (int32_t done = 0; err == 0 && done < count; done += 512) err = pc::replace_write(h, block, 512);
        rt::halt(err != 0 ? 1 : 10 + pc::replace_commit(h));
    }
    if (pc::replace_begin("PROBE.TXT", out) != 0) rt::halt(2);
    if (w.equals("B")) {
        MaxString n;
        rt::param_str(2, n);
        dos::Regs r = dos::regs(0x3301);
        r.dx = n.equals("1") ? 1 : 0;
        dos::call_dos(r);
        pc::replace_abort(out);
        rt::halt(0);
    }
    if (w.equals("R")) {
        toolkit::FBT image{};
        display_kit::CURDEVICE = display_kit::COLOR;  // the copy timed to the retrace
        toolkit::RESTORE_SCREEN(image);
        put("restored");
        line();
        pc::replace_commit(out);
        rt::halt(0);
    }
    if (w.equals("V")) {
        for (int i = 0; i < 3; ++i) {
            put("vector ");
            put_int(i < 2 ? 0x23 + i : 0x1B);
            put(" ");
            put_int(static_cast<int32_t>(vectors_at_start[i]));
            line();
        }
        put("break ");
        put_int(dos::peek8(0x40, 0x71) >> 7);
        put(" buffered ");
        put_int(dos::peek16(0x40, 0x1A) != dos::peek16(0x40, 0x1C));
        line();
        uint8_t row, col, first, last;
        pc::bios_get_cursor(row, col, first, last);
        put("cursor ");
        put_int(first);
        put(" ");
        put_int(last);
        line();
        pc::replace_commit(out);
        rt::halt(0);
    }
    if (w.equals("M")) {
        check_copies();
        pc::replace_commit(out);
        rt::halt(0);
    }
    if (w.equals("X")) {
        MaxString prog, arg;
        rt::param_str(2, prog);
        rt::param_str(3, arg);
        char p[80], a[80];
        int err = pc::run_program(prog.c_str(p, sizeof p), arg.c_str(a, sizeof a));
        put("exec ");
        put_int(err);
        line();
        pc::replace_commit(out);
        rt::halt(0);
    }
    put("args ");
    put_int(rt::param_count());
    for (int i = 1; i <= rt::param_count(); ++i) {
        MaxString word;
        rt::param_str(i, word);
        char t[256];
        put(" [");
        put(word.c_str(t, sizeof t));
        put("]");
    }
    line();
    put("program ");
    put(pc::arg_text(0));
    line();
    uint16_t y;
    uint8_t m, d, wd, h, mi, s, hs;
    pc::get_date(y, m, d, wd);
    pc::get_time(h, mi, s, hs);
    put("date ");
    put_int(y);
    put("-");
    put_int(m);
    put("-");
    put_int(d);
    put(" ");
    put_int(h);
    put(":");
    put_int(mi);
    line();
    PathText cur;
    pc::get_current_dir(cur);
    char t[256];
    put("cwd ");
    put(cur.c_str(t, sizeof t));
    line();
    for (uint32_t at = 0; pc::environment_byte(at) != 0;) {
        char e[256];
        uint32_t n = pc::environment_copy(at, e, sizeof e - 1);
        e[n] = '\0';
        if (memcmp(e, "PATH=", 5) == 0) {
            put("env ");
            put(e);
            line();
        }
        while (pc::environment_byte(at) != 0) ++at;
        ++at;
    }
    pc::SearchRec rec;
    for (int err = pc::find_first("*.*", 0x3F, rec); err == 0; err = pc::find_next(rec)) {
        put("entry ");
        put(rec.name);
        put(" ");
        put_int(rec.attr);
        put(" ");
        put_int(static_cast<int32_t>(rec.size));
        put(" ");
        put_int(rec.time.year);
        put("-");
        put_int(rec.time.month);
        put("-");
        put_int(rec.time.day);
        line();
    }
    put("crtc ");
    put_int(pc::bios_crtc_port());
    line();
    if (pc::replace_commit(out) != 0) rt::halt(3);

    con::textcolor(14);
    con::textbackground(1);
    con::clrscr();
    con::gotoxy(3, 2);
    con::write("probe screen");
    char k = con::readkey();
    con::gotoxy(3, 3);
    con::write_char(k);
    k = con::readkey();
    con::gotoxy(3, 4);
    con::write_int(static_cast<uint8_t>(k));
    con::readkey();
    rt::halt(static_cast<int>(rt::param_count()));
}
