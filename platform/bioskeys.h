// BIOS key codes: scan code in the high byte, character code in the low byte,
// as the keyboard service reports them.
#pragma once

#include <stdint.h>

namespace bios_key {

// The shift works on a promoted int, so the scan code keeps its bits until the cast narrows the
// result: pair(0x1C, 0x0D) gives 0x1C0D.
constexpr uint16_t pair(uint8_t scan, uint8_t ch) { return static_cast<uint16_t>(scan << 8 | ch); }

constexpr uint16_t ESC = pair(0x01, 0x1B);
constexpr uint16_t BACKSPACE = pair(0x0E, 0x08);
constexpr uint16_t TAB = pair(0x0F, 0x09);
// It shares scan code 0Fh with TAB and differs in the low byte alone, so a comparison must use the
// whole word.
constexpr uint16_t SHIFT_TAB = pair(0x0F, 0x00);
constexpr uint16_t ENTER = pair(0x1C, 0x0D);
constexpr uint16_t SPACE = pair(0x39, 0x20);
// From here on the low byte is 0. For such a key con::readkey returns 0 first and the scan code on
// the next call: 0x3B00 arrives as 0, then 3Bh.
constexpr uint16_t F1 = pair(0x3B, 0);
constexpr uint16_t F2 = pair(0x3C, 0);
constexpr uint16_t F3 = pair(0x3D, 0);
constexpr uint16_t F4 = pair(0x3E, 0);
constexpr uint16_t F5 = pair(0x3F, 0);
constexpr uint16_t F6 = pair(0x40, 0);
constexpr uint16_t F7 = pair(0x41, 0);
constexpr uint16_t F8 = pair(0x42, 0);
constexpr uint16_t F9 = pair(0x43, 0);
constexpr uint16_t F10 = pair(0x44, 0);
constexpr uint16_t SHIFT_F1 = pair(0x54, 0);
constexpr uint16_t HOME = pair(0x47, 0);
constexpr uint16_t UP = pair(0x48, 0);
constexpr uint16_t PGUP = pair(0x49, 0);
constexpr uint16_t LEFT = pair(0x4B, 0);
constexpr uint16_t RIGHT = pair(0x4D, 0);
constexpr uint16_t END = pair(0x4F, 0);
constexpr uint16_t DOWN = pair(0x50, 0);
constexpr uint16_t PGDN = pair(0x51, 0);
constexpr uint16_t INS = pair(0x52, 0);
constexpr uint16_t DEL = pair(0x53, 0);
constexpr uint16_t CTRL_END = pair(0x75, 0);
constexpr uint16_t CTRL_PGDN = pair(0x76, 0);
constexpr uint16_t CTRL_HOME = pair(0x77, 0);
// The one scan code here above 7Fh; held in a signed char it turns negative, so compare it as
// unsigned.
constexpr uint16_t CTRL_PGUP = pair(0x84, 0);
constexpr uint16_t ALT_X = pair(0x2D, 0);
constexpr uint16_t ALT_A = pair(0x1E, 0);

}  // namespace bios_key
