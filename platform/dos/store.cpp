// The machine's storage beside the program's data: memory blocks from DOS
// (int 21h 48h), reached as segment and offset.  The program keeps at most
// 80,000 bytes of heap: the near heap in the data segment and these blocks
// together.  All of it must be free when the program starts (checked before
// anything is drawn), so that no later block is refused part-way.
#include "platform/pc.h"

#include "platform/dos/dos.h"
#include "platform/dos/machine.h"

extern "C" char __heap_start[];
extern "C" char __heap_end[];

namespace pc {

constexpr uint32_t HEAP_LIMIT = 80000;

namespace {

uint32_t taken_paragraphs = 0;

// The place of byte at of a block: its segment moved on by whole paragraphs.
uint16_t seg_of(StoreBlock block, uint32_t at) { return static_cast<uint16_t>(block + (at >> 4)); }
uint16_t off_of(uint32_t at) { return static_cast<uint16_t>(at & 15); }

uint16_t paragraphs_at(StoreBlock block) { return dos::peek16(static_cast<uint16_t>(block - 1), 3); }

}  // namespace

}  // namespace pc

namespace dos {

// A block for the whole of the storage the program may take (bytes), its
// blocks' headers included, taken and given back at once: 0, or
// DOS_NO_MEMORY.
int store_check(uint32_t& bytes) {
    bytes = pc::HEAP_LIMIT - static_cast<uint32_t>(__heap_end - __heap_start);
    Regs r = regs(0x4800);
    r.bx = static_cast<uint16_t>((bytes + 15) / 16 + 16);
    if (call_dos(r) != 0) return pc::DOS_NO_MEMORY;
    const uint16_t block = r.ax;
    r = regs(0x4900);
    r.es = block;
    call_dos(r);
    return pc::DOS_OK;
}

}  // namespace dos

namespace pc {

int store_take(uint32_t size, StoreBlock& block) {
    block = 0;
    uint32_t paragraphs = (size + 15) / 16;
    if (paragraphs == 0) paragraphs = 1;
    uint32_t near_heap = static_cast<uint32_t>(__heap_end - __heap_start);
    if (paragraphs > 0xFFFF || near_heap + (taken_paragraphs + paragraphs) * 16 > HEAP_LIMIT)
        return DOS_NO_MEMORY;
    dos::Regs r = dos::regs(0x4800);
    r.bx = static_cast<uint16_t>(paragraphs);
    if (dos::call_dos(r) != 0) return DOS_NO_MEMORY;
    block = r.ax;
    taken_paragraphs += paragraphs;
    for (uint32_t p = 0; p < paragraphs; p += 0x0FFF) {
        uint32_t n = paragraphs - p < 0x0FFF ? paragraphs - p : 0x0FFF;
        dos::fill_far(static_cast<uint16_t>(block + p), 0, 0, static_cast<uint16_t>(n * 8));
    }
    return DOS_OK;
}

void store_release(StoreBlock block) {
    if (block == 0) return;
    taken_paragraphs -= paragraphs_at(block);  // from DOS's memory control block
    dos::Regs r = dos::regs(0x4900);
    r.es = block;
    dos::call_dos(r);
}

void store_read(StoreBlock block, uint32_t at, void* to, uint16_t count) {
    dos::copy_from_far(to, seg_of(block, at), off_of(at), count);
}

void store_write(StoreBlock block, uint32_t at, const void* from, uint16_t count) {
    dos::copy_to_far(seg_of(block, at), off_of(at), from, count);
}

void store_to_video(StoreBlock block, uint32_t at, uint16_t video_at, uint16_t count) {
    dos::copy_far(dos::video_segment, video_at, seg_of(block, at), off_of(at), count);
}

void store_from_video(StoreBlock block, uint32_t at, uint16_t video_at, uint16_t count) {
    dos::copy_far(seg_of(block, at), off_of(at), dos::video_segment, video_at, count);
}

}  // namespace pc
