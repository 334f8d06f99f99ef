// Looking up variables of the program's environment block.
#pragma once

#include <stdint.h>

#include "platform/pstring.h"

namespace util {

// An environment string as the machine holds it (machine_limits.h); a longer
// one is cut at this limit.
using EnvText = LString<pc::ENV_MAX_CHARS>;

void ENV_INIT();
// The string at position pos (from 1) up to its zero byte; pos moves past it.
// An empty result marks the end of the block.  A string longer than EnvText
// holds comes back cut (pos still moves past all of it).
EnvText NEXT_ENV_STRING(uint32_t& pos);
// The value of the variable, or empty.  Leading blanks and tabs of the name
// are skipped, its letters upper-cased, and it ends at its first "=".  The
// block's names are compared as stored (case-sensitive); a string too long to
// hold whole is read as far as it fits, so its value comes back cut.
EnvText GET_ENV(const char* name);

}  // namespace util
