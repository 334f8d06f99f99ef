// What a program leaves on its screen stays readable after it ends: the
// screen's text rows as UTF-8, each without its trailing blanks, without the
// blank rows at the end.  A blank screen gives nothing.
#pragma once

#include <stdint.h>

#include <string>

namespace host {

std::string screen_text(const uint8_t* video);

}  // namespace host
