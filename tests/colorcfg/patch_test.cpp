// The whole run of tintex against a vornax in the current directory: the
// mapping of the five choices to the fourteen digits, the patched file, every
// failure (each leaving the file as it was), and Esc.
#include <sys/stat.h>

#include "tintex_fixture.h"

namespace tintex_test {
namespace {

const Choices AS_BUILT = {11, 1, 14, 4, 3, 0, 14};

bool screen_blank() {
    for (int row = 1; row <= 25; ++row)
        if (sim::row_text(row) != std::string(80, ' ')) return false;
    return true;
}

TEST_F(TintexTest, ChoicesAsBuiltLeaveTheBuiltVornaxByteForByte) {
    copy_built_vornax();
    fs::permissions(vornax(), fs::perms(0755));
    const Bytes before = read_bytes(vornax());
    choose_all(AS_BUILT);
    EXPECT_EQ(run_tintex(), 0);
    EXPECT_TRUE(colorcfg::COLORSTR.equals("11030114040014"));
    EXPECT_EQ(read_bytes(vornax()), before);
    EXPECT_EQ(fs::status(vornax()).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(files_here(), std::vector<std::string>{"vornax"});
    EXPECT_TRUE(screen_blank());
    expect_small_cursor();
    ASSERT_EQ(sim::tones().size(), 5u);  // one beep per selection
    for (const auto& t : sim::tones()) EXPECT_EQ(t.hertz, 55);
    EXPECT_EQ(sim::keys_left(), 0u);
}

struct Mapping {
    const char* name;
    Choices choices;
    const char* digits;
};

class MappingTest : public TintexTest, public ::testing::WithParamInterface<Mapping> {};

// Other choices change exactly the fourteen digits of the block, in any file
// shaped like the built vornax, whatever its permission bits.
TEST_P(MappingTest, OnlyTheFourteenDigitsChange) {
    const Bytes original = synthetic_vornax();
    write_bytes(vornax(), original);
    fs::permissions(vornax(), fs::perms(0640));
    choose_all(GetParam().choices);
    EXPECT_EQ(run_tintex(), 0);
    EXPECT_TRUE(colorcfg::COLORSTR.equals(GetParam().digits));

    Bytes expected = original;
    expected.replace(colorcfg::VORNAX_BLOCK_OFFSET + 6, 14, GetParam().digits);
    const Bytes after = read_bytes(vornax());
    EXPECT_EQ(after.size(), original.size());
    EXPECT_TRUE(after == expected) << "bytes outside the digits changed";
    EXPECT_EQ(after.substr(colorcfg::VORNAX_BLOCK_OFFSET, 25), block_with(GetParam().digits));
    EXPECT_EQ(fs::status(vornax()).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(files_here(), std::vector<std::string>{"vornax"});
}

INSTANTIATE_TEST_SUITE_P(
    Choices, MappingTest,
    ::testing::Values(Mapping{"AsBuilt", AS_BUILT, "11030114040014"},
                      Mapping{"Others", {7, 0, 15, 7, 2, 9, 12}, "07020015070912"},
                      // Selection 3 pins its foreground to 5: only its background counts.
                      Mapping{"MainBackground5", {10, 5, 0, 0, 6, 15, 1}, "10060500001501"}),
    [](const auto& info) { return info.param.name; });

// Failures: a message, status 1, and the file as it was.
struct Failure {
    const char* name;
    std::function<void(const fs::path&)> prepare;  // makes "vornax" (or not)
    std::vector<std::string> rows;                 // rows 1.. of the cleared screen
};

class FailureTest : public TintexTest, public ::testing::WithParamInterface<Failure> {};

Bytes with_marker(const char* marker) {
    Bytes image = synthetic_vornax();
    image.replace(colorcfg::VORNAX_BLOCK_OFFSET + 1, 5, marker);
    return image;
}

const std::vector<std::string> WRONG_VERSION = {"Incorrect version of Vornax", "",
                                                "Cannot change colors..."};

TEST_P(FailureTest, ReportsAndLeavesTheFileUntouched) {
    GetParam().prepare(vornax());
    const bool existed = fs::exists(vornax());
    const Bytes before = existed ? read_bytes(vornax()) : Bytes();
    choose_all(AS_BUILT);
    EXPECT_EQ(run_tintex(), 1);

    for (size_t i = 0; i < GetParam().rows.size(); ++i) {
        std::string expected = GetParam().rows[i];
        expected.resize(80, ' ');
        EXPECT_EQ(sim::row_text(static_cast<int>(i + 1)), expected) << "row " << i + 1;
    }
    for (int row = static_cast<int>(GetParam().rows.size()) + 1; row <= 25; ++row)
        EXPECT_EQ(sim::row_text(row), std::string(80, ' ')) << "row " << row;

    EXPECT_EQ(fs::exists(vornax()), existed);
    if (existed) {
        EXPECT_TRUE(read_bytes(vornax()) == before);
    }
    EXPECT_EQ(files_here().size(), existed ? 1u : 0u) << "a stray file was left";
    expect_small_cursor();
}

INSTANTIATE_TEST_SUITE_P(
    Files, FailureTest,
    ::testing::Values(
        Failure{"NoVornax", [](const fs::path&) {}, {"IoError 2 trying to open vornax"}},
        Failure{"ReadOnly",
                [](const fs::path& p) {
                    write_bytes(p, synthetic_vornax());
                    fs::permissions(p, fs::perms(0444));
                },
                {"IoError 5 trying to open vornax"}},
        Failure{"OneHundredBytes",
                [](const fs::path& p) { write_bytes(p, Bytes(100, 'M')); }, WRONG_VERSION},
        Failure{"EmptyFile", [](const fs::path& p) { write_bytes(p, Bytes()); }, WRONG_VERSION},
        // The block in its place, but not the length of the built vornax.
        Failure{"OneByteShorter",
                [](const fs::path& p) { write_bytes(p, synthetic_vornax().substr(0, colorcfg::VORNAX_FILE_LENGTH - 1)); },
                WRONG_VERSION},
        Failure{"OneByteLonger", [](const fs::path& p) { write_bytes(p, synthetic_vornax() + "M"); }, WRONG_VERSION},
        Failure{"FarLonger", [](const fs::path& p) { write_bytes(p, synthetic_vornax() + Bytes(300000, 'Z')); },
                WRONG_VERSION},
        Failure{"ClosingMarkerInItsPlace",
                [](const fs::path& p) { write_bytes(p, with_marker("MARKB")); }, WRONG_VERSION},
        Failure{"MarkerInSmallLetters",
                [](const fs::path& p) { write_bytes(p, with_marker("marka")); }, WRONG_VERSION},
        Failure{"EndsAfterTheMarker",
                [](const fs::path& p) {
                    write_bytes(p, synthetic_vornax().substr(0, colorcfg::VORNAX_BLOCK_OFFSET + 10));
                },
                WRONG_VERSION},
        Failure{"BlockOneByteOff",
                [](const fs::path& p) {
                    Bytes image = synthetic_vornax();
                    image.insert(colorcfg::VORNAX_BLOCK_OFFSET, 1, '\0');
                    write_bytes(p, image);
                },
                WRONG_VERSION},
        // Another program, long enough, holding a whole block elsewhere.
        Failure{"AnotherExecutable",
                [](const fs::path& p) {
                    const Bytes program = read_bytes("/bin/true");
                    Bytes image = block_with("11030114040014");
                    while (image.size() < colorcfg::VORNAX_FILE_LENGTH) image += program;
                    write_bytes(p, image);
                },
                WRONG_VERSION}),
    [](const auto& info) { return info.param.name; });

TEST_F(TintexTest, DiskFullDuringTheWriteLeavesTheOriginal) {
    copy_built_vornax();
    const Bytes before = read_bytes(vornax());
    choose_all({7, 0, 15, 7, 2, 9, 12});
    sim::disk_full_after(1000);
    EXPECT_EQ(run_tintex(), 1);
    EXPECT_TRUE(read_bytes(vornax()) == before);
    EXPECT_EQ(files_here(), std::vector<std::string>{"vornax"});

    // The screen is not cleared: the message stands where the cursor was,
    // with the grid still around it.
    int found = 0;
    for (int row = 1; row <= 25; ++row)
        if (sim::row_text(row).find("IoError 101 trying to write vornax") != std::string::npos) ++found;
    EXPECT_EQ(found, 1);
    EXPECT_EQ(sim::text(4, 4, 13), "<------------");
}

// Esc in any selection ends the program at once: status 0, nothing written,
// a cleared screen, no beep for the unfinished selection.
class EscTest : public TintexTest, public ::testing::WithParamInterface<int> {};

TEST_P(EscTest, EscWritesNothing) {
    copy_built_vornax();
    const Bytes before = read_bytes(vornax());
    const auto modified = fs::last_write_time(vornax());
    const int earlier = GetParam();
    for (int i = 0; i < earlier; ++i) sim::push_keys({bios_key::RIGHT, bios_key::ENTER});
    sim::push_keys({bios_key::DOWN, bios_key::ESC});
    EXPECT_EQ(run_tintex(), 0);
    EXPECT_TRUE(read_bytes(vornax()) == before);
    EXPECT_EQ(fs::last_write_time(vornax()), modified);
    EXPECT_EQ(files_here(), std::vector<std::string>{"vornax"});
    EXPECT_TRUE(screen_blank());
    EXPECT_EQ(sim::tones().size(), static_cast<size_t>(earlier));
    expect_small_cursor();
}

INSTANTIATE_TEST_SUITE_P(Selections, EscTest, ::testing::Range(0, 5),
                         [](const auto& info) { return "InSelection" + std::to_string(info.param + 1); });

}  // namespace
}  // namespace tintex_test
