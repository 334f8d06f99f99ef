// Shared pieces of the finder's tests: a machine started as vornax starts it,
// a real temporary directory tree with chosen modification times, and an
// expected screen to compare cell by cell.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "finder/finder.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/sim/sim.h"

namespace walk_test {

// A local date and time, as the directory service unpacks it.
struct Stamp {
    int year, month, day, hour = 12, minute = 0;
};

inline void set_mtime(const std::string& path, const Stamp& s) {
    struct tm t = {};
    t.tm_year = s.year - 1900;
    t.tm_mon = s.month - 1;
    t.tm_mday = s.day;
    t.tm_hour = s.hour;
    t.tm_min = s.minute;
    t.tm_isdst = -1;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = mktime(&t);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW)) << path;
}

// A directory under /tmp with a short name (13 characters), removed at the end.
class TempTree {
public:
    TempTree() {
        char name[] = "/tmp/vwXXXXXX";
        if (mkdtemp(name) != nullptr) root_ = name;
    }
    ~TempTree() {
        if (!root_.empty()) {
            std::string cmd = "rm -rf '" + root_ + "'";
            if (system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << root_;
        }
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }

    void dir(const std::string& rel, const Stamp& s = {1989, 3, 5}) {
        ASSERT_EQ(0, mkdir(path(rel).c_str(), 0755)) << rel;
        set_mtime(path(rel), s);
    }
    void file(const std::string& rel, const Stamp& s) {
        int fd = open(path(rel).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << rel;
        close(fd);
        set_mtime(path(rel), s);
    }
    // Sets a directory's time after its entries are in place.
    void touch(const std::string& rel, const Stamp& s) { set_mtime(path(rel), s); }

private:
    std::string root_;
};

// The finder's tests run vornax's own start-ups on a fresh machine and give
// back the screen images START_UP takes, so that runs do not leak.
class FinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        char* cwd = getcwd(nullptr, 0);
        saved_cwd_ = cwd != nullptr ? cwd : "/";
        free(cwd);
        finder::COLOR_SOURCE = finder::COLOR_BLOCK;
    }
    void TearDown() override {
        pc::walk_close();  // the walk START_UP opened, where the test did not walk
        release_screens();
        finder::COLOR_SOURCE = finder::COLOR_BLOCK;
        if (chdir(saved_cwd_.c_str()) != 0) ADD_FAILURE() << "could not go back to " << saved_cwd_;
    }

    static void release_screens() {
        for (toolkit::FBT** buf : {&finder::SCREEN_BUF_1, &finder::SCREEN_BUF_2, &finder::SCREEN_BUF_3,
                                   &finder::SCREEN_BUF_4}) {
            if (*buf != nullptr) pc::store_release((*buf)->block);
            rt::free_mem(*buf);
            *buf = nullptr;
        }
    }

    static void go_to(const std::string& dir) { ASSERT_EQ(0, chdir(dir.c_str())) << dir; }

    // START_UP and the walk, as the main sequence runs them; the body
    // returns with the notice and the walk's progress on the screen.
    static int start_and_walk() {
        return sim::run([] {
            finder::START_MODULES();
            finder::START_UP();
            finder::WALK();
        });
    }
    // The first count entries of the list as texts.
    static std::vector<std::string> entries() {
        std::vector<std::string> out;
        for (unsigned i = 1; i < finder::FILE_COUNT; ++i)
            out.emplace_back(finder::FILE_LIST[i].data(), finder::FILE_LIST[i].length());
        return out;
    }

    static std::string pad(const std::string& s, size_t n) {
        std::string r = s.substr(0, n);
        r.resize(n, ' ');
        return r;
    }
    // An entry as the walk writes it: directory field, name field, date, time.
    static std::string entry(const std::string& dir_field, const std::string& name, const std::string& date,
                             const std::string& time) {
        return pad(dir_field, 25) + pad(name, 13) + " " + date + " " + time + "     ";
    }

private:
    std::string saved_cwd_;
};

// The attribute byte the console gives text colour t on background b.
inline uint8_t attr_of(int t, int b) {
    return static_cast<uint8_t>((t & 0x0F) | ((t & ~0x0F) != 0 ? 0x80 : 0) | ((b & 7) << 4));
}

// A whole expected screen, compared with the machine's cell by cell.
class Screen {
public:
    explicit Screen(uint8_t attr) {
        for (auto& row : ch_) row.assign(80, ' ');
        for (auto& row : at_) row.assign(80, attr);
    }
    void put(int col, int row, const std::string& text, uint8_t attr) {
        for (size_t i = 0; i < text.size(); ++i) {
            ch_[row - 1][col - 1 + i] = text[i];
            at_[row - 1][col - 1 + i] = attr;
        }
    }
    void fill(int x1, int y1, int x2, int y2, char c, uint8_t attr) {
        for (int r = y1; r <= y2; ++r)
            for (int k = x1; k <= x2; ++k) put(k, r, std::string(1, c), attr);
    }
    // Every differing cell, at most a few, as "col,row: got ... want ...".
    ::testing::AssertionResult matches() const {
        std::string diffs;
        int count = 0;
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) {
                uint8_t gc = sim::ch(c, r), ga = sim::attr(c, r);
                uint8_t wc = static_cast<uint8_t>(ch_[r - 1][c - 1]), wa = at_[r - 1][c - 1];
                if (gc == wc && ga == wa) continue;
                if (++count <= 8) {
                    char line[96];
                    snprintf(line, sizeof line, "\n  %d,%d: got %02X/%02X want %02X/%02X", c, r, gc, ga, wc, wa);
                    diffs += line;
                }
            }
        if (count == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << count << " cells differ" << diffs;
    }

private:
    std::string ch_[25];
    std::vector<uint8_t> at_[25];
};

}  // namespace walk_test
