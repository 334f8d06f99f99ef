// The toolkit's base: its start-up (line strings, adapter test, default
// colours), the adapter answer, whole-screen save and restore, and the fixed
// cursor shapes.
#include "platform/pc.h"
#include "platform/runtime.h"
#include "toolkit/internal.h"
#include "toolkit/toolkit.h"

namespace toolkit {

bool MONO = false;
int16_t LIGHTFORE = 11;
int16_t BACKGROUND = 1;
int16_t FOREGROUND = 15;
int16_t TC2 = 14;

PString<80> BLINE;
PString<80> BLINE2;
PString<80> BLINE4;

namespace {

constexpr uint16_t COLOR_CRTC = 0x3D4;    // the colour adapter's CRT controller
constexpr uint16_t COLOR_STATUS = 0x3DA;  // its status port
constexpr uint8_t VERTICAL_RETRACE = 0x08;
constexpr unsigned FLASH_BLOCKS = 8;
constexpr unsigned FLASH_BLOCK_BYTES = 500;
static_assert(FLASH_BLOCKS * FLASH_BLOCK_BYTES == IMAGE_BYTES, "eight blocks make the image");
static_assert(IMAGE_BYTES == pc::SCREEN_BYTES, "an image holds the whole screen");

bool color_crtc() { return pc::bios_crtc_port() == COLOR_CRTC; }

// Waits out a vertical retrace already under way, then for the next to
// begin, with interrupts off as the caller set them.  Every wait is bounded:
// a status port that never shows a retrace (the other adapter's port after
// a change of mode reads FFh for ever) must not hold the machine.  The
// reads go in stretches of RETRACE_STRETCH, about a millisecond (a read of
// the port takes about a microsecond on the PC's bus), with interrupts on
// for a moment between stretches; after RETRACE_STRETCHES of them, longer
// than two frames, the copy goes on without the retrace.
constexpr unsigned RETRACE_STRETCH = 1000;
constexpr unsigned RETRACE_STRETCHES = 40;

void wait_retrace_start() {
    unsigned reads = 0;
    for (uint8_t until = 0; until <= VERTICAL_RETRACE; until = static_cast<uint8_t>(until + VERTICAL_RETRACE)) {
        while ((pc::in_port(COLOR_STATUS) & VERTICAL_RETRACE) != until) {
            if (++reads == RETRACE_STRETCH * RETRACE_STRETCHES) return;
            if (reads % RETRACE_STRETCH == 0) {
                pc::enable_interrupts();
                pc::disable_interrupts();
            }
        }
    }
}

// Part of an image onto video memory.
void put_part(const FBT& d, uint16_t at, uint16_t count) {
    if (d.block != 0)
        pc::store_to_video(d.block, at, at, count);
    else
        pc::video_fill(at, 0, 0, count / 2);  // an image never saved: zero bytes
}

// Copies between an image and video memory: the whole at once, or one block
// per retrace, interrupts off from the wait to the end of the copy.
void copy_to_screen(const FBT& d, bool retrace) {
    if (!retrace) {
        put_part(d, 0, IMAGE_BYTES);
        return;
    }
    for (unsigned block = 0; block < FLASH_BLOCKS; ++block) {
        uint16_t at = static_cast<uint16_t>(block * FLASH_BLOCK_BYTES);
        pc::disable_interrupts();
        wait_retrace_start();
        put_part(d, at, FLASH_BLOCK_BYTES);
        pc::enable_interrupts();
    }
}

void copy_from_screen(FBT& d, bool retrace) {
    TAKE_IMAGE(d);
    if (!retrace) {
        pc::store_from_video(d.block, 0, 0, IMAGE_BYTES);
        return;
    }
    for (unsigned block = 0; block < FLASH_BLOCKS; ++block) {
        uint16_t at = static_cast<uint16_t>(block * FLASH_BLOCK_BYTES);
        pc::disable_interrupts();
        wait_retrace_start();
        pc::store_from_video(d.block, at, at, FLASH_BLOCK_BYTES);
        pc::enable_interrupts();
    }
}

}  // namespace

void START() {
    BLINE.clear();
    BLINE2.clear();
    BLINE4.clear();
    for (unsigned i = 1; i <= 80; ++i) {
        BLINE.append(static_cast<char>(196));
        BLINE2.append(static_cast<char>(205));
        BLINE4.append(' ');
    }
    GET_ADAPTER(MONO);
    if (MONO) {
        LIGHTFORE = 7;
        BACKGROUND = 0;
        FOREGROUND = 15;
        TC2 = 15;
    } else {
        LIGHTFORE = 11;
        BACKGROUND = 1;
        FOREGROUND = 15;
        TC2 = 14;
    }
}

void GET_ADAPTER(bool& mono) { mono = display_kit::CURDEVICE == display_kit::MONO; }

void TAKE_IMAGE(FBT& d) {
    if (d.block == 0 && pc::store_take(IMAGE_BYTES, d.block) != pc::DOS_OK) rt::run_error(rt::ERR_HEAP_OVERFLOW);
}

void FLASH(const FBT& d) { copy_to_screen(d, true); }

void FLASH2(FBT& d) { copy_from_screen(d, true); }

void SAVE_SCREEN(FBT& d) {
    bool mono;
    GET_ADAPTER(mono);
    copy_from_screen(d, !mono);
}

void RESTORE_SCREEN(const FBT& d) {
    bool mono;
    GET_ADAPTER(mono);
    copy_to_screen(d, !mono);
}

void CURSOR_BIG() { pc::bios_set_cursor_type(0, 13); }

void CURSOR_SMALL() {
    if (color_crtc())
        pc::bios_set_cursor_type(6, 7);
    else
        pc::bios_set_cursor_type(11, 12);
}

// Bit 5 of the first scan line register (CX = 2000h) hides the cursor on
// every adapter; a start line below the cell (13 on a colour controller)
// still shows a line in a VGA's 16-line cells and on a monochrome adapter's
// 14, as 40h does on a VGA.
void CURSOR_OFF() { pc::bios_set_cursor_type(0x20, 0x00); }

}  // namespace toolkit
