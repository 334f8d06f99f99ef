// tintex carries the place of the colour block in the vornax built beside
// it.  Three things must agree: the vornax in the build folder, the header
// the locator last wrote from it, and the programs compiled from that header
// (tintex, and this test program, whose tests patch with the same code).  Each
// check names the one that is out of step and the target that brings it back.
#include <stdlib.h>
#include <sys/wait.h>

#include "tintex_fixture.h"

namespace tintex_test {
namespace {

fs::path build_folder() { return built_vornax().parent_path().parent_path(); }
fs::path header_file() { return build_folder() / "generated" / "color_block_offset.h"; }
fs::path built_tintex() { return build_folder() / "colorcfg" / "tintex"; }

// The header as the locator last wrote it: offset, length and digits.
struct Header {
    bool read = false;
    uint64_t offset = 0, length = 0;
    std::string digits;
};

Header header_on_disk() {
    Header h;
    const Bytes text = read_bytes(header_file());
    const auto number = [&](const char* name, uint64_t& value) {
        const size_t at = text.find(std::string(name) + " = ");
        if (at == Bytes::npos) return false;
        value = std::strtoull(text.c_str() + at + strlen(name) + 3, nullptr, 10);
        return true;
    };
    const size_t d = text.find("VORNAX_BUILT_DIGITS[] = \"");
    if (!number("VORNAX_BLOCK_OFFSET", h.offset) || !number("VORNAX_FILE_LENGTH", h.length) ||
        d == Bytes::npos)
        return h;
    h.digits = text.substr(d + 25, 14);
    h.read = true;
    return h;
}

TEST(BuildStep, HeaderHoldsTheBlockOfTheBuiltVornaxOnce) {
    const Header h = header_on_disk();
    ASSERT_TRUE(h.read) << "cannot read " << header_file();
    const Bytes image = read_bytes(built_vornax());
    ASSERT_FALSE(image.empty()) << "cannot read " << built_vornax();
    EXPECT_EQ(image.size(), h.length)
        << "vornax was linked after the locator last ran: build tintex";
    ASSERT_GE(image.size(), h.offset + 25);
    EXPECT_EQ(image.substr(h.offset, 25), block_with(h.digits));
    EXPECT_EQ(h.digits, "11030114040014");

    size_t count = 0;
    for (size_t at = image.find("\x18MARKA"); at != Bytes::npos; at = image.find("\x18MARKA", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
}

// The header is rewritten only when the block's place changes, and tintex is
// relinked after every rewrite; a tintex older than the header was built for
// an earlier vornax.
TEST(BuildStep, TintexWasBuiltFromTheHeader) {
    ASSERT_TRUE(fs::exists(built_tintex())) << built_tintex();
    ASSERT_TRUE(fs::exists(header_file())) << header_file();
    EXPECT_GE(fs::last_write_time(built_tintex()), fs::last_write_time(header_file()))
        << "tintex was built for an earlier vornax: build tintex";
}

TEST(BuildStep, ThisProgramWasBuiltFromTheHeader) {
    const Header h = header_on_disk();
    ASSERT_TRUE(h.read) << "cannot read " << header_file();
    EXPECT_EQ(colorcfg::VORNAX_BLOCK_OFFSET, h.offset)
        << "test_colorcfg was built for an earlier vornax: build test_colorcfg";
    EXPECT_EQ(colorcfg::VORNAX_FILE_LENGTH, h.length)
        << "test_colorcfg was built for an earlier vornax: build test_colorcfg";
    EXPECT_EQ(colorcfg::VORNAX_BUILT_DIGITS, h.digits);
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
        const fs::path tool = build_folder() / "tools" / "locate_color_block";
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
