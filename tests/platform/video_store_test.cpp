// The copies through which the programs reach video memory and the machine's
// storage: runs in and out, overlapping moves, fills, zero-filled blocks, and
// the image copies between the two.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pc.h"
#include "platform/sim/sim.h"

namespace {

std::vector<uint8_t> video_bytes(uint16_t at, uint16_t n) {
    std::vector<uint8_t> v(n);
    pc::video_read(at, v.data(), n);
    return v;
}

TEST(Video, RunsMovesAndFills) {
    sim::reset();
    const uint8_t run[] = {'a', 0x1E, 'b', 0x1F, 'c', 0x70};
    pc::video_write(160, run, sizeof run);
    EXPECT_EQ(sim::text(1, 2, 3), "abc");
    EXPECT_EQ(sim::attr(3, 2), 0x70);
    EXPECT_EQ(pc::video_get(162), 'b');
    pc::video_put(3999, 0x4F);
    EXPECT_EQ(sim::attr(80, 25), 0x4F);

    // Overlapping moves either way keep the bytes as they were.
    pc::video_move(162, 160, 6);  // one cell right
    EXPECT_EQ(sim::text(1, 2, 4), "aabc");
    pc::video_move(160, 162, 6);  // and back
    EXPECT_EQ(sim::text(1, 2, 3), "abc");

    pc::video_fill(320, '*', 0x07, 80);
    EXPECT_EQ(sim::row_text(3), std::string(80, '*'));
    EXPECT_EQ(video_bytes(478, 4), (std::vector<uint8_t>{'*', 0x07, ' ', 0x07})) << "stops after its cells";
}

TEST(Store, BlocksAreZeroFilledAndKeepWhatIsWritten) {
    sim::reset();
    pc::StoreBlock a = 0, b = 0;
    ASSERT_EQ(pc::store_take(100000, a), pc::DOS_OK);
    ASSERT_EQ(pc::store_take(16, b), pc::DOS_OK);
    EXPECT_NE(a, 0);
    EXPECT_NE(a, b);
    uint8_t got[4] = {1, 1, 1, 1};
    pc::store_read(a, 99996, got, 4);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 4), std::vector<uint8_t>(4, 0));

    const char text[] = "past 64 KB";
    pc::store_write(a, 70000, text, sizeof text);
    pc::store_write(b, 0, "other", 5);
    char back[sizeof text];
    pc::store_read(a, 70000, back, sizeof back);
    EXPECT_STREQ(back, text);

    // The image copies: video into a block and back.
    sim::load_screen(std::vector<uint8_t>(4000, 0x41));
    pc::store_from_video(a, 1000, 0, 4000);
    sim::load_screen(std::vector<uint8_t>(4000, 0x00));
    pc::store_to_video(a, 1000 + 160, 160, 160);
    EXPECT_EQ(sim::row_text(2), std::string(80, 'A'));
    EXPECT_EQ(sim::ch(1, 1), 0) << "only the run asked for";

    // A released block's number is given to the next block, zero-filled again.
    pc::store_release(b);
    pc::StoreBlock c = 0;
    ASSERT_EQ(pc::store_take(16, c), pc::DOS_OK);
    EXPECT_EQ(c, b);
    pc::store_read(c, 0, got, 4);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 4), std::vector<uint8_t>(4, 0));
    pc::store_release(a);
    pc::store_release(c);
}

}  // namespace
