// TINTEX.EXE as `make dos` ships it, in DOSBox: five colour choices walked
// with the arrow keys and Enter write exactly the fourteen digits of
// VORNAX.EXE's colour block, which the next VORNAX.EXE shows; a missing or a
// wrong VORNAX.EXE gives its message and errorlevel 1, the file untouched.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "dosbox_session.h"

namespace dostest {
namespace {

std::string build_file(const std::string& name) {
    std::ifstream in(dos_build() / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Where the block's length byte stands in the shipped VORNAX.EXE.
size_t block_offset(const std::string& exe) { return exe.find("\x18MARKA"); }

class Tintex : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dosbox_unavailable().empty()) GTEST_SKIP() << "DOSBox cannot run: " << dosbox_unavailable();
        s.put_build_file("TINTEX.EXE", "TINTEX.EXE");
    }
    static void press(std::vector<uint16_t>& keys, uint16_t k, int n) { keys.insert(keys.end(), n, k); }
    // The five choices: LightGreen on Magenta, White on Green, Magenta on
    // Brown (the help line), LightRed and LightBlue (on the main background).
    static std::vector<uint16_t> five_choices() {
        std::vector<uint16_t> k;
        press(k, key::RIGHT, 10), press(k, key::DOWN, 5), k.push_back(key::ENTER);
        press(k, key::RIGHT, 15), press(k, key::DOWN, 2), k.push_back(key::ENTER);
        press(k, key::RIGHT, 3), press(k, key::DOWN, 6), k.push_back(key::ENTER);
        press(k, key::DOWN, 2), press(k, key::RIGHT, 12), k.push_back(key::ENTER);
        press(k, key::RIGHT, 9), k.push_back(key::ENTER);
        return k;
    }
    static bool screen_has(const Screen& screen, const std::string& text) {
        for (int r = 1; r <= 25; ++r)
            if (screen.text(r).find(text) != std::string::npos) return true;
        return false;
    }
    Session s;
};

TEST_F(Tintex, WritesTheFourteenDigitsThatTheNextVornaxShows) {
    const std::string original = build_file("VORNAX.EXE");
    const size_t at = block_offset(original);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(original.find("\x18MARKA", at + 1), std::string::npos) << "the block occurs once";
    s.put_build_file("VORNAX.EXE", "VORNAX.EXE");
    s.put_file("DATA\\A.TXT", "a", "1989-03-04 10:30");
    s.keys = five_choices();
    s.keys.push_back(key::ESC);
    s.commands = {"TINTEX", "CD DATA", "C:\\VORNAX 7"};
    ASSERT_TRUE(s.run()) << s.failure;
    EXPECT_FALSE(s.keys_overrun());
    ASSERT_EQ(s.exits(), (std::vector<int>{0, 0}));

    const std::string patched = s.file("VORNAX.EXE");
    ASSERT_EQ(patched.size(), original.size());
    EXPECT_EQ(patched.substr(at, 25), "\x18MARKA10060515021209MARKB");
    for (size_t i = 0; i < original.size(); ++i) {
        if (i < at + 6 || i >= at + 20) {
            ASSERT_EQ(patched[i], original[i]) << "byte " << i;
        }
    }

    EXPECT_EQ(s.waits()[0].cursor_first & 0x20, 0x20);  // the cursor hidden over the grid

    // VORNAX: light green on magenta, its message line magenta on brown.
    const Screen& list = s.waits().back();
    EXPECT_EQ(list.text(1, 35, 10), "VORNAX 1.1");
    EXPECT_EQ(list.attr(35, 1), 0x5A);
    EXPECT_EQ(list.attr_run(1, 25, 79), 0x65);
}

TEST_F(Tintex, FailsWithItsMessageAndErrorlevelOne) {
    struct Case {
        const char* what;
        std::string content;  // of VORNAX.EXE; "<none>": no such file
        std::vector<std::string> message;
    };
    const std::string exe = build_file("VORNAX.EXE");
    std::string moved = exe;  // the marker one byte off its place
    moved.insert(block_offset(moved), 1, ' ');
    moved.resize(exe.size());
    std::string longer = exe + std::string(12000, '\0');  // over 45,000 bytes, the block in place
    const Case cases[] = {
        {"no VORNAX.EXE", "<none>", {"IoError 2 trying to open VORNAX.EXE"}},
        {"100 bytes", std::string(100, 'x'), {"Incorrect version of Vornax", "", "Cannot change colors..."}},
        {"the block elsewhere", moved, {"Incorrect version of Vornax", "", "Cannot change colors..."}},
        {"a longer file", longer, {"Incorrect version of Vornax", "", "Cannot change colors..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session t;
        t.put_build_file("TINTEX.EXE", "TINTEX.EXE");
        if (c.content != "<none>") t.put_file("VORNAX.EXE", c.content, "1989-01-01 00:00");
        t.keys = {key::ENTER, key::ENTER, key::ENTER, key::ENTER, key::ENTER};
        t.commands = {"TINTEX"};
        ASSERT_TRUE(t.run()) << t.failure;
        ASSERT_EQ(t.exits(), std::vector<int>{1});
        const Screen& end = t.screens.back();
        for (size_t i = 0; i < c.message.size(); ++i)
            EXPECT_EQ(end.text(static_cast<int>(i) + 1).substr(0, 40), (c.message[i] + std::string(40, ' ')).substr(0, 40));
        EXPECT_EQ(t.file("VORNAX.EXE"), c.content == "<none>" ? "<missing>" : c.content);
    }
}

// A read-only VORNAX.EXE on a FAT disk, whose DOSBox driver opens it for
// writing all the same: the attribute is looked at first, as DOS would
// refuse the open.
TEST_F(Tintex, LeavesAReadOnlyVornaxUntouched) {
    const std::string exe = build_file("VORNAX.EXE");
    const std::string image = s.put_fat_image("D.IMG", {{"VORNAX  EXE", exe, 0x21}});
    s.keys = five_choices();
    s.commands = {"IMGMOUNT D \"" + image + "\" -t floppy > NUL", "D:", "C:\\TINTEX"};
    ASSERT_TRUE(s.run()) << s.failure;
    ASSERT_EQ(s.exits(), (std::vector<int>{0, 1}));  // IMGMOUNT's end, then TINTEX's
    EXPECT_EQ(s.screens.back().text(1, 1, 40), "IoError 5 trying to open VORNAX.EXE     ");
    std::ifstream in(image, std::ios::binary);
    std::ostringstream back;
    back << in.rdbuf();
    EXPECT_NE(back.str().find(exe.substr(0, 20000)), std::string::npos);  // the block's digits as built
    EXPECT_NE(back.str().find("\x18MARKA11030114040014MARKB"), std::string::npos);
}

TEST_F(Tintex, EscEndsWithoutWriting) {
    s.put_build_file("VORNAX.EXE", "VORNAX.EXE");
    s.keys = {key::RIGHT, key::ESC};
    s.commands = {"TINTEX"};
    ASSERT_TRUE(s.run()) << s.failure;
    EXPECT_EQ(s.exits(), std::vector<int>{0});
    EXPECT_EQ(s.file("VORNAX.EXE"), build_file("VORNAX.EXE"));
}

}  // namespace
}  // namespace dostest
