// A deep walk: directories with long paths are opened relative to kept
// descriptors of their ancestors; the walk finds every file, holds a small
// fixed number of descriptors at its deepest and none once it has ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/posix/search_chain.h"
#include "platform/posix/services.h"
#include "services_tree.h"

namespace {

constexpr uint8_t ALL = 0x3F;

// Walks depth first, each level's search open while the levels below run.
void walk(const std::string& dir, int& files, int& most_fds) {
    pc::SearchRec rec;
    for (int r = pc::find_first((dir + "/*.*").c_str(), ALL, rec); r == 0; r = pc::find_next(rec)) {
        std::string name(rec.name, rec.name_len);
        if (name == "." || name == "..") continue;
        if (rec.attr & pc::ATTR_DIRECTORY) walk(dir + "/" + name, files, most_fds);
        else ++files;
    }
    int fds = services_test::open_descriptors();
    if (fds > most_fds) most_fds = fds;
}

TEST(SearchChain, DeepWalkHoldsFewDescriptors) {
    services_test::TempTree t;
    int fd = open(t.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 1; level <= 1500; ++level) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << level;
        int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        ASSERT_GE(next, 0) << level;
        fd = next;
        if (level % 10 == 0) close(openat(fd, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    close(fd);
    pc::detail::set_readahead_threads(1);  // the plain walk: the read-ahead keeps no chain
    int before = services_test::open_descriptors(), files = 0, most = before;
    walk(t.root, files, most);
    EXPECT_EQ(files, 150);
    EXPECT_GT(most, before) << "no descriptor kept at all";
    EXPECT_LE(most, before + 24);
    EXPECT_EQ(services_test::open_descriptors(), before);
    EXPECT_EQ(pc::detail::search_chain::descriptors(), 0u);
    pc::detail::set_readahead_threads(-1);
}

// Below "/" a subdirectory's name follows the root's "/" at once: each
// directory of the root, searched while the root's search is open, lists
// what a search of it on its own lists.
TEST(SearchChain, DirectoriesOfTheRootOpenBelowIt) {
    pc::detail::set_readahead_threads(1);
    std::vector<std::string> dirs;
    pc::SearchRec top;
    for (int r = pc::find_first("/*.*", ALL, top); r == 0; r = pc::find_next(top)) {
        std::string name(top.name, top.name_len);
        if (!(top.attr & pc::ATTR_DIRECTORY) || name == "proc" || name == "sys") continue;
        std::string path = "/" + name + "/*.*";
        auto nested = services_test::names_of(services_test::search(path, ALL));
        if (!nested.empty()) dirs.push_back(path);
        EXPECT_FALSE(nested.empty() && name == "usr") << "nothing found in /usr";
        if (dirs.size() == 4) {
            pc::find_close(top);
            break;
        }
    }
    ASSERT_FALSE(dirs.empty()) << "no directory of / could be searched";
    // Now on their own, the chain empty, and again nested.
    for (const std::string& path : dirs) {
        auto alone = services_test::names_of(services_test::search(path, ALL));
        ASSERT_EQ(pc::find_first("/*.*", ALL, top), 0);
        auto nested = services_test::names_of(services_test::search(path, ALL));
        pc::find_close(top);
        EXPECT_EQ(nested, alone) << path;
    }
    pc::detail::set_readahead_threads(-1);
}

// A search's path that begins with the bytes of the open search's path is
// not inside it unless a "/" follows them: "ab" is open while "abc" (its
// sibling) and "ab/../abc" are searched, and each lists abc's own entries;
// so does "ab/sub", which is inside it.
TEST(SearchChain, APathThatMerelyBeginsWithTheOpenOneIsNotBelowIt) {
    services_test::TempTree t;
    t.dir("ab");
    t.file("ab/in_ab");
    t.dir("ab/sub");
    t.file("ab/sub/in_sub");
    t.dir("abc");
    t.file("abc/in_abc");
    pc::detail::set_readahead_threads(1);
    using V = std::vector<std::string>;
    pc::SearchRec open;
    ASSERT_EQ(pc::find_first((t.path("ab") + "/*.*").c_str(), ALL, open), 0);
    EXPECT_EQ(services_test::names_of(services_test::search(t.path("abc") + "/*.*", ALL)), (V{".", "..", "in_abc"}));
    EXPECT_EQ(services_test::names_of(services_test::search(t.path("ab") + "/../abc/*.*", ALL)),
              (V{".", "..", "in_abc"}));
    EXPECT_EQ(services_test::names_of(services_test::search(t.path("ab") + "/sub/*.*", ALL)),
              (V{".", "..", "in_sub"}));
    // The open search goes on where it was.
    V rest;
    for (int r = pc::find_next(open); r == 0; r = pc::find_next(open)) rest.emplace_back(open.name, open.name_len);
    EXPECT_EQ(rest, (V{"..", "in_ab", "sub"}));
    pc::detail::set_readahead_threads(-1);
}

}  // namespace
