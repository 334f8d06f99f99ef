// The pool of the entries' full paths: texts stay intact however often the
// slots are given new ones, also once the pool has had to be compacted.
#include <gtest/gtest.h>

#include <string>

#include "finder/finder.h"

namespace {

using finder::FILE_INFO;
using finder::LIST_SLOTS;

std::string path_of(unsigned k) { return std::string(FILE_INFO[k].path.data(), FILE_INFO[k].path.length()); }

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
    FILE_INFO[2].path.assign(FILE_INFO[1].path.data(), FILE_INFO[1].path.length());
    EXPECT_EQ(path_of(2), path_of(1));
    std::string dir(4090, 'd');
    FILE_INFO[3].path.assign_joined(dir.data(), 4090, "name", 4);
    EXPECT_EQ(path_of(3), dir + "/name");
    FILE_INFO[3].path.assign_joined(dir.data(), 4090, "longer", 6);
    EXPECT_EQ(FILE_INFO[3].path.length(), HOST_PATH_MAX);
    for (unsigned k = 0; k <= LIST_SLOTS; ++k) FILE_INFO[k].path.clear();
}

}  // namespace
