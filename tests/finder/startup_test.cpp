// The main sequence around the walk: what START_UP sets up, what follows the
// walk (overflow message, placeholder, title lines, date and time), and how
// SHUT_DOWN gives the screen and the cursor back.
#include "walk_fixture.h"

namespace {

using namespace finder;
using walk_test::attr_of;
using walk_test::FinderTest;
using walk_test::Stamp;
using walk_test::TempTree;

constexpr uint16_t KEY_ESC = 0x011B;
constexpr uint16_t KEY_SPACE = 0x3920;

class MainSequence : public FinderTest {
protected:
    void SetUp() override {
        FinderTest::SetUp();
        ASSERT_FALSE(tree.root().empty());
        go_to(tree.root());
    }
    // A screen on which every cell differs from its neighbours.
    static std::vector<uint8_t> prompt_screen() {
        std::vector<uint8_t> v(4000);
        for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i % 2 ? 0x07 : 'A' + i / 2 % 26);
        return v;
    }
    void many_files(int n) {
        for (int i = 0; i < n; ++i) {
            char name[16];
            snprintf(name, sizeof name, "f%04d", i);
            tree.file(name, {1989, 3, 5});
        }
    }
    TempTree tree;
};

TEST_F(MainSequence, StartUpSetsTheGlobalsForTheWalk) {
    sim::set_args({"-3", "a"});
    ASSERT_EQ(-1, sim::run([] {
        START_MODULES();
        START_UP();
    }));
    EXPECT_EQ(DAYS, 3);
    EXPECT_TRUE(EXACT);
    EXPECT_FALSE(THIS_DIR_ONLY);
    EXPECT_FALSE(MONO_SCREEN);
    EXPECT_EQ(FILE_COUNT, 1);
    EXPECT_EQ(toolkit::LIGHTFORE, 11);
    EXPECT_EQ(toolkit::FOREGROUND, 3);
    EXPECT_EQ(toolkit::BACKGROUND, 1);
    for (toolkit::FBT* buf : {SCREEN_BUF_1, SCREEN_BUF_2, SCREEN_BUF_3, SCREEN_BUF_4}) EXPECT_NE(buf, nullptr);
    // The notice's text area is the console window now.
    EXPECT_EQ(con::wherex(), 1);
    EXPECT_EQ(con::wherey(), 13);
}

TEST_F(MainSequence, NothingSelectedGivesThePlaceholderAndTheTitleLines) {
    tree.file("old.txt", {1989, 3, 1});
    sim::set_clock(1989, 3, 5, 9, 5);
    ASSERT_EQ(-1, sim::run([] {
        START_MODULES();
        START_UP();
        WALK();
        FINISH_LIST();
    }));
    EXPECT_EQ(FILE_COUNT, 1);
    EXPECT_TRUE(NO_ITEMS);
    EXPECT_EQ(std::string(FILE_LIST[1].data(), FILE_LIST[1].length()),
              std::string(15, ' ') + ">>>>> NO NEW ITEMS <<<<<" + std::string(19, ' '));
    EXPECT_TRUE(sim::tones().empty());  // no message

    // The screen is cleared; the title lines are centred, the date and time
    // stand in the top right corner.
    EXPECT_EQ(sim::row_text(1), std::string(34, ' ') + "VORNAX 1.1" + std::string(19, ' ') + "DATE: 89/03/05   ");
    EXPECT_EQ(sim::row_text(2), std::string(32, ' ') + "by Vornax Works" + std::string(16, ' ') + "       9:05 AM   ");
    for (int row = 3; row <= 25; ++row) EXPECT_EQ(sim::row_text(row), std::string(80, ' ')) << row;
    EXPECT_EQ(sim::attr(35, 1), attr_of(11, 1));
    EXPECT_EQ(sim::attr(80, 25), attr_of(11, 1));
}

TEST_F(MainSequence, SixHundredSelectedFilesGiveNoMessage) {
    many_files(600);
    ASSERT_EQ(-1, sim::run([] {
        START_MODULES();
        START_UP();
        WALK();
        FINISH_LIST();
    }));
    EXPECT_EQ(FILE_COUNT, 600);
    EXPECT_FALSE(NO_ITEMS);
    EXPECT_TRUE(sim::tones().empty());
}

TEST_F(MainSequence, OverflowMessageStandsInTheTextAreaAndWaitsForAKey) {
    many_files(601);
    // Without a key the program is caught waiting with the message on screen.
    ASSERT_EQ(-1, sim::run([] {
        START_MODULES();
        START_UP();
        WALK();
        try {
            FINISH_LIST();
            ADD_FAILURE() << "the message did not wait for a key";
        } catch (const sim::OutOfKeys&) {
        }
    }));
    release_screens();
    // Behind the one progress mark, 79 characters in reverse colours over two
    // rows of the text area.
    const std::string line = "Too many files - some will be dropped...!" + std::string(38, ' ');
    EXPECT_EQ(sim::ch(19, 19), 0x04);
    EXPECT_EQ(sim::text(20, 19, 42), line.substr(0, 42));
    EXPECT_EQ(sim::text(19, 20, 37), line.substr(42));
    for (int col = 20; col <= 61; ++col) EXPECT_EQ(sim::attr(col, 19), attr_of(1, 3)) << col;
    for (int col = 19; col <= 55; ++col) EXPECT_EQ(sim::attr(col, 20), attr_of(1, 3)) << col;
    EXPECT_EQ(sim::attr(56, 20), attr_of(11, 1));
    EXPECT_EQ(sim::ch(62, 19), ' ');  // nothing outside the text area
    EXPECT_EQ(sim::row_text(24).substr(0, 5), " ! Us");  // row 24 keeps its pattern
    ASSERT_EQ(sim::tones().size(), 1u);
    EXPECT_EQ(sim::tones()[0].hertz, 250);

    // After a key the program goes on with 600 entries.
    sim::reset();
    sim::push_key(KEY_SPACE);
    ASSERT_EQ(-1, sim::run([] {
        START_MODULES();
        START_UP();
        WALK();
        FINISH_LIST();
    }));
    EXPECT_EQ(sim::keys_left(), 0u);
    EXPECT_EQ(FILE_COUNT, 600);
    EXPECT_EQ(sim::text(35, 1, 10), "VORNAX 1.1");
}

// A whole run: the screen and the cursor come back as they were.
TEST_F(MainSequence, WholeRunGivesTheScreenAndTheCursorBack) {
    struct {
        int row, col;
        int want_row;
    } cases[] = {
        {0, 5, 0},   // on the first row the cursor stays there
        {10, 3, 9},  // further down it goes up one row for the prompt's line end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        sim::reset();
        sim::load_screen(prompt_screen());
        sim::set_cursor(c.row, c.col, 6, 7);
        sim::push_key(KEY_ESC);
        EXPECT_EQ(0, sim::run([] { MAIN(); }));
        release_screens();
        EXPECT_EQ(sim::snapshot(), prompt_screen());
        EXPECT_EQ(sim::cursor().row, c.want_row);
        EXPECT_EQ(sim::cursor().col, c.col);
        EXPECT_EQ(sim::cursor().first_line, 6);
        EXPECT_EQ(sim::cursor().last_line, 7);
        EXPECT_FALSE(sim::cursor_hidden());
    }
}

}  // namespace
