// The pool of the entries' full paths: every slot's path, up to the longest,
// reads back whole; the entries of one directory share its text, a copied
// EntryPath shares its place, and a walk's start begins the pool again.
#include <gtest/gtest.h>

#include <string>

#include "path_text.h"
#include "finder/finder.h"

namespace {

using finder::FILE_INFO;
using finder::LIST_SLOTS;

std::string path_of(unsigned k) { return path_text(FILE_INFO[k].path); }

// Runs of slots from one directory, some directories of one entry, names
// long enough that the whole pool is used.
std::string text_for(unsigned round, unsigned k) {
    std::string dir = "/r" + std::to_string(round) + "/d" + std::to_string(k / 7);
    if (k % 11 == 0) dir = "/alone" + std::to_string(k);
    std::string name = "n" + std::to_string(k) + "_";
    name.resize(1000 + (k * 37 + round * 11) % 3000, static_cast<char>('a' + (k + round) % 26));
    return dir + "/" + name;
}

TEST(EntryPaths, EverySlotsPathReadsBackWhole) {
    for (unsigned round = 0; round < 3; ++round) {
        finder::CLEAR_ENTRY_PATHS();  // as each walk's start does
        for (unsigned k = 1; k <= LIST_SLOTS; ++k) {
            const std::string t = text_for(round, k);
            FILE_INFO[k].path.assign(t.data(), static_cast<unsigned>(t.size()));
        }
        for (unsigned k = 1; k <= LIST_SLOTS; ++k) {
            ASSERT_EQ(path_of(k), text_for(round, k)) << "round " << round << " slot " << k;
            ASSERT_EQ(FILE_INFO[k].path.length(), text_for(round, k).size());
        }
    }
    // A copy shares its place; a joined path is cut at the limit; a path
    // without a separator, one in the root, and a text cut to its buffer.
    FILE_INFO[0] = FILE_INFO[11];
    EXPECT_EQ(path_of(0), path_of(11));
    finder::CLEAR_ENTRY_PATHS();
    EXPECT_TRUE(FILE_INFO[0].path.empty());
    std::string dir(4090, 'd');
    FILE_INFO[3].path.assign_joined(dir.data(), 4090, "name", 4);
    EXPECT_EQ(path_of(3), dir + "/name");
    FILE_INFO[3].path.assign_joined(dir.data(), 4090, "longer", 6);
    EXPECT_EQ(FILE_INFO[3].path.length(), pc::PATH_MAX_CHARS);
    FILE_INFO[4].path.assign("plain");
    FILE_INFO[5].path.assign("/rooted");
    EXPECT_EQ(path_of(4), "plain");
    EXPECT_EQ(path_of(5), "/rooted");
    char small[6];
    EXPECT_STREQ(FILE_INFO[5].path.c_str(small, sizeof small), "/root") << "cut to the buffer";
    finder::CLEAR_ENTRY_PATHS();
}

}  // namespace
