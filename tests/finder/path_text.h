// The text of an entry's path, as a test compares it.
#pragma once

#include <string>

#include "finder/finder.h"

inline std::string path_text(const finder::EntryPath& p) {
    char buf[pc::PATH_MAX_CHARS + 1];
    return p.c_str(buf, sizeof buf);
}
