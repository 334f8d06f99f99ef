// The pool of the entries' full paths: texts stay intact however often the
// slots are given new ones, also once the pool has had to be compacted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "path_text.h"
#include "finder/finder.h"

namespace {

using finder::FILE_INFO;
using finder::LIST_SLOTS;

std::string path_of(unsigned k) { return path_text(FILE_INFO[k].path); }

std::string text_for(unsigned round, unsigned k) {
    std::string s = "/r" + std::to_string(round) + "/slot" + std::to_string(k) + "/";
    s.resize(1000 + (k * 37 + round * 11) % 3000, static_cast<char>('a' + (k + round) % 26));
    return s;
}

TEST(EntryPaths, TextsSurviveRepeatedAssignmentAndCompaction) {
    // Every round writes about 1.5 MB into a pool of about 2.5 MB, so the
    // pool is compacted several times while the other slots hold their texts.
    for (unsigned round = 0; round < 6; ++round) {
        for (unsigned k = 1; k <= LIST_SLOTS; k += (round % 2) + 1) {
            std::string t = text_for(round, k);
            FILE_INFO[k].path.assign(t.c_str());
        }
        for (unsigned k = 1; k <= LIST_SLOTS; ++k) {
            unsigned last = (round % 2 == 0 || k % 2 == 1) ? round : round - 1;
            ASSERT_EQ(path_of(k), text_for(last, k)) << "round " << round << " slot " << k;
        }
    }
    // A slot given another slot's text, and a joined path cut at the limit.
    {
        const std::string one = path_text(FILE_INFO[1].path);
        FILE_INFO[2].path.assign(one.data(), static_cast<unsigned>(one.size()));
    }
    EXPECT_EQ(path_of(2), path_of(1));
    std::string dir(4090, 'd');
    FILE_INFO[3].path.assign_joined(dir.data(), 4090, "name", 4);
    EXPECT_EQ(path_of(3), dir + "/name");
    FILE_INFO[3].path.assign_joined(dir.data(), 4090, "longer", 6);
    EXPECT_EQ(FILE_INFO[3].path.length(), pc::PATH_MAX_CHARS);
    for (unsigned k = 0; k <= LIST_SLOTS; ++k) FILE_INFO[k].path.clear();
}

}  // namespace

namespace {

// Runs of entries from one directory share its text; giving slots new paths
// over and over compacts the pool with shared and single directories mixed,
// and every path still reads back whole.
TEST(EntryPaths, SharedDirectoriesSurviveCompaction) {
    auto text = [](unsigned round, unsigned k) {
        std::string dir = "/top/d" + std::to_string((k / 7 + round) % 5);
        if (k % 11 == 0) dir = "/alone" + std::to_string(k);  // a directory of one entry
        std::string name = "n" + std::to_string(round) + "_" + std::to_string(k) + "_";
        name.resize(2000 + (k * 53) % 1500, 'x');
        return dir + "/" + name;
    };
    std::vector<unsigned> last(LIST_SLOTS + 1, 0);
    for (unsigned round = 0; round < 8; ++round) {
        for (unsigned k = 1 + round % 3; k <= LIST_SLOTS; k += 1 + round % 3) {
            std::string t = text(round, k);
            FILE_INFO[k].path.assign(t.data(), static_cast<unsigned>(t.size()));
            last[k] = round;
        }
        for (unsigned k = 1; k <= LIST_SLOTS; ++k) {
            if (FILE_INFO[k].path.empty()) continue;
            ASSERT_EQ(path_of(k), text(last[k], k)) << "round " << round << " slot " << k;
            ASSERT_EQ(FILE_INFO[k].path.length(), text(last[k], k).size());
        }
    }
    // A copied EntryPath shares its place; both copies move with a compaction,
    // here past a record no longer in use that lay before theirs.
    for (unsigned k = 0; k <= LIST_SLOTS; ++k) FILE_INFO[k].path.clear();
    const std::string dropped = text(90, 10), shared = text(91, 11);
    FILE_INFO[10].path.assign(dropped.data(), static_cast<unsigned>(dropped.size()));
    FILE_INFO[11].path.assign(shared.data(), static_cast<unsigned>(shared.size()));
    FILE_INFO[0] = FILE_INFO[11];
    FILE_INFO[10].path.clear();
    for (unsigned n = 0; n < 3000; ++n) {
        std::string t = text(100 + n, 20 + n % 500);
        FILE_INFO[20 + n % 500].path.assign(t.data(), static_cast<unsigned>(t.size()));
    }
    EXPECT_EQ(path_of(0), shared);
    EXPECT_EQ(path_of(11), shared);

    // A path without a separator, and one in the root.
    FILE_INFO[4].path.assign("plain");
    FILE_INFO[5].path.assign("/rooted");
    EXPECT_EQ(path_of(4), "plain");
    EXPECT_EQ(path_of(5), "/rooted");
    char small[6];
    EXPECT_STREQ(FILE_INFO[5].path.c_str(small, sizeof small), "/root") << "cut to the buffer";
    for (unsigned k = 0; k <= LIST_SLOTS; ++k) FILE_INFO[k].path.clear();
}

}  // namespace
