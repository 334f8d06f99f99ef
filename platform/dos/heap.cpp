// The near heap: the run-time's heap blocks, in the part of the data segment
// between the bss and the stack that the linker script sets aside (a few
// small blocks; what does not fit the data segment goes to the machine's
// storage, platform/dos/store.cpp).  Blocks are found first-fit; each has a two-byte header holding
// its size, the low bit telling that it is in use; free neighbours are
// joined as the search passes them.
#include <stddef.h>
#include <stdint.h>

extern "C" char __heap_start[];
extern "C" char __heap_end[];

namespace {

constexpr uint16_t USED = 1;
bool ready = false;

uint16_t& header(char* p) { return *reinterpret_cast<uint16_t*>(p); }
uint16_t size_of(char* p) { return static_cast<uint16_t>(header(p) & ~USED); }

void prepare() {
    // One free block over the whole heap; its size fits 16 bits (< 64 KB).
    header(__heap_start) = static_cast<uint16_t>((__heap_end - __heap_start) & ~1);
    ready = true;
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
    if (!ready) prepare();
    if (size > 0xFFF0u) return nullptr;
    uint16_t need = static_cast<uint16_t>((size + 2 + 1) & ~1u);
    if (need < 4) need = 4;
    for (char* p = __heap_start; p + 2 <= __heap_end; p += size_of(p)) {
        if (size_of(p) == 0) break;
        if (header(p) & USED) continue;
        // Join the free blocks that follow.
        for (char* q = p + size_of(p); q + 2 <= __heap_end && size_of(q) != 0 && !(header(q) & USED);
             q = p + size_of(p))
            header(p) = static_cast<uint16_t>(size_of(p) + size_of(q));
        uint16_t have = size_of(p);
        if (have < need) continue;
        if (have - need >= 4) {
            header(p + need) = static_cast<uint16_t>(have - need);
            header(p) = need;
        }
        header(p) |= USED;
        return p + 2;
    }
    return nullptr;
}

void free(void* block) {
    if (block == nullptr) return;
    char* p = static_cast<char*>(block) - 2;
    header(p) = static_cast<uint16_t>(header(p) & ~USED);
}

}  // extern "C"
