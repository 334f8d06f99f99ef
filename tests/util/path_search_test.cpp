// Finding show.com along a ":"-list of directories, in real temporary trees.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sim/sim.h"
#include "toolkit/toolkit.h"
#include "util/env.h"
#include "util/path_search.h"

namespace fs = std::filesystem;

namespace {

PathText hp(const std::string& s) {
    PathText p;
    // The length is passed along, so the text is taken by its size and not by a terminator.
    p.assign(s.data(), static_cast<unsigned>(s.size()));
    return p;
}
std::string str(const PathText& p) { return std::string(p.data(), p.length()); }

void touch(const fs::path& p) { std::ofstream(p) << "#!/bin/sh\n"; }

// Each test gets its own temporary tree with the empty directories a, b, c and here, and puts
// show.com where the case needs it. The directory "nowhere" is deliberately not created and serves
// as a missing list element.
class PathSearch : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/vornax-path-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        for (const char* d : {"a", "b", "c", "here"}) fs::create_directory(root / d);
    }
    void TearDown() override { fs::remove_all(root); }

    std::string dir(const char* d) const { return (root / d).string(); }

    // The result starts with old text, so a search that misses without clearing it is noticed. The
    // found path is handed back for misses as well as hits.
    bool search(const std::string& name, const std::string& dirs, std::string& found) {
        PathText f = hp("left over");
        bool hit = util::SEARCH_DIRS(hp(name), hp(dirs), f);
        found = str(f);
        return hit;
    }

    fs::path root;
};

// A slash is added only where the directory does not end in one, so "/usr/bin/" and "/" give no
// double slash. Nothing is trimmed: the blank in "/d " stays.
TEST(JoinPath, PutsOneSlashBetween) {
    struct Case {
        const char *dir, *name, *joined;
    } cases[] = {
        {"/usr/bin", "show.com", "/usr/bin/show.com"},
        {"/usr/bin/", "show.com", "/usr/bin/show.com"},
        {"/", "show.com", "/show.com"},
        {"", "show.com", "/show.com"},  // an empty directory is the root
        {"bin", "x", "bin/x"},
        {"a:", "x", "a:/x"},            // a colon is no drive letter here
        {"/d ", "x", "/d /x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(util::JOIN_PATH(hp(c.dir), hp(c.name))), c.joined) << '"' << c.dir << '"';
}

TEST_F(PathSearch, FileExistsForFilesNotDirectories) {
    touch(root / "a" / "show.com");
    // A directory with the very name searched for must not count as the file.
    fs::create_directory(root / "b" / "show.com");
    EXPECT_TRUE(util::FILE_EXISTS(hp(dir("a") + "/show.com")));
    EXPECT_FALSE(util::FILE_EXISTS(hp(dir("a"))));
    EXPECT_FALSE(util::FILE_EXISTS(hp(dir("b") + "/show.com")));
    EXPECT_FALSE(util::FILE_EXISTS(hp(dir("c") + "/show.com")));
    EXPECT_FALSE(util::FILE_EXISTS(hp(dir("nowhere") + "/show.com")));
}

TEST_F(PathSearch, ADirectoryOfTheNameDoesNotHideTheFileFurtherOn) {
    fs::create_directory(root / "a" / "show.com");
    touch(root / "b" / "show.com");
    std::string found;
    EXPECT_TRUE(search("show.com", dir("a") + ":" + dir("b"), found));
    EXPECT_EQ(found, dir("b") + "/show.com");
    // With the second directory gone from the list, only the directory named show.com is left, and
    // that is a miss with an empty result.
    EXPECT_FALSE(search("show.com", dir("a"), found));
    EXPECT_EQ(found, "");
}

TEST_F(PathSearch, FirstHitAlongTheListWins) {
    touch(root / "b" / "show.com");
    touch(root / "c" / "show.com");
    std::string found;
    // The missing directory and the empty one are passed over without ending the search; b then
    // wins over c by its place in the list.
    EXPECT_TRUE(search("show.com", dir("nowhere") + ":" + dir("a") + ":" + dir("b") + ":" + dir("c"), found));
    EXPECT_EQ(found, dir("b") + "/show.com");
    EXPECT_TRUE(search("show.com", dir("c") + "/:" + dir("b"), found));
    EXPECT_EQ(found, dir("c") + "/show.com");
    // The empty element between a and b means the root, which is tried before b, so this step
    // relies on there being no /show.com.
    EXPECT_TRUE(search("show.com", dir("a") + "::" + dir("b") + ":", found));
    EXPECT_EQ(found, dir("b") + "/show.com");
}

TEST_F(PathSearch, NotFoundLeavesTheResultEmpty) {
    // The file does exist in a, so the misses below come from the list given and not from a
    // missing file.
    touch(root / "a" / "show.com");
    std::string found;
    EXPECT_FALSE(search("show.com", "", found));
    EXPECT_EQ(found, "");
    EXPECT_FALSE(search("show.com", dir("b") + ":" + dir("c"), found));
    EXPECT_EQ(found, "");
    // A blank belongs to the element: "<a> " is another directory.
    EXPECT_FALSE(search("show.com", dir("a") + " ", found));
    EXPECT_FALSE(search("show.com", " " + dir("a"), found));
    EXPECT_EQ(found, "");
    // The same directory without the blank is found, which shows that the blank alone caused the
    // misses above.
    EXPECT_TRUE(search("show.com", dir("a"), found));
}

TEST_F(PathSearch, NameWithADirectoryIsSearchedByItsLastComponent) {
    touch(root / "a" / "show.com");
    std::string found;
    EXPECT_TRUE(search("/tools/show.com", dir("a"), found));
    EXPECT_EQ(found, dir("a") + "/show.com");
    // The directory part of the name is dropped, not tried first: b holds no show.com, so the
    // search goes on to a.
    EXPECT_TRUE(search(dir("b") + "/show.com", dir("b") + ":" + dir("a"), found));
    EXPECT_EQ(found, dir("a") + "/show.com");
}

TEST_F(PathSearch, CurrentDirectoryIsNotSearched) {
    touch(root / "here" / "show.com");
    const fs::path before = fs::current_path();
    fs::current_path(root / "here");
    std::string found;
    bool hit = search("show.com", dir("a"), found);
    bool hit_none = search("show.com", "", found);
    // The working directory belongs to the whole process, so it is put back before the checks, and
    // before TearDown removes the tree it lies in.
    fs::current_path(before);
    EXPECT_FALSE(hit);
    EXPECT_FALSE(hit_none);
    EXPECT_EQ(found, "");
}

TEST_F(PathSearch, EmptyElementStandsForTheRoot) {
    const fs::path in_root = "/show.com";
    // symlink_status does not follow links, so even a dangling link named /show.com counts as
    // existing and is not written through.
    if (fs::exists(fs::symlink_status(in_root))) GTEST_SKIP() << "/show.com exists already; left alone";
    if (geteuid() != 0) GTEST_SKIP() << "creating /show.com needs root";
    touch(in_root);
    std::string lead, inner, alone, trailing;
    bool hit_lead = search("show.com", ":" + dir("a"), lead);
    // Neither a nor b holds the file, so only the empty element between them can give a hit.
    bool hit_inner = search("show.com", dir("a") + "::" + dir("b"), inner);
    bool hit_alone = search("show.com", ":", alone);
    bool hit_trailing = search("show.com", dir("a") + ":", trailing);  // a ":" at the end adds none
    // The file lies outside the temporary tree, where TearDown does not reach it, so it is removed
    // here before any check.
    fs::remove(in_root);
    EXPECT_TRUE(hit_lead);
    EXPECT_EQ(lead, "/show.com");
    EXPECT_TRUE(hit_alone);
    EXPECT_EQ(alone, "/show.com");
    EXPECT_TRUE(hit_inner);
    EXPECT_EQ(inner, "/show.com");
    EXPECT_FALSE(hit_trailing);
}

TEST_F(PathSearch, FindOnPathReadsTheVariable) {
    touch(root / "b" / "show.com");
    PathText found = hp("left over");
    sim::set_environment({"HOME=/root", "PATH=" + dir("a") + ":" + dir("b")});
    // The start-ups run again after each change of the environment, in this order, so that the
    // lookup sees the new block.
    display_kit::SUP_START();
    util::ENV_INIT();
    EXPECT_TRUE(util::FIND_ON_PATH("show.com", "PATH=", found));
    EXPECT_EQ(str(found), dir("b") + "/show.com");

    sim::set_environment({"HOME=/root"});
    display_kit::SUP_START();
    util::ENV_INIT();
    // found still holds the hit from above, so this also checks that a missing variable clears the
    // result.
    EXPECT_FALSE(util::FIND_ON_PATH("show.com", "PATH=", found));
    EXPECT_EQ(str(found), "");
}

// A PATH longer than an environment string holds: what fits of it is
// searched, so show.com in its first directory is found.
TEST_F(PathSearch, APathLongerThanTheLimitIsSearchedAsFarAsItFits) {
    touch(root / "a" / "show.com");
    // Directory a comes first, so it survives the cut. The loop adds b until the whole string,
    // "PATH=" included, is longer than the limit.
    std::string path = "PATH=" + dir("a");
    while (path.size() <= util::EnvText::max_length()) path += ":" + dir("b");
    // substr(5) drops the five characters of "PATH=", which are then put back in front, so the
    // string set equals path.
    sim::set_environment({"PATH=" + path.substr(5)});
    display_kit::SUP_START();
    util::ENV_INIT();
    PathText found = hp("left over");
    EXPECT_TRUE(util::FIND_ON_PATH("show.com", "PATH=", found));
    EXPECT_EQ(str(found), dir("a") + "/show.com");
}

}  // namespace
