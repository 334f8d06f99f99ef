// The colour block reading on arbitrary 25-byte blocks: PARSE_COLORS must
// read only the block's fourteen digit bytes and give numbers from 0 to 99;
// GET_COLORS then either sets the seven colours or reports and ends.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "finder/finder.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/sim/sim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < finder::COLOR_BLOCK_SIZE) return 0;
    // A heap block of exactly the block's size: a read past it is caught.
    std::vector<uint8_t> block(data, data + finder::COLOR_BLOCK_SIZE);

    uint8_t colors[finder::COLOR_COUNT];
    memset(colors, 0xEE, sizeof colors);
    const bool ok = finder::PARSE_COLORS(block.data(), colors);
    bool want = true;
    for (unsigned k = 1; k <= finder::COLOR_COUNT; ++k) {
        int32_t v = 0;
        const char pair[2] = {static_cast<char>(block[2 * k + 4]), static_cast<char>(block[2 * k + 5])};
        if (!rt::val(pair, 2, v) || v < 0 || v > 99) {
            want = false;
            break;
        }
        if (ok && colors[k - 1] != v) abort();
    }
    if (ok != want) abort();

    sim::reset();
    finder::COLOR_SOURCE = block.data();
    int status = sim::run([] {
        con::start();
        finder::GET_COLORS();
    });
    finder::COLOR_SOURCE = finder::COLOR_BLOCK;
    if (ok) {
        if (status != -1 || finder::MAIN_FG != colors[0] || finder::AMOUNT_FG != colors[6]) abort();
    } else {
        if (status == -1 || status == -2) abort();
        if (sim::text(1, 1, 16) != "illegal colorset") abort();
    }
    return 0;
}
