// The final screen's text rows, for the normal screen.
#include "screen_echo.h"

#include "platform/pc.h"

namespace host {

std::string screen_text(const uint8_t* video) {
    std::string text;
    size_t kept = 0;  // text up to the last row that is not blank
    for (unsigned row = 0; row < pc::SCREEN_ROWS; ++row) {
        const uint8_t* cells = video + row * pc::SCREEN_COLS * 2;
        unsigned width = pc::SCREEN_COLS;
        while (width > 0 && (cells[(width - 1) * 2] == ' ' || cells[(width - 1) * 2] == 0)) --width;
        for (unsigned col = 0; col < width; ++col) {
            uint8_t c = cells[col * 2];
            char utf8[4];
            if (c == 0)
                text += ' ';
            else
                text.append(utf8, pc::cp437_to_utf8(c, utf8));
        }
        text += '\n';
        if (width > 0) kept = text.size();
    }
    text.resize(kept);
    return text;
}

}  // namespace host
