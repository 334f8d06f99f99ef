// The machine's storage beside the program's data, on the host: heap blocks,
// numbered from 1.  A released number is taken again by the next block.
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "platform/pc.h"

namespace pc {
namespace {

struct Free {
    void operator()(uint8_t* p) const { free(p); }
};
std::vector<std::unique_ptr<uint8_t, Free>> blocks;  // block n at [n - 1]; a free number holds none

uint8_t* at_of(StoreBlock block, uint32_t at) { return blocks[block - 1u].get() + at; }

}  // namespace

int store_take(uint32_t size, StoreBlock& block) {
    block = 0;
    size_t n = 0;
    while (n < blocks.size() && blocks[n]) ++n;
    if (n == blocks.size()) {
        if (blocks.size() >= 0xFFFF) return DOS_NO_MEMORY;
        blocks.emplace_back();
    }
    // Zero-filled and untouched until used: a large block costs no memory
    // until its pages are written.
    uint8_t* bytes = static_cast<uint8_t*>(calloc(size > 0 ? size : 1, 1));
    if (bytes == nullptr) return DOS_NO_MEMORY;
    blocks[n].reset(bytes);
    block = static_cast<StoreBlock>(n + 1);
    return DOS_OK;
}

void store_release(StoreBlock block) {
    if (block != 0 && block <= blocks.size()) blocks[block - 1u].reset();
}

void store_read(StoreBlock block, uint32_t at, void* to, uint16_t count) { memcpy(to, at_of(block, at), count); }

void store_write(StoreBlock block, uint32_t at, const void* from, uint16_t count) {
    memcpy(at_of(block, at), from, count);
}

void store_to_video(StoreBlock block, uint32_t at, uint16_t video_at, uint16_t count) {
    video_write(video_at, at_of(block, at), count);
}

void store_from_video(StoreBlock block, uint32_t at, uint16_t video_at, uint16_t count) {
    video_read(video_at, at_of(block, at), count);
}

}  // namespace pc
