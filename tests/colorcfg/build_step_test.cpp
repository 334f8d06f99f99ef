// tintex carries the place of the colour block in the vornax built beside
// it; this fails when the two are out of step.
#include "tintex_fixture.h"

namespace tintex_test {
namespace {

TEST(BuildStep, BlockOfTheBuiltVornaxIsAtTheGeneratedOffsetOnce) {
    const Bytes image = read_bytes(built_vornax());
    ASSERT_FALSE(image.empty()) << "cannot read " << built_vornax();
    EXPECT_EQ(image.size(), colorcfg::VORNAX_FILE_LENGTH) << "vornax was relinked since tintex";
    ASSERT_GE(image.size(), colorcfg::VORNAX_BLOCK_OFFSET + 25);
    EXPECT_EQ(image.substr(colorcfg::VORNAX_BLOCK_OFFSET, 25), block_with(colorcfg::VORNAX_BUILT_DIGITS));
    EXPECT_STREQ(colorcfg::VORNAX_BUILT_DIGITS, "11030114040014");

    size_t count = 0;
    for (size_t at = image.find("\x18MARKA"); at != Bytes::npos; at = image.find("\x18MARKA", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
}

}  // namespace
}  // namespace tintex_test
