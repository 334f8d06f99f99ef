// Sorting the file list: the path-and-name order, the date-and-time order,
// equal keys, each entry's path and date moving with it, and the notice.
#include <algorithm>

#include "path_text.h"
#include "browse_fixture.h"
#include "util/sort.h"

namespace {

using namespace browse_test;

// Fixture for sorting a list that lives in parallel slots: the shown line, the path in FILE_INFO
// and the date from ENTRY_TIME. A sort has to move all three together, so the tests compare them
// slot by slot.
class SortFiles : public BrowseTest {
protected:
    static void sort(char letter) {
        EXPECT_EQ(-1, sim::run([letter] { finder::SORT_FILES(letter); }));
    }
    // The list's names and paths, slot by slot.
    static std::vector<std::string> paths() {
        std::vector<std::string> v;
        // Slots count from 1, and here FILE_COUNT is itself the last used slot, so the bound is
        // inclusive.
        for (unsigned k = 1; k <= finder::FILE_COUNT; ++k)
            v.push_back(path_text(finder::FILE_INFO[k].path));
        return v;
    }
    // Every slot's line still belongs to the path and date beside it.
    static void expect_lines_match_their_files(const std::vector<File>& files) {
        for (unsigned k = 1; k <= finder::FILE_COUNT; ++k) {
            std::string path = path_text(finder::FILE_INFO[k].path);
            // The path is the key that ties a slot back to its source file. The search takes the
            // first match, so the paths in files must be unique. A root file has an empty dir and
            // gives "/a.bat".
            auto it = std::find_if(files.begin(), files.end(),
                                   [&](const File& f) { return f.dir + "/" + f.name == path; });
            ASSERT_NE(it, files.end()) << path;
            EXPECT_EQ(entry_text(k), entry_for(*it)) << path;
            EXPECT_EQ(finder::ENTRY_TIME(k).minute, it->time.minute) << path;
            EXPECT_EQ(finder::ENTRY_TIME(k).year, it->time.year) << path;
        }
    }
};

// Files of /dos/sub come after those of /dos1 and /dosx, not straight after /dos. Plain byte order
// would differ, since '/' (2Fh) is below '1' (31h).
TEST_F(SortFiles, PathAndNamePutsTheRootFirstAndSubdirectoriesAfterTheirParent) {
    const std::vector<File> walk = {
        {"/dos/sub", "b.txt", at(1989, 3, 1)}, {"/dosx", "a.txt", at(1989, 3, 1)},
        {"", "z.sys", at(1989, 3, 1)},         {"/dos", "c.txt", at(1989, 3, 1)},
        {"/dos", "a.txt", at(1989, 3, 2)},     {"", "a.bat", at(1989, 3, 1)},
        {"/dos/sub", "a.txt", at(1989, 3, 1)}, {"/dos1", "m.txt", at(1989, 3, 1)},
        {"/do", "q.txt", at(1989, 3, 1)},
    };
    // Both keys must give the same order. The list is loaded afresh on each turn, so the second
    // key also starts from the unsorted walk.
    for (uint16_t key : {bios_key::F3, sim::key_for_char('=')}) {
        SCOPED_TRACE(key);
        start(sim::Display::colour);
        set_files(walk);
        browse({key, bios_key::ESC});
        EXPECT_EQ(paths(), (std::vector<std::string>{"/a.bat", "/z.sys", "/do/q.txt", "/dos/a.txt", "/dos/c.txt",
                                                     "/dos1/m.txt", "/dosx/a.txt", "/dos/sub/a.txt",
                                                     "/dos/sub/b.txt"}));
        expect_lines_match_their_files(walk);
    }
}

// The lines show two-digit years, so sorting their text would put 00/01/01 and 26/01/02 ahead of
// 89/03/05. The expected order needs the full year.
TEST_F(SortFiles, DateAndTimeOrdersByTheTimeItselfAcrossCenturies) {
    const std::vector<File> walk = {
        {"/a", "new.txt", at(2026, 1, 2, 9, 30)},   {"/a", "y2k.txt", at(2000, 1, 1, 0, 0)},
        {"/a", "late.txt", at(1999, 12, 31, 23, 59)}, {"/a", "early.txt", at(1999, 12, 31, 8, 0)},
        {"/a", "old.txt", at(1989, 3, 5, 14, 7)},
    };
    set_files(walk);
    browse({bios_key::F4, bios_key::ESC});
    EXPECT_EQ(paths(), (std::vector<std::string>{"/a/old.txt", "/a/early.txt", "/a/late.txt", "/a/y2k.txt",
                                                 "/a/new.txt"}));
    expect_lines_match_their_files(walk);
}

TEST_F(SortFiles, UpToTenEntriesEqualKeysKeepTheWalkOrder) {
    std::vector<File> walk;
    // Names run down from n9 to n0 while the minutes alternate 15, 5. Within minute 5 the result
    // must be n8, n6, n4, n2, n0, which a tie-break on the name would reverse.
    for (int k = 0; k < 10; ++k)
        walk.push_back({"/w", "n" + std::to_string(9 - k) + ".txt", at(1989, 3, 5, 10, k % 2 == 0 ? 15 : 5)});
    std::vector<std::string> want;
    for (int minute : {5, 15})
        for (const File& f : walk)
            if (f.time.minute == minute) want.push_back("/w/" + f.name);
    set_files(walk);
    sort('D');
    EXPECT_EQ(paths(), want);
}

// Sorting more than ten entries with many equal keys: the result is the order
// the generic sort gives the elements themselves.  The reference sorts
// records of a line (or a date) and the entry's first slot with the same
// comparison: the sort's steps do not depend on the element's size.
struct NameRecord {
    // Must stay the first member: LESS_BY_NAME is handed the record's address and finds the line
    // there.
    finder::Entry line;
    // Index into the walk vector, from 0; the list slot is one higher.
    uint16_t slot;
};
struct DateRecord {
    pc::DateTime time;
    uint16_t slot;
};
bool date_record_less(const void* a, const void* b) {
    const pc::DateTime& x = static_cast<const DateRecord*>(a)->time;
    const pc::DateTime& y = static_cast<const DateRecord*>(b)->time;
    auto key = [](const pc::DateTime& t) {
        // Each multiplier is larger than the field added after it can get (month 12, day 31, hour
        // 23, minute 59), so no field carries into the next. Seconds are left out: 12:00:07 and
        // 12:00:19 give equal keys.
        return ((((int64_t{t.year} * 13 + t.month) * 32 + t.day) * 24 + t.hour) * 60) + t.minute;
    };
    return key(x) < key(y);
}

TEST_F(SortFiles, EqualKeysEndAsTheGenericSortLeavesTheSlots) {
    // 60 files in three directories whose names agree in their first 25
    // characters (so the lines are equal), dated in four minutes (the
    // seconds differ but are not shown).
    std::vector<File> walk;
    // The stem alone is 28 characters, so d0, d1 and d2 differ only beyond the 25 that the line
    // shows.
    const std::string stem = "/a/very/long/directory/name/";
    for (int k = 0; k < 60; ++k) {
        // The year follows k % 3 (1999, 2019 or 2039) and the minute repeats every 4, which makes
        // 12 distinct times with five files each.
        pc::DateTime t = at(1999 + (k * 7) % 3 * 20, 6, 1, 12, (k * 11) % 4);
        // With 60 files the second is unique to each, so it identifies a file even where path and
        // shown time are the same.
        t.second = static_cast<uint8_t>(k % 60);
        walk.push_back({stem + "d" + std::to_string(k % 3), "same.txt", t});
    }

    set_files(walk);
    std::vector<NameRecord> by_name(walk.size());
    // The lines must be copied before sort('N') rearranges FILE_LIST.
    for (unsigned k = 0; k < walk.size(); ++k) by_name[k] = {finder::FILE_LIST[k + 1], static_cast<uint16_t>(k)};
    util::SORT_ARRAY(by_name.data(), static_cast<uint16_t>(by_name.size()), sizeof(NameRecord), finder::LESS_BY_NAME);
    sort('N');
    const std::vector<std::string> sorted = paths();
    for (unsigned k = 0; k < walk.size(); ++k) {
        const File& f = walk[by_name[k].slot];
        EXPECT_EQ(sorted[k], f.dir + "/" + f.name) << k;
        EXPECT_EQ(finder::ENTRY_TIME(k + 1).second, f.time.second) << k;
    }

    // Reloads the walk order, which the name sort has just changed; equal keys end up according to
    // where they started.
    set_files(walk);
    std::vector<DateRecord> by_date(walk.size());
    for (unsigned k = 0; k < walk.size(); ++k) by_date[k] = {walk[k].time, static_cast<uint16_t>(k)};
    util::SORT_ARRAY(by_date.data(), static_cast<uint16_t>(by_date.size()), sizeof(DateRecord), date_record_less);
    sort('D');
    bool moved_equal_keys = false;
    for (unsigned k = 0; k < walk.size(); ++k) {
        const File& f = walk[by_date[k].slot];
        EXPECT_EQ(finder::ENTRY_TIME(k + 1).second, f.time.second) << k;
        EXPECT_EQ(entry_text(k + 1), entry_for(f)) << k;
        // In sorted order, "previous not less than this" means equal keys, and a smaller slot
        // means the pair swapped places. Without such a pair, a sort that keeps equal keys in
        // order would pass as well.
        if (k > 0 && by_date[k].slot < by_date[k - 1].slot && !date_record_less(&by_date[k - 1], &by_date[k]))
            moved_equal_keys = true;
    }
    EXPECT_TRUE(moved_equal_keys) << "the case should exercise equal keys that change order";
}

// An empty list still counts one entry, the placeholder, and neither order may alter it or the
// count.
TEST_F(SortFiles, ThePlaceholderAloneStaysAsItIs) {
    set_no_items();
    sort('D');
    sort('N');
    EXPECT_EQ(entry_text(1), finder::PLACEHOLDER_ENTRY);
    EXPECT_EQ(finder::FILE_COUNT, 1);
}

TEST_F(SortFiles, TheNoticeBlinksOnTheMessageLineUntilTheLineComesBack) {
    EXPECT_EQ(-1, sim::run([] { finder::SHOW_SORTING(); }));
    EXPECT_EQ(sim::text(31, 25, 18), "    Sorting...    ");
    // 8Fh is bright white on black with the blink bit set, over the 18 columns of the notice.
    for (int c = 31; c <= 48; ++c) EXPECT_EQ(sim::attr(c, 25), 0x8F) << c;

    // No separate call clears the notice: the sort itself has to bring the key line back.
    sort('N');
    const uint8_t reverse = reverse_attr();
    EXPECT_EQ(sim::text(1, 25, 10), " ESC=Exit ");
    for (int c = 1; c <= 79; ++c) EXPECT_EQ(sim::attr(c, 25), reverse) << c;
    // The main colours are current again.
    EXPECT_EQ(con::textattr(), main_attr());
}

TEST_F(SortFiles, SixHundredEntriesSortWithTheirFiles) {
    // Reversed, so the walk starts with f600 and the date sort has to turn the whole list round.
    std::vector<File> walk = numbered_files(600);
    std::reverse(walk.begin(), walk.end());
    set_files(walk);
    sort('D');
    const std::vector<std::string> sorted = paths();
    for (unsigned k = 1; k <= 600; ++k) {
        char name[16];
        snprintf(name, sizeof name, "/work/f%03u.txt", k);
        ASSERT_EQ(sorted[k - 1], name);
    }
    expect_lines_match_their_files(walk);
    // This second sort starts from a list already in name order, and the lines must still match
    // their files.
    sort('N');
    expect_lines_match_their_files(walk);
    EXPECT_EQ(paths()[0], "/work/f001.txt");
}

}  // namespace
