// What the tintex tests share: a fresh sim machine in an empty temporary
// directory (the current directory while the test runs), the built vornax or
// a synthetic one in it, key scripts for the five selections, and a way to
// stop the program where it waits for a key and look at its screen.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "color_block_offset.h"
#include "colorcfg/colorcfg.h"
#include "platform/bioskeys.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/sim/sim.h"
#include "toolkit/toolkit.h"

namespace tintex_test {

namespace fs = std::filesystem;
using Bytes = std::string;

inline Bytes read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    if (!in) return Bytes();
    Bytes bytes(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

inline void write_bytes(const fs::path& p, const Bytes& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The vornax built beside this tintex.
inline fs::path built_vornax() {
    const char* build = getenv("VORNAX_BUILD");
    if (build != nullptr && *build != '\0') return fs::path(build) / "finder" / "vornax";
    return fs::path(colorcfg::VORNAX_BUILT_PATH);
}

// The colour block as built, with other digits.
inline Bytes block_with(const std::string& digits) {
    return Bytes("\x18" "MARKA") + digits + "MARKB";
}

// A file shaped like the built vornax: its length, the block at its offset,
// every other byte a pattern (which holds no block).
inline Bytes synthetic_vornax(const std::string& digits = colorcfg::VORNAX_BUILT_DIGITS) {
    Bytes image(colorcfg::VORNAX_FILE_LENGTH, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 3);
    image.replace(colorcfg::VORNAX_BLOCK_OFFSET, 25, block_with(digits));
    return image;
}

// The five start-ups of the program's main sequence, for tests that run one
// routine alone.
inline void start_ups() {
    rt::start();
    display_kit::SUP_START();
    display_kit::SCN_START();
    con::start();
    toolkit::START();
}

// Keys that move the frame from the top left cell to foreground f and
// background b, then Enter.  On a pinned axis the keys do nothing.
inline void choose(int f, int b) {
    for (int i = 0; i < f; ++i) sim::push_key(bios_key::RIGHT);
    for (int i = 0; i < b; ++i) sim::push_key(bios_key::DOWN);
    sim::push_key(bios_key::ENTER);
}

struct Choices {
    int main_fg, main_bg, help_fg, help_bg, helpline_bg, supported_fg, amount_fg;
};

// The key script of the five selections.
inline void choose_all(const Choices& c) {
    choose(c.main_fg, c.main_bg);
    choose(c.help_fg, c.help_bg);
    choose(0, c.helpline_bg);
    choose(c.supported_fg, 0);
    choose(c.amount_fg, 0);
}

// The program ended with the small cursor (scan lines 6-7 of the colour
// display's cell), visible again.
inline void expect_small_cursor() {
    EXPECT_FALSE(sim::cursor_hidden());
    EXPECT_EQ(sim::cursor().first_line, 6);
    EXPECT_EQ(sim::cursor().last_line, 7);
}

// A grid cell's attribute: foreground f on background b.
inline uint8_t attr_of(int f, int b) { return static_cast<uint8_t>(b << 4 | f); }

class TintexTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        home_ = fs::current_path();
        char tmpl[] = "/tmp/tintex-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::current_path(dir_);
    }

    void TearDown() override {
        fs::current_path(home_);
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }

    fs::path vornax() const { return dir_ / "vornax"; }

    // A copy of the built vornax as "vornax" in the test's directory.
    void copy_built_vornax() {
        fs::copy_file(built_vornax(), vornax(), fs::copy_options::overwrite_existing);
    }

    // The whole program; its exit status.
    int run_tintex() {
        return sim::run([] { colorcfg::MAIN(); });
    }

    // Runs body until it waits for a key that the script does not hold, and
    // stops it there, with its screen as it stands.  False when it ended first.
    bool run_to_key_wait(const std::function<void()>& body) {
        bool waited = false;
        status_ = sim::run([&] {
            try {
                body();
            } catch (const sim::OutOfKeys&) {
                waited = true;
            }
        });
        return waited;
    }
    bool tintex_to_key_wait() {
        return run_to_key_wait([] { colorcfg::MAIN(); });
    }

    std::vector<std::string> files_here() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path home_;
    fs::path dir_;
    int status_ = 0;
};

}  // namespace tintex_test
