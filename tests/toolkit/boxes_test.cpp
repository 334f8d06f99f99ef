// Frames and centred titles.
#include "fixture.h"

namespace {

using namespace toolkit;

class Boxes : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        // A screen of dots in attribute 07h shows every cell a box writes.
        for (int r = 1; r <= 25; ++r) {
            con::gotoxy(1, r);
            con::write(repeat('.', r == 25 ? 79 : 80).c_str());
        }
        con::textcolor(14);
        con::textbackground(4);
        box_attr = attr_of(14, 4);
    }
    uint8_t box_attr = 0;
};

TEST_F(Boxes, SingleFrameCellByCell) {
    BOXS(7, 4, 74, 23);
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            bool top_or_bottom = (r == 4 || r == 23) && c >= 7 && c <= 74;
            bool side = (c == 7 || c == 74) && r >= 4 && r <= 23;
            if (!top_or_bottom && !side) {
                if (r == 25 && c == 80) continue;
                ASSERT_EQ(sim::ch(c, r), '.') << c << "," << r;
                ASSERT_EQ(sim::attr(c, r), 0x07) << c << "," << r;
                continue;
            }
            uint8_t want;
            if (r == 4 && c == 7) want = 218;
            else if (r == 4 && c == 74) want = 191;
            else if (r == 23 && c == 7) want = 192;
            else if (r == 23 && c == 74) want = 217;
            else if (r == 4 || r == 23) want = 196;
            else want = 179;
            ASSERT_EQ(sim::ch(c, r), want) << c << "," << r;
            ASSERT_EQ(sim::attr(c, r), box_attr) << c << "," << r;
        }
    }
    // The cursor stands after the last vertical edge written.
    EXPECT_EQ(con::wherex(), 75);
    EXPECT_EQ(con::wherey(), 22);
}

TEST_F(Boxes, DoubleFrameCharacters) {
    BOXD(2, 2, 5, 5);
    EXPECT_EQ(sim::text(2, 2, 4), "\xC9\xCD\xCD\xBB");
    EXPECT_EQ(sim::text(2, 3, 4), "\xBA..\xBA");
    EXPECT_EQ(sim::text(2, 4, 4), "\xBA..\xBA");
    EXPECT_EQ(sim::text(2, 5, 4), "\xC8\xCD\xCD\xBC");
}

TEST_F(Boxes, DegenerateBoxesStillGetTheirCorners) {
    BOXS(10, 10, 11, 11);  // no horizontal edge, no vertical edge rows
    EXPECT_EQ(sim::text(9, 10, 4), ".\xDA\xBF.");
    EXPECT_EQ(sim::text(9, 11, 4), ".\xC0\xD9.");
    EXPECT_EQ(sim::row_text(9), repeat('.', 80));
    EXPECT_EQ(sim::row_text(12), repeat('.', 80));

    BOXS(20, 5, 20, 5);  // one cell: the corners overwrite one another
    EXPECT_EQ(sim::text(19, 5, 3), ".\xC0.");
    EXPECT_EQ(sim::text(20, 4, 1), ".");
    EXPECT_EQ(sim::text(20, 6, 1), ".");
}

TEST_F(Boxes, BlankFrameErasesExactlyAnEarlierFrame) {
    BOXD(30, 8, 50, 16);
    con::textcolor(2);
    con::textbackground(1);
    BOXB(30, 8, 50, 16);
    for (int r = 8; r <= 16; ++r)
        for (int c = 30; c <= 50; ++c) {
            bool frame = r == 8 || r == 16 || c == 30 || c == 50;
            ASSERT_EQ(sim::ch(c, r), frame ? ' ' : '.') << c << "," << r;
            ASSERT_EQ(sim::attr(c, r), frame ? attr_of(2, 1) : 0x07) << c << "," << r;
        }
    EXPECT_EQ(sim::text(29, 8, 1), ".");
    EXPECT_EQ(sim::text(51, 16, 1), ".");
}

TEST_F(Boxes, HorizontalEdgesStopAtEightyCharacters) {
    con::gotoxy(1, 3);
    BOXS(0, 3, 90, 5);
    // Columns 0 and 90 lie outside the window: those placements are ignored
    // and the corners land where the cursor stands.  Each horizontal edge
    // from column 1 is 80 line characters (89 asked for), which wrap the
    // cursor to the next row but write nothing there.
    EXPECT_EQ(sim::row_text(3), repeat('\xC4', 80));
    EXPECT_EQ(sim::row_text(4), repeat('.', 80));
    EXPECT_EQ(sim::row_text(5), repeat('\xC4', 80));
    // The two vertical edge characters of row 4 went to row 6.
    EXPECT_EQ(sim::text(1, 6, 3), "\xB3\xB3.");
}

TEST_F(Boxes, LowerRightCornerInTheLastCellScrollsTheWindow) {
    con::window(11, 6, 20, 10);
    BOXS(1, 1, 10, 5);
    // The lower right corner, written second, scrolled the window up by one
    // row: the upper left corner went with its row, the corner itself moved
    // up to row 9 (where a vertical edge then overwrote it), and the rest of
    // the frame was drawn on the scrolled window.
    EXPECT_EQ(sim::ch(11, 6), '.');
    EXPECT_EQ(sim::text(12, 6, 9), repeat('\xC4', 8) + "\xBF");
    for (int r = 7; r <= 9; ++r) {
        EXPECT_EQ(sim::ch(11, r), 179) << r;
        EXPECT_EQ(sim::text(12, r, 8), repeat('.', 8)) << r;
        EXPECT_EQ(sim::ch(20, r), 179) << r;
    }
    EXPECT_EQ(sim::text(11, 10, 10), "\xC0" + repeat('\xC4', 8) + " ");
    EXPECT_EQ(sim::attr(20, 10), box_attr);  // the blank row the scroll brought in
    // Nothing outside the window moved.
    EXPECT_EQ(sim::row_text(5), repeat('.', 80));
    EXPECT_EQ(sim::row_text(11), repeat('.', 80));
    for (int r = 6; r <= 10; ++r) {
        EXPECT_EQ(sim::text(1, r, 10), repeat('.', 10)) << r;
        EXPECT_EQ(sim::text(21, r, 60), repeat('.', 60)) << r;
    }
}

TEST_F(Boxes, CoordinatesOutsideAByteAreARangeError) {
    const int bad[][4] = {{-1, 1, 5, 5}, {1, -1, 5, 5}, {1, 1, 256, 5}, {1, 1, 5, 256}, {255, 1, 255, 3}};
    for (const auto& b : bad) {
        EXPECT_EQ(sim::run([&] { BOXS(b[0], b[1], b[2], b[3]); }), rt::ERR_RANGE_CHECK);
        EXPECT_EQ(sim::last_trailer(), "Runtime error 201");
    }
    EXPECT_EQ(sim::run([] { BOXB(0, 0, 255, 255); }), -1);
}

TEST_F(Boxes, TitleIsCentredOnColumnForty) {
    TITLE("0123456789", 3);  // even length: columns 35 to 44
    EXPECT_EQ(sim::text(34, 3, 12), ".0123456789.");
    TITLE("ABCDE", 4);  // odd length: columns 38 to 42
    EXPECT_EQ(sim::text(37, 4, 7), ".ABCDE.");
    EXPECT_EQ(sim::attr(38, 4), box_attr);
    TITLE("", 6);
    EXPECT_EQ(con::wherex(), 40);
    EXPECT_EQ(con::wherey(), 6);
    EXPECT_EQ(sim::row_text(6), repeat('.', 80));
}

TEST_F(Boxes, TitleOfEightyCharactersStartsAtTheCursor) {
    con::gotoxy(1, 7);
    TITLE(repeat('x', 80).c_str(), 2);  // X = 0: placement ignored
    EXPECT_EQ(sim::row_text(7), repeat('x', 80));
    EXPECT_EQ(sim::row_text(2), repeat('.', 80));
}

TEST_F(Boxes, TitleTooLongForTheRowIsARangeError) {
    EXPECT_EQ(sim::run([] { TITLE(std::string(81, 'x').c_str(), 2); }), -1);  // X = 0
    EXPECT_EQ(sim::run([] { TITLE(std::string(82, 'x').c_str(), 2); }), rt::ERR_RANGE_CHECK);
    EXPECT_EQ(sim::run([] { TITLE("x", 256); }), rt::ERR_RANGE_CHECK);
}

}  // namespace
