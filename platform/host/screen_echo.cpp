// The final screen's text rows, for the normal screen.
#include "screen_echo.h"

#include "platform/posix/codepage.h"

namespace host {

size_t screen_text(const uint8_t* video, char (&out)[SCREEN_TEXT_MAX]) {
    size_t len = 0;
    size_t kept = 0;  // text up to the last row that is not blank
    for (unsigned row = 0; row < pc::SCREEN_ROWS; ++row) {
        const uint8_t* cells = video + row * pc::SCREEN_COLS * 2;
        unsigned width = pc::SCREEN_COLS;
        while (width > 0 && (cells[(width - 1) * 2] == ' ' || cells[(width - 1) * 2] == 0)) --width;
        for (unsigned col = 0; col < width; ++col) len += pc::cp437_to_utf8(cells[col * 2], out + len);  // 00h: a blank
        out[len++] = '\n';
        if (width > 0) kept = len;
    }
    return kept;
}

}  // namespace host
