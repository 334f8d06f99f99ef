// The console routines on random operation sequences: windows (valid and
// not), cursor placements inside and outside the window, writes of any
// bytes (controls included), line ends, clears and colours.  Video memory
// is a fixed block, so a write outside it is caught; after every operation
// the cursor must stand on the screen, and inside the window unless it was
// placed outside it through the BIOS.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "platform/console.h"
#include "platform/pc.h"
#include "platform/sim/sim.h"

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t next() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    // A coordinate from -3 to 92: around and beyond the screen's range.
    int coord() { return static_cast<int>(next() % 96) - 3; }
};

struct Window {
    int x1 = 1, y1 = 1, x2 = 80, y2 = 25;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    sim::reset();
    Reader in{data, size};
    Window w;
    bool inside = true;  // the cursor was last placed by the console itself
    int status = sim::run([&] {
        con::start();
        while (in.n > 0) {
            switch (in.next() % 12) {
                case 0: {
                    int x1 = in.coord(), y1 = in.coord(), x2 = in.coord(), y2 = in.coord();
                    con::window(x1, y1, x2, y2);
                    if (x1 >= 1 && y1 >= 1 && x2 <= 80 && y2 <= 25 && x1 <= x2 && y1 <= y2) {
                        w = {x1, y1, x2, y2};
                        inside = true;
                    }
                    break;
                }
                case 1: {
                    int x = in.coord(), y = in.coord();
                    con::gotoxy(x, y);
                    if (x >= 1 && y >= 1 && x <= w.x2 - w.x1 + 1 && y <= w.y2 - w.y1 + 1) inside = true;
                    break;
                }
                case 2: {
                    unsigned n = in.next() % 200;
                    char text[200];
                    for (unsigned i = 0; i < n; ++i) text[i] = static_cast<char>(in.next());
                    con::write(text, n);
                    break;
                }
                case 3: con::write_char(static_cast<char>(in.next())); break;
                case 4: con::writeln(); break;
                case 5: con::clreol(); break;
                case 6: con::clrscr(); inside = true; break;
                case 7: con::textcolor(static_cast<int>(in.next()) - 64); break;
                case 8: con::textbackground(static_cast<int>(in.next()) - 64); break;
                case 9: {
                    int32_t v = static_cast<int32_t>(in.next() << 24 | in.next() << 16 | in.next() << 8 | in.next());
                    con::write_int(v);
                    break;
                }
                case 10: {
                    // The BIOS cursor placed anywhere on the screen, as the
                    // display kit does when it puts back the user's cursor.
                    uint8_t row = in.next() % 25, col = in.next() % 80;
                    pc::bios_set_cursor_position(row, col);
                    inside = false;
                    break;
                }
                case 11: con::set_textattr(in.next()); break;
            }
            const sim::Cursor c = sim::cursor();
            if (c.row < 0 || c.row > 24 || c.col < 0 || c.col > 79) abort();
            if (inside) {
                const int x = con::wherex(), y = con::wherey();
                if (x < 1 || y < 1 || x > w.x2 - w.x1 + 1 || y > w.y2 - w.y1 + 1) abort();
            }
        }
    });
    if (status != -1) abort();
    return 0;
}
