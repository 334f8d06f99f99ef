// The finder's walk with the directory read-ahead on gives what it gives
// with it off: the same list lines, the same paths and times beside them, the
// same overflow, and the same screen (progress line and marks).
#include <sys/stat.h>

#include <algorithm>

#include "path_text.h"
#include "platform/posix/services.h"
#include "walk_fixture.h"

namespace {

using namespace finder;
using walk_test::FinderTest;
using walk_test::Stamp;

struct Result {
    int status;
    std::string list;  // every line with its path and time
    bool overflowed;
    std::vector<uint8_t> screen;
};

class WalkReadahead : public FinderTest {
protected:
    // START_UP and the walk of the whole tree, with the given number of
    // threads reading directories.
    Result walk(int threads, const std::vector<std::string>& args) {
        release_screens();
        sim::reset();
        sim::set_clock(2026, 3, 5);
        sim::set_args(args);
        pc::detail::set_readahead_threads(threads);
        go_to(tree.root());
        Result r;
        r.status = sim::run([&] {
            START_MODULES();
            START_UP();
            DRIVE_ROOT.assign(tree.root().c_str());
            WALK();
        });
        pc::detail::set_readahead_threads(-1);
        for (unsigned i = 1; i < FILE_COUNT; ++i) {
            const EntryInfo& e = FILE_INFO[i];
            const pc::DateTime t = ENTRY_TIME(static_cast<uint16_t>(i));
            char when[40];
            snprintf(when, sizeof when, " %d-%d-%d %d:%d:%d\n", t.year, t.month, t.day, t.hour, t.minute, t.second);
            r.list += std::string(FILE_LIST[i].data(), FILE_LIST[i].length()) + " | " +
                      path_text(e.path) + when;
        }
        r.overflowed = OVERFLOWED;
        r.screen = sim::snapshot();
        return r;
    }

    Result expect_same(const std::vector<std::string>& args) {
        Result plain = walk(1, args), ahead = walk(4, args);
        EXPECT_EQ(plain.status, -1);
        EXPECT_EQ(ahead.status, plain.status);
        EXPECT_EQ(ahead.list, plain.list);
        EXPECT_EQ(ahead.overflowed, plain.overflowed);
        EXPECT_TRUE(ahead.screen == plain.screen) << "the screens differ";
        return plain;
    }

    // fanout subdirectories per level, levels deep; in each a file of today
    // and one of long ago, and every fourth with a hidden directory.
    void grow(const std::string& rel, int fanout, int levels) {
        for (int i = 0; i < fanout; ++i) {
            std::string sub = rel + (rel.empty() ? "" : "/") + "dir" + std::to_string(i);
            tree.dir(sub);
            tree.file(sub + "/new" + std::to_string(i), Stamp{2026, 3, 5, 9, i});
            tree.file(sub + "/old", Stamp{2001, 1, 2});
            if (i % 4 == 0) {
                tree.dir(sub + "/.h");
                tree.file(sub + "/.h/hidden new", Stamp{2026, 3, 4, 23, 59});
            }
            if (levels > 1) grow(sub, fanout, levels - 1);
        }
    }

    walk_test::TempTree tree;
};

TEST_F(WalkReadahead, SameListAndScreen) {
    grow("", 5, 3);
    Result r = expect_same({"3", "a"});
    EXPECT_FALSE(r.overflowed);
    // A new file in each of the 155 directories, and one in each of the 62
    // hidden ones.
    EXPECT_EQ(std::count(r.list.begin(), r.list.end(), '\n'), 155 + 62);
}

TEST_F(WalkReadahead, SameOverflow) {
    grow("", 9, 3);  // about 900 files of today: more than the list keeps
    EXPECT_TRUE(expect_same({"3", "a"}).overflowed);
}

}  // namespace
