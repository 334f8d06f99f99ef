// Upper-casing of texts: only "a".."z" change.
#include "toolkit/toolkit.h"

namespace toolkit {

void UP_STRING(char* text, unsigned len) {
    for (unsigned i = 0; i < len; ++i)
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

}  // namespace toolkit
