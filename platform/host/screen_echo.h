// What a program leaves on its screen stays readable after it ends: the
// screen's text rows as UTF-8, each without its trailing blanks, without the
// blank rows at the end.  A blank screen gives nothing.  Made in a fixed
// buffer, so that it can be shown when memory has run out.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/pc.h"

namespace host {

// Three UTF-8 bytes at most per cell, and a line end per row.
constexpr size_t SCREEN_TEXT_MAX = pc::SCREEN_ROWS * (pc::SCREEN_COLS * 3 + 1);

// The text into out; returns its length.
size_t screen_text(const uint8_t* video, char (&out)[SCREEN_TEXT_MAX]);

}  // namespace host
