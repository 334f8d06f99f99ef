// Shared pieces of the browse screen's tests: a machine started as vornax
// starts it, a file list filled directly (no walk), a do-nothing viewer on
// PATH, a working directory of its own, and an expected screen built over a
// snapshot.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "finder/finder.h"
#include "platform/bioskeys.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "platform/sim/sim.h"
#include "toolkit/toolkit.h"

namespace browse_test {

namespace fs = std::filesystem;

inline std::string pad(const std::string& s, size_t n) {
    std::string r = s.substr(0, n);
    r.resize(n, ' ');
    return r;
}

inline std::string two(int n) {
    char b[8];
    snprintf(b, sizeof b, "%02d", n);
    return b;
}

// One file of the list: where it lies, its name and its date.
struct File {
    std::string dir;   // the directory text the walk received ("" for "/")
    std::string name;
    pc::DateTime time;
};

// The entry the walk writes for a file (directory field, name, date with a
// two-digit year, time).
inline std::string entry_for(const File& f) {
    std::string field = f.dir.empty() ? "/ " : f.dir + "  ";
    std::string date = two(f.time.year % 100) + "/" + two(f.time.month) + "/" + two(f.time.day);
    std::string time = two(f.time.hour) + ":" + two(f.time.minute);
    std::string e = pad(field, 25) + pad(f.name, 13) + " " + date + " " + time;
    return pad(e, 58);
}

inline pc::DateTime at(int year, int month, int day, int hour = 12, int minute = 0) {
    return pc::DateTime{year, static_cast<uint8_t>(month), static_cast<uint8_t>(day),
                        static_cast<uint8_t>(hour), static_cast<uint8_t>(minute), 0};
}

// Files "f001.txt" ... in one directory, a minute apart.
inline std::vector<File> numbered_files(int n, const std::string& dir = "/work") {
    std::vector<File> v;
    for (int k = 1; k <= n; ++k) {
        char name[16];
        snprintf(name, sizeof name, "f%03d.txt", k);
        v.push_back({dir, name, at(1989, 3, 1 + k / 1440, (k / 60) % 24, k % 60)});
    }
    return v;
}

inline std::string entry_text(unsigned slot) {
    return std::string(finder::FILE_LIST[slot].data(), finder::FILE_LIST[slot].length());
}

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An expected screen: a snapshot with texts put over it.
class Image {
public:
    Image() : bytes_(sim::snapshot()) {}
    void put(int col, int row, const std::string& text, uint8_t attr) {
        for (size_t i = 0; i < text.size(); ++i) {
            size_t at = (static_cast<size_t>(row - 1) * 80 + static_cast<size_t>(col - 1) + i) * 2;
            bytes_[at] = static_cast<uint8_t>(text[i]);
            bytes_[at + 1] = attr;
        }
    }
    void put_attr(int col, int row, int n, uint8_t attr) {
        for (int i = 0; i < n; ++i) bytes_[(static_cast<size_t>(row - 1) * 80 + static_cast<size_t>(col - 1 + i)) * 2 + 1] = attr;
    }
    void fill(int x1, int y1, int x2, int y2, char c, uint8_t attr) {
        for (int r = y1; r <= y2; ++r) put(x1, r, std::string(static_cast<size_t>(x2 - x1 + 1), c), attr);
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // Every differing cell, the first few as "col,row: got ch/attr want ch/attr".
    ::testing::AssertionResult matches() const { return compare(bytes_, sim::snapshot()); }

    static ::testing::AssertionResult compare(const std::vector<uint8_t>& want, const std::vector<uint8_t>& got) {
        std::string diffs;
        int count = 0;
        for (size_t i = 0; i + 1 < want.size(); i += 2) {
            if (want[i] == got[i] && want[i + 1] == got[i + 1]) continue;
            if (++count <= 8) {
                char line[96];
                snprintf(line, sizeof line, "\n  %zu,%zu: got %02X/%02X want %02X/%02X", i / 2 % 80 + 1, i / 160 + 1,
                         got[i], got[i + 1], want[i], want[i + 1]);
                diffs += line;
            }
        }
        if (count == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << count << " cells differ" << diffs;
    }

private:
    std::vector<uint8_t> bytes_;
};

class BrowseTest : public ::testing::Test {
protected:
    void SetUp() override {
        finder::CLEAR_ENTRY_PATHS();  // as a walk's start does
        char* cwd = getcwd(nullptr, 0);
        saved_cwd_ = cwd != nullptr ? cwd : "/";
        free(cwd);
        char tmpl[] = "/tmp/vbXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        fs::create_directory(root / "bin");
        // A viewer that returns at once, so Enter comes straight back.
        std::ofstream(root / "bin" / "show.com") << "#!/bin/sh\nexit 0\n";
        fs::permissions(root / "bin" / "show.com", fs::perms(0755));
        fs::create_directory(root / "here");
        ASSERT_EQ(0, chdir((root / "here").c_str()));
        start(sim::Display::colour);
    }
    void TearDown() override {
        for (toolkit::FBT** buf : {&finder::SCREEN_BUF_1, &finder::SCREEN_BUF_2, &finder::SCREEN_BUF_3,
                                   &finder::SCREEN_BUF_4})
            *buf = nullptr;
        if (chdir(saved_cwd_.c_str()) != 0) ADD_FAILURE() << "could not go back to " << saved_cwd_;
        std::error_code ec;
        fs::permissions(root / "here", fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }

    // The module start-ups and the part of START_UP that the browse screen
    // depends on: the display test, the colour block applied on a colour
    // display, the screen images; then a cleared screen with a title line.
    void start(sim::Display display) {
        sim::reset();
        sim::set_display(display);
        sim::set_environment({"HOME=/root", "PATH=" + (root / "bin").string()});
        EXPECT_EQ(-1, sim::run([this] {
            finder::START_MODULES();
            finder::MONO_SCREEN = pc::bios_crtc_port() != 0x3D4;
            if (!finder::MONO_SCREEN) {
                finder::COLOR_SOURCE = finder::COLOR_BLOCK;
                finder::GET_COLORS();
                toolkit::LIGHTFORE = finder::MAIN_FG;
                toolkit::BACKGROUND = finder::MAIN_BG;
                toolkit::FOREGROUND = finder::HELPLINE_BG;
                con::textcolor(toolkit::LIGHTFORE);
                con::textbackground(toolkit::BACKGROUND);
            }
            finder::SCREEN_BUF_1 = &images[0];
            finder::SCREEN_BUF_2 = &images[1];
            finder::SCREEN_BUF_3 = &images[2];
            finder::SCREEN_BUF_4 = &images[3];
            con::window(1, 1, 80, 25);
            con::clrscr();
            toolkit::TITLE(finder::PROGRAM_TITLE, 1);
            toolkit::SHOW_DATE(64, 1);
        }));
        finder::DAYS = 7;
        finder::EXACT = false;
        finder::CUTOFF_TEXT.assign("26 Feb 89");
        set_files(numbered_files(30));
    }

    // The list as the walk and the driver leave it.
    static void set_files(const std::vector<File>& files) {
        for (unsigned k = 1; k <= files.size(); ++k) {
            finder::FILE_LIST[k].assign(entry_for(files[k - 1]).c_str());
            std::string path = (files[k - 1].dir.empty() ? "" : files[k - 1].dir) + "/" + files[k - 1].name;
            finder::FILE_INFO[k].path.assign(path.c_str());
            finder::SET_ENTRY_TIME(k, files[k - 1].time);
        }
        finder::FILE_COUNT = static_cast<uint16_t>(files.size());
        finder::NO_ITEMS = false;
    }
    static void set_no_items() {
        finder::FILE_COUNT = 1;
        finder::NO_ITEMS = true;
        finder::FILE_LIST[1].assign(finder::PLACEHOLDER_ENTRY);
        finder::FILE_INFO[1].path.clear();
        finder::SET_ENTRY_TIME(1, pc::DateTime{});
    }

    // The browse screen until Esc ends it.
    static void browse(std::initializer_list<uint16_t> keys) {
        sim::push_keys(keys);
        EXPECT_EQ(-1, sim::run([] { finder::BROWSE_SCREEN(); }));
        EXPECT_EQ(0u, sim::keys_left());
    }
    // The browse screen until the keys are used up: the screen then stands
    // as the browser shows it, waiting for the next key.
    static void browse_until_idle(std::initializer_list<uint16_t> keys) {
        sim::push_keys(keys);
        EXPECT_NONFATAL_FAILURE(sim::run([] { finder::BROWSE_SCREEN(); }), "waited for a key");
    }

    // The main colours and the reverse colours in force.
    static uint8_t main_attr() {
        return static_cast<uint8_t>((toolkit::LIGHTFORE & 0x0F) | ((toolkit::BACKGROUND & 7) << 4));
    }
    static uint8_t reverse_attr() {
        return static_cast<uint8_t>((toolkit::BACKGROUND & 0x0F) | ((toolkit::FOREGROUND & 7) << 4));
    }

    // The entry each list row shows: its slot, 0 when it shows none.
    static std::vector<unsigned> shown(int rows) {
        std::vector<unsigned> out;
        for (int r = 0; r < rows; ++r) {
            std::string t = sim::text(12, 6 + r, 58);
            unsigned slot = 0;
            for (unsigned k = 1; k <= finder::FILE_COUNT && slot == 0; ++k)
                if (t == entry_text(k)) slot = k;
            out.push_back(slot);
        }
        return out;
    }
    // The list row the bar is on (-1 when no single row has the bar's colour).
    static int bar_row(int rows, uint8_t bar_attr) {
        int found = -1;
        for (int r = 0; r < rows; ++r) {
            bool all = true;
            for (int c = 12; c < 70; ++c) all = all && sim::attr(c, 6 + r) == bar_attr;
            if (all) {
                if (found >= 0) return -1;
                found = r;
            }
        }
        return found;
    }
    static std::vector<unsigned> range(unsigned first, unsigned last) {
        std::vector<unsigned> v;
        for (unsigned k = first; k <= last; ++k) v.push_back(k);
        return v;
    }

    fs::path root;
    toolkit::FBT images[4];

private:
    std::string saved_cwd_;
};

}  // namespace browse_test
