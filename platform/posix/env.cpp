// The environment block, built as DOS builds it (NAME=value strings, each
// ended by a zero byte, then an empty string); the one block's "segment" is 1.
#include <string.h>
#include <unistd.h>

#include <vector>

#include "platform/pc.h"
#include "platform/posix/services.h"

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

const std::vector<char>& the_block() {
    if (!block_set) detail::set_environment_from(environ);
    return block;
}

}  // namespace

uint16_t environment_segment() { return 1; }

// Past the block's end (its two closing zero bytes included) every byte reads 0.
uint8_t environment_byte(uint32_t at) {
    const std::vector<char>& b = the_block();
    return at < b.size() ? static_cast<uint8_t>(b[at]) : 0;
}

uint32_t environment_copy(uint32_t at, char* out, uint32_t count) {
    const std::vector<char>& b = the_block();
    if (at >= b.size()) return 0;
    uint32_t n = static_cast<uint32_t>(b.size() - at);
    if (count < n) n = count;
    memcpy(out, b.data() + at, n);
    return n;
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
