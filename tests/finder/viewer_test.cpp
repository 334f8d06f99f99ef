// Enter on an entry: show.com is found along PATH and run with the entry's
// full path; the not-found and failure screens; the browse screen put back.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "browse_fixture.h"
#include "finder/finder.h"
#include "platform/bioskeys.h"
#include "platform/console.h"
#include "platform/sim/sim.h"
#include "toolkit/toolkit.h"
#include "util/env.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, so output the viewer never wrote shows up as
// a failed comparison.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Missing parent directories are made first, so a name may contain slashes. The temporary stream
// is closed at the end of its statement, so the file is complete before anything runs or reads it.
void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Calls RUN_VIEWER directly, with PATH holding one private directory and a known image standing in
// for the browse screen. A test then tells by comparing screens whether that image was put back.
class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        finder::CLEAR_ENTRY_PATHS();  // as a walk's start does
        sim::reset();
        char tmpl[] = "/tmp/vxXXXXXX";  // short, so the failure screen's lines fit a row
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        bin = root / "bin";
        fs::create_directory(bin);
        use_path(bin.string());
        con::start();

        // The browse screen without its list, as the browse screen saved it.
        std::vector<uint8_t> image(toolkit::IMAGE_BYTES);
        // Each cell is a character byte and an attribute byte. The letters repeat every 26 cells,
        // which does not divide 80, so row 2 starts with C (80 % 26 = 2) and an image put back a
        // row off would not match.
        for (unsigned i = 0; i < image.size(); i += 2) {
            image[i] = static_cast<uint8_t>('A' + (i / 2) % 26);
            image[i + 1] = 0x1E;
        }
        // The pattern goes into the store over the image just taken, not onto the live screen. The
        // two therefore differ until RUN_VIEWER puts the saved one back.
        toolkit::TAKE_IMAGE(browse);
        pc::store_write(browse.block, 0, image.data(), toolkit::IMAGE_BYTES);
        finder::SCREEN_BUF_2 = &browse;
        finder::NO_ITEMS = false;
    }
    void TearDown() override {
        // The global points at a member of this fixture, so it must be cleared before the fixture
        // goes away.
        finder::SCREEN_BUF_2 = nullptr;
        fs::remove_all(root);
    }

    // The list replaces the whole environment. Both start-ups run again afterwards so that the
    // search for show.com works with the new PATH.
    void use_path(const std::string& value) {
        sim::set_environment({"HOME=/root", "PATH=" + value});
        display_kit::SUP_START();
        util::ENV_INIT();
    }

    // A viewer that writes the number of its arguments, each argument, and
    // the content of the file it was given, then returns.
    void install_recording_viewer() {
        // The brackets make blanks at either end of an argument visible, and the leading count
        // shows whether a path with blanks was split.
        write_file(bin / "show.com",
                   "#!/bin/sh\n"
                   "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done;"
                   " cat -- \"$1\"; } > '" + (root / "out").string() + "'\n");
        // A newly written file has no execute bit, so without this the script could not be
        // started.
        fs::permissions(bin / "show.com", fs::perms(0755));
    }

    // Only the path is set. The entry's list text stays as it was, so these tests show that the
    // viewer is given the path and not the displayed name.
    void set_entry(int16_t item, const fs::path& p) {
        const std::string s = p.string();
        finder::FILE_INFO[item].path.assign(s.data(), static_cast<unsigned>(s.size()));
    }

    std::vector<uint8_t> browse_image() const {
        std::vector<uint8_t> image(toolkit::IMAGE_BYTES);
        pc::store_read(browse.block, 0, image.data(), toolkit::IMAGE_BYTES);
        return image;
    }

    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is the
    // empty string.
    static std::string trimmed_row(int row) {
        std::string s = sim::row_text(row);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }

    fs::path root, bin;
    toolkit::FBT browse{};
};

TEST_F(Viewer, RunsShowComWithTheEntrysFullPath) {
    install_recording_viewer();
    // The names cover length, nested directories, blanks at the end, shell syntax, a leading dash
    // and bytes beyond ASCII. Each must arrive as one unchanged argument.
    const std::vector<std::string> names = {
        "short.txt",
        "a very long directory name/another long directory name/level three/level four/deep.txt",
        "a file name far longer than twelve characters.text",
        "with blanks  and trailing .txt ",
        "shell $(touch pwned) `x` ; & | > < * ? ' \" \\ #.txt",
        "-starts with a dash",
        "caf\xc3\xa9.txt",
    };
    for (size_t i = 0; i < names.size(); ++i) {
        const fs::path file = root / "tree" / names[i];
        write_file(file, "content " + std::to_string(i) + "\n");
        const int16_t item = static_cast<int16_t>(40 + i);
        set_entry(item, file);
        // Output left from the previous name must not be able to satisfy this round.
        fs::remove(root / "out");
        // The counter runs on through the loop, so each round compares with its own starting
        // value.
        const unsigned handovers = sim::terminal_handovers();

        // sim::run gives -1 when the body simply returns. It gives -2 when the body asks for a key
        // and none is left, as the not-found test shows.
        EXPECT_EQ(sim::run([&] { finder::RUN_VIEWER(item); }), -1);

        EXPECT_EQ(read_file(root / "out"),
                  "1\n[" + file.string() + "]\ncontent " + std::to_string(i) + "\n")
            << names[i];
        EXPECT_EQ(sim::terminal_handovers(), handovers + 1);
        EXPECT_EQ(sim::snapshot(), browse_image()) << names[i];
    }
    // Had a shell expanded the fifth name, its touch command would have left this file in the
    // working directory.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(root / "tree" / "pwned"));
}

// Were a non-zero exit treated as a failed start, the failure screen would wait for a key. With
// none queued the run would then give -2 instead of -1.
TEST_F(Viewer, ExitStatusOfTheViewerIsNotLookedAt) {
    write_file(bin / "show.com", "#!/bin/sh\nexit 7\n");
    fs::permissions(bin / "show.com", fs::perms(0755));
    set_entry(1, root / "f.txt");
    EXPECT_EQ(sim::run([] { finder::RUN_VIEWER(1); }), -1);
    EXPECT_EQ(sim::snapshot(), browse_image());
}

TEST_F(Viewer, NotFoundScreenWaitsForEnterThenBrowseScreenIsBack) {
    install_recording_viewer();
    // show.com is still in bin, but PATH now names only an empty directory, so the search has to
    // fail.
    fs::create_directory(root / "empty");
    use_path((root / "empty").string());
    set_entry(1, root / "f.txt");
    // Differs from the 0x1E of the browse image, so the attribute checks below cannot pass on
    // leftovers of that image.
    con::set_textattr(0x1F);

    // Keys before Enter are echoed on the line after the message.
    sim::push_text("abc");
    int status = 0;
    // Running out of keys makes sim::run report a test failure itself. The macro expects that
    // failure and absorbs it, which leaves the message on the screen to be examined.
    EXPECT_NONFATAL_FAILURE(status = sim::run([] { finder::RUN_VIEWER(1); }), "waited for a key");
    EXPECT_EQ(status, -2);
    EXPECT_EQ(trimmed_row(1), "Could not locate show.com along path");
    EXPECT_EQ(trimmed_row(2), "");
    EXPECT_EQ(trimmed_row(3), "");
    EXPECT_EQ(trimmed_row(4), "");
    EXPECT_EQ(trimmed_row(5), "Hit enter to continue.");
    EXPECT_EQ(trimmed_row(6), "abc");
    EXPECT_EQ(trimmed_row(7), "");
    EXPECT_EQ(sim::attr(1, 1), 0x1F);   // in the colours of the moment,
    EXPECT_EQ(sim::attr(80, 25), 0x1F); // on the whole screen

    // ... and ignored: Enter puts the browse screen back and nothing runs.
    sim::push_text("abc");
    sim::push_key(bios_key::ENTER);
    EXPECT_EQ(sim::run([] { finder::RUN_VIEWER(1); }), -1);
    EXPECT_EQ(sim::keys_left(), 0u);
    EXPECT_EQ(sim::snapshot(), browse_image());
    EXPECT_EQ(sim::terminal_handovers(), 0u);
    EXPECT_FALSE(fs::exists(root / "out"));
}

// Here PATH is missing altogether, not just without show.com in it. Enter is queued beforehand, so
// the screen is passed in one run.
TEST_F(Viewer, NoPathVariableGivesTheNotFoundScreen) {
    install_recording_viewer();
    sim::set_environment({"HOME=/root"});
    display_kit::SUP_START();
    util::ENV_INIT();
    set_entry(1, root / "f.txt");
    sim::push_key(bios_key::ENTER);
    EXPECT_EQ(sim::run([] { finder::RUN_VIEWER(1); }), -1);
    EXPECT_EQ(sim::snapshot(), browse_image());
    EXPECT_FALSE(fs::exists(root / "out"));
}

TEST_F(Viewer, ViewerThatCannotBeRunGivesTheFailureScreen) {
    write_file(bin / "show.com", "#!/bin/sh\nexit 0\n");
    // The file is found along PATH but has no execute bit, so not even root can start it. That
    // leads to the failure screen and not to the not-found one.
    fs::permissions(bin / "show.com", fs::perms(0644));
    // The last letter is the two UTF-8 bytes C3 A9. Row 2 must show it as the single byte 82, its
    // place in code page 437.
    const fs::path file = root / "caf\xc3\xa9.txt";
    write_file(file, "x");
    set_entry(3, file);

    sim::push_text("zz");
    EXPECT_NONFATAL_FAILURE(sim::run([] { finder::RUN_VIEWER(3); }), "waited for a key");
    EXPECT_EQ(trimmed_row(1), "Unsuccessfully tried to execute \"show.com\"");
    // The path is shown as names are: through code page 437.
    EXPECT_EQ(trimmed_row(2), "in " + (bin / "show.com").string() + " for " + root.string() + "/caf\x82.txt");
    EXPECT_EQ(trimmed_row(3), "Dos error = 5");
    EXPECT_EQ(trimmed_row(4), "");
    EXPECT_EQ(trimmed_row(5), "");
    EXPECT_EQ(trimmed_row(6), "Hit enter to continue.");
    EXPECT_EQ(trimmed_row(7), "zz");

    sim::push_key(bios_key::ENTER);
    EXPECT_EQ(sim::run([] { finder::RUN_VIEWER(3); }), -1);
    EXPECT_EQ(sim::keys_left(), 0u);
    EXPECT_EQ(sim::snapshot(), browse_image());
}

TEST_F(Viewer, PlaceholderEntryRunsNothingAndLeavesTheScreen) {
    install_recording_viewer();
    finder::NO_ITEMS = true;
    finder::FILE_LIST[1].assign(finder::PLACEHOLDER_ENTRY);
    finder::FILE_INFO[1].path.clear();
    sim::push_key(bios_key::ENTER);  // must stay unread
    // The live screen is not the saved browse image, so even an unneeded restore would show as a
    // difference.
    const std::vector<uint8_t> before = sim::snapshot();

    EXPECT_EQ(sim::run([] { finder::RUN_VIEWER(1); }), -1);
    EXPECT_EQ(sim::snapshot(), before);
    EXPECT_EQ(sim::keys_left(), 1u);
    EXPECT_EQ(sim::terminal_handovers(), 0u);
    EXPECT_FALSE(fs::exists(root / "out"));
    finder::NO_ITEMS = false;
}

}  // namespace

// ---- Enter through the browse screen

namespace {

// Reaches the viewer through the browse screen's own key handling. SetUp records the view after
// End alone, and the tests compare later screens with that record.
class ViewerFromBrowse : public browse_test::BrowseTest {
protected:
    // The screen after the keys, the browse screen then waiting for the next.
    std::vector<uint8_t> screen_after(std::initializer_list<uint16_t> keys) {
        // Every call starts afresh with the same 30 files, so two results differ only through the
        // keys and the installed viewer. Entry 30 alone is given the real file's path.
        start(sim::Display::colour);
        set_files(browse_test::numbered_files(30));
        finder::FILE_INFO[30].path.assign(entry30.c_str());
        browse_until_idle(keys);
        return sim::snapshot();
    }
    void SetUp() override {
        BrowseTest::SetUp();
        const fs::path file = root / "deep directory one" / "two" / "three" / "entry thirty; $(x) & more.txt";
        write_file(file, "thirty\n");
        entry30 = file.string();
        // The view the viewer was started from: End shows 14 to 30, the bar on 30.
        shown_before = screen_after({bios_key::END});
    }

    // The screen as it was before Enter.  The scroll indicators (column 74)
    // are left out: a browse turn draws them as at its set-up (the down arrow
    // only), not as the view they stood for.
    ::testing::AssertionResult same_as_before(std::vector<uint8_t> after) const {
        // Only the character byte in column 74 is blanked, in both copies; its attribute is still
        // compared. For row 6 the offset is (5 * 80 + 73) * 2 = 946.
        std::vector<uint8_t> before = shown_before;
        for (int row = 6; row <= 22; ++row) {
            const size_t at = (static_cast<size_t>(row - 1) * 80 + 73) * 2;
            after[at] = before[at] = ' ';
        }
        return browse_test::Image::compare(before, after);
    }

    void viewer(const std::string& script, fs::perms mode) {
        write_file(root / "bin" / "show.com", script);
        fs::permissions(root / "bin" / "show.com", mode);
    }

    std::string entry30;
    std::vector<uint8_t> shown_before;
};

TEST_F(ViewerFromBrowse, EnterOnEntryThirtyOpensItAndTheViewComesBack) {
    // Checks the starting view first: 17 rows show entries 14 to 30, and the bar's row counts from
    // 0, so row 16 is entry 14 + 16 = 30.
    ASSERT_EQ(shown(17), range(14, 30));
    ASSERT_EQ(bar_row(17, 0x39), 16);
    // printf writes no line end, so the file's content follows the path directly: 1|, the path,
    // then thirty.
    viewer("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + (root / "seen").string() + "'\ncat -- \"$1\" >> '" +
               (root / "seen").string() + "'\n",
           fs::perms(0755));
    const std::vector<uint8_t> after = screen_after({bios_key::END, bios_key::ENTER});
    EXPECT_EQ(browse_test::read_file(root / "seen"), "1|" + entry30 + "thirty\n");
    EXPECT_EQ(sim::terminal_handovers(), 1u);
    EXPECT_EQ(shown(17), range(14, 30));
    EXPECT_EQ(bar_row(17, 0x39), 16);
    EXPECT_TRUE(same_as_before(after));
}

TEST_F(ViewerFromBrowse, AfterTheFailureScreensTheViewComesBack) {
    struct Case {
        const char* what;
        bool installed;
        fs::perms mode;
    } cases[] = {
        {"no show.com on PATH", false, fs::perms(0755)},
        {"show.com not executable", true, fs::perms(0644)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what an earlier case installed. Removing a file that is not there is no error.
        fs::remove(root / "bin" / "show.com");
        if (c.installed) viewer("#!/bin/sh\nexit 0\n", c.mode);
        const std::vector<uint8_t> after =
            screen_after({bios_key::END, bios_key::ENTER, sim::key_for_char('q'), bios_key::ENTER});
        EXPECT_EQ(sim::keys_left(), 0u);
        EXPECT_EQ(shown(17), range(14, 30));
        EXPECT_EQ(bar_row(17, 0x39), 16);
        EXPECT_TRUE(same_as_before(after));
    }
}

TEST_F(ViewerFromBrowse, EnterOnThePlaceholderChangesNothing) {
    viewer("#!/bin/sh\ntouch '" + (root / "ran").string() + "'\n", fs::perms(0755));
    start(sim::Display::colour);
    set_no_items();
    browse_until_idle({});
    const std::vector<uint8_t> before = sim::snapshot();
    // The second run repeats the set-up of the first exactly, so Enter is the only difference
    // between the two screens.
    start(sim::Display::colour);
    set_no_items();
    browse_until_idle({bios_key::ENTER});
    EXPECT_TRUE(browse_test::Image::compare(before, sim::snapshot()));
    EXPECT_EQ(sim::terminal_handovers(), 0u);
    EXPECT_FALSE(fs::exists(root / "ran"));
}

}  // namespace
