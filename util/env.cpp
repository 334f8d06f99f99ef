// Looking up variables of the program's environment block: NAME=value
// strings, each ended by a zero byte, the whole block ended by an empty
// string.  Each lookup walks the block from its start.
#include "util/env.h"

#include "platform/pc.h"
#include "toolkit/toolkit.h"

namespace util {

namespace {

// Where the block lies (the display kit's _ENVSEG), its first byte being
// position 1; set once by ENV_INIT.  0: no block.  The bytes are read through
// the machine (pc.h), since the block lies outside the program's data.
uint16_t ENV_BLOCK = 0;

}  // namespace

void ENV_INIT() { ENV_BLOCK = display_kit::ENVSEG; }

EnvText NEXT_ENV_STRING(uint32_t& pos) {
    EnvText s;
    s.clear();
    if (ENV_BLOCK == 0 || pos < 1) return s;
    const uint32_t start = pos - 1;
    uint32_t n = 0;
    while (pc::environment_byte(start + n) != 0) ++n;
    // A string longer than the text holds is cut; the position still moves
    // past the whole of it, to the start of the next string.
    s.len = static_cast<uint16_t>(pc::environment_copy(start, s.ch, n < s.max_length() ? n : s.max_length()));
    if (n > 0) pos += n + 1;
    return s;
}

EnvText GET_ENV(const char* name) {
    // The name: leading blanks and tabs skipped, upper-cased, up to its "=".
    EnvText want;
    want.clear();
    const char* p = name;
    while (*p == ' ' || *p == '\t') ++p;
    for (; *p != '\0' && *p != '='; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        want.append(c);
    }

    uint32_t pos = 1;
    for (;;) {
        // A string longer than EnvText holds comes cut at its limit, as every
        // string assignment cuts; its value is what fits of it.
        EnvText s = NEXT_ENV_STRING(pos);
        if (s.empty()) break;
        unsigned eq = 0;
        for (unsigned i = 1; i <= s.length(); ++i) {
            if (s.at(i) == '=') {
                eq = i;
                break;
            }
        }
        if (eq == 0) continue;  // no NAME=value form: no name to compare
        if (eq - 1 == want.length() && memcmp(s.data(), want.data(), eq - 1) == 0) {
            EnvText value;
            value.assign(s.data() + eq, s.length() - eq);
            return value;
        }
    }
    EnvText none;
    none.clear();
    return none;
}

}  // namespace util
