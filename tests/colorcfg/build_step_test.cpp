// tintex carries the place of the colour block in the vornax built beside
// it; this fails when the two are out of step.
#include <stdlib.h>
#include <sys/wait.h>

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

namespace tintex_test {
namespace {

// The locator that the build runs after vornax links: it writes the header
// for one block and fails the build for none, two, or a damaged one.
class LocatorTest : public TintexTest {
protected:
    int locate(const Bytes& image) {
        write_bytes(dir_ / "exe", image);
        const fs::path tool = built_vornax().parent_path().parent_path() / "tools" / "locate_color_block";
        if (!fs::exists(tool)) return -1;
        const std::string command = tool.string() + " " + (dir_ / "exe").string() + " " +
                                    (dir_ / "offset.h").string() + " 2>/dev/null";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    Bytes header() { return read_bytes(dir_ / "offset.h"); }
};

TEST_F(LocatorTest, OneBlockGivesItsOffsetAndTheLength) {
    const Bytes image = Bytes(1000, 'M') + block_with("12345678901234") + Bytes(500, 'A');
    ASSERT_EQ(locate(image), 0);
    EXPECT_NE(header().find("VORNAX_BLOCK_OFFSET = 1000;"), Bytes::npos) << header();
    EXPECT_NE(header().find("VORNAX_FILE_LENGTH = 1525;"), Bytes::npos);
    EXPECT_NE(header().find("VORNAX_BUILT_DIGITS[] = \"12345678901234\";"), Bytes::npos);
}

TEST_F(LocatorTest, FailsUnlessTheBlockStandsThereExactlyOnce) {
    const Bytes one = block_with("11030114040014");
    Bytes damaged = one;
    damaged[10] = 'x';  // a letter among the digits: no block
    const struct {
        const char* name;
        Bytes image;
    } cases[] = {
        {"none", Bytes(100, 'M')},
        {"two", one + Bytes(50, ' ') + one},
        {"damaged", Bytes(20, ' ') + damaged},
        {"cut", one.substr(0, 24)},
    };
    for (const auto& c : cases) {
        write_bytes(dir_ / "offset.h", "stale");
        const int status = locate(c.image);
        if (status == -1) GTEST_SKIP() << "the locator is not built beside vornax";
        EXPECT_NE(status, 0) << c.name;
        EXPECT_FALSE(fs::exists(dir_ / "offset.h")) << c.name << ": a stale header was left";
    }
}

}  // namespace
}  // namespace tintex_test
