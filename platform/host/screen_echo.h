// What a program leaves on its screen stays readable after it ends: its text
// rows as UTF-8, without trailing blanks or blank rows at the end (nothing for
// a blank screen), made in a fixed buffer to be shown when memory has run out.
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
