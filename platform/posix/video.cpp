// The video copies of the seam over the machine's own buffer of video memory
// (each machine gives its buffer through detail::video_buffer).
#include <string.h>

#include "platform/pc.h"
#include "platform/posix/services.h"

namespace pc {

uint8_t video_get(uint16_t at) { return detail::video_buffer()[at]; }
void video_put(uint16_t at, uint8_t value) { detail::video_buffer()[at] = value; }
void video_read(uint16_t at, void* to, uint16_t count) { memcpy(to, detail::video_buffer() + at, count); }
void video_write(uint16_t at, const void* from, uint16_t count) { memcpy(detail::video_buffer() + at, from, count); }

void video_move(uint16_t to, uint16_t from, uint16_t count) {
    memmove(detail::video_buffer() + to, detail::video_buffer() + from, count);
}

void video_fill(uint16_t at, uint8_t ch, uint8_t attr, uint16_t cells) {
    uint8_t* v = detail::video_buffer() + at;
    for (uint16_t k = 0; k < cells; ++k) {
        v[2 * k] = ch;
        v[2 * k + 1] = attr;
    }
}

}  // namespace pc
