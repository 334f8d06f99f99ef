// The environment block, built as DOS builds it: NAME=value strings, each
// ended by a zero byte, then an empty string.
#include <string.h>
#include <unistd.h>

#include <vector>

#include "platform/pc.h"
#include "platform/services.h"

namespace pc {
namespace {

std::vector<char> block;
bool block_set = false;

// Ends the block with two zero bytes beyond what it holds, so that a block
// that lacks its closing empty string still ends there.
void finish() {
    block.push_back('\0');
    block.push_back('\0');
    block_set = true;
}

}  // namespace

const char* environment_block() {
    if (!block_set) detail::set_environment_from(environ);
    return block.data();
}

namespace detail {

void set_environment_from(char** envp) {
    block.clear();
    for (char** e = envp; e != nullptr && *e != nullptr; ++e) {
        if (**e == '\0') continue;  // an empty string would end the block early
        block.insert(block.end(), *e, *e + strlen(*e) + 1);
    }
    finish();
}

void set_environment_block(const char* text, uint32_t size) {
    block.assign(text, text + size);
    finish();
}

}  // namespace detail
}  // namespace pc
