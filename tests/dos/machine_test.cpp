// The DOS machine under the seam, through DOSPROBE.EXE: the command line,
// the environment, DOS's date, the current directory, a directory search in
// DOS's order, the display kind, the screen and the keys, the exit status,
// the run-time's error stop, load and execute.
#include <gtest/gtest.h>

#include "dosbox_session.h"

namespace dostest {
namespace {

class DosMachine : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dosbox_unavailable().empty()) GTEST_SKIP() << "DOSBox cannot run: " << dosbox_unavailable();
        s.put_build_file("tests/DOSPROBE.EXE", "DOSPROBE.EXE");
        s.put_file("DATA\\B.TXT", "bee", "1989-03-02 08:15");
        s.put_file("DATA\\A.TXT", "a", "1989-03-01 10:20");
    }
    Session s;
};

TEST_F(DosMachine, ReportsWhatDosAndTheBiosGive) {
    s.keys = {0x1E41, key::F1};
    s.commands = {"CD DATA", "PATH C:\\;C:\\DATA", "C:\\DOSPROBE Hello  wOrld 3"};
    ASSERT_TRUE(s.run()) << s.failure;
    const std::string report = s.file("DATA\\PROBE.TXT");
    for (const char* line : {"args 3 [Hello] [wOrld] [3]\r\n", "program C:\\DOSPROBE.EXE\r\n",
                             "date 1989-3-5 12:0\r\n", "cwd C:\\DATA\r\n", "env PATH=C:\\;C:\\DATA\r\n",
                             "entry B.TXT 32 3 1989-3-2\r\n", "entry A.TXT 32 1 1989-3-1\r\n",
                             "crtc 980\r\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "in:\n" << report;
    EXPECT_FALSE(s.keys_overrun());

    // Two waits: F1 gives 0 and holds its scan code back for the next read.
    std::vector<Screen> w = s.waits();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].text(2, 1, 16), "  probe screen  ");
    EXPECT_EQ(w[0].attr(3, 2), 0x1E);   // yellow on blue, in B800h
    EXPECT_EQ(w[0].attr(80, 25), 0x1E); // the whole window cleared in it
    EXPECT_EQ(w[0].cursor_col, 14);     // after the text, through int 10h
    EXPECT_EQ(w[0].cursor_row, 1);
    EXPECT_EQ(w[1].text(3, 3, 1), "A");
    ASSERT_EQ(s.exits(), std::vector<int>{3});
    EXPECT_EQ(s.screens.back().text(4, 3, 1), "0");
}

TEST_F(DosMachine, ErrorStopPrintsItsNumberAndEndsWithIt) {
    s.commands = {"DOSPROBE E 203 > C:\\OUT.TXT"};
    ASSERT_TRUE(s.run()) << s.failure;
    // With the place of the failing call, inside the probe's code.
    const std::string out = s.file("OUT.TXT");
    unsigned seg = 9, off = 0;
    char dot = 0;
    const size_t at = out.find("Runtime error 203 at ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(sscanf(out.c_str() + at, "Runtime error 203 at %4x:%4x%c", &seg, &off, &dot), 3) << out;
    EXPECT_EQ(seg, 0u);
    EXPECT_GT(off, 0u);
    EXPECT_EQ(dot, '.');
    EXPECT_EQ(s.exits(), std::vector<int>{203});
}

TEST_F(DosMachine, CopiesStorageAndVideoMemory) {
    s.commands = {"DOSPROBE M"};
    ASSERT_TRUE(s.run()) << s.failure;
    EXPECT_EQ(s.file("PROBE.TXT"),
              "take 0 0 8\r\nacross ok\r\nzero ok\r\nagain ok\r\nmove ok\r\nfill ok\r\nscreen ok\r\n");
}

TEST_F(DosMachine, LoadAndExecuteGivesTheTailAndTheError) {
    s.put_build_file("tests/SHOW.COM", "SHOW.COM");
    s.commands = {"DOSPROBE X C:\\SHOW.COM C:\\DATA\\A.TXT", "COPY PROBE.TXT RUN1.TXT > NUL",
                  "DOSPROBE X C:\\NONE.COM C:\\DATA\\A.TXT"};
    ASSERT_TRUE(s.run()) << s.failure;
    EXPECT_EQ(s.file("SHOWTAIL.TXT"), "C:\\DATA\\A.TXT\r\n");
    EXPECT_EQ(s.file("RUN1.TXT"), "exec 0\r\n");
    EXPECT_EQ(s.file("PROBE.TXT"), "exec 2\r\n");
    EXPECT_EQ(s.exits(), (std::vector<int>{0, 0, 0}));
}

}  // namespace
}  // namespace dostest
