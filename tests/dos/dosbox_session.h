// One DOSBox session for the DOS tests: a scratch folder as drive C, the
// shipped executables and the test tools copied onto it, a key script, the
// commands to run, the date DOS sees (libfaketime); afterwards the screens that
// KEYFEED.COM recorded at every key wait and program end, and the files.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

namespace dostest {

// One screen record of KEYFEED.COM.
struct Screen {
    uint8_t cells[4000];
    uint8_t cursor_col, cursor_row, cursor_last, cursor_first;
    uint8_t mode, page, rows_less_one, spare;  // the BIOS's video mode, active page, rows - 1
    char kind;        // 'K' a key wait, 'X' a program end, 'A' ended as DOS ends it on Abort
    uint8_t status;   // the exit status of an end

    // Row r (1-25), characters from col (1-80) on, n of them (code page 437).
    std::string text(int row, int col = 1, int n = 80) const;
    uint8_t ch(int col, int row) const { return cells[((row - 1) * 80 + col - 1) * 2]; }
    uint8_t attr(int col, int row) const { return cells[((row - 1) * 80 + col - 1) * 2 + 1]; }
    // The attributes of n cells of a row from col on, when they are all one; -1 otherwise.
    int attr_run(int col, int row, int n) const;
    bool operator==(const Screen& other) const;
};

// Why DOSBox cannot run here, or empty when it can (checked once).
const std::string& dosbox_unavailable();
// Why a session cannot have a small filesystem of its own (Session::small_folder).
const std::string& small_folder_unavailable();

// The folder of the DOS build (VORNAX.EXE, TINTEX.EXE, tests/ with the tools).
std::filesystem::path dos_build();

// BIOS keys: scan code high, character low.
namespace key {
constexpr uint16_t ENTER = 0x1C0D, ESC = 0x011B, UP = 0x4800, DOWN = 0x5000;
constexpr uint16_t LEFT = 0x4B00, RIGHT = 0x4D00;
constexpr uint16_t F1 = 0x3B00, F2 = 0x3C00, F3 = 0x3D00, F4 = 0x3E00;
constexpr uint16_t PGDN = 0x5100, PGUP = 0x4900, HOME = 0x4700, END = 0x4F00;
constexpr uint16_t BIOS_BREAK = 0xFFFE;  // Ctrl-Break as the BIOS makes it (keyfeed.S)
}  // namespace key

// A file of a FAT floppy image's root directory.
struct FatFile {
    std::string name;  // "VORNAX  EXE": the 8 + 3 characters as the directory holds them
    std::string content;
    uint8_t attr = 0x20;
};

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Drive C's folder on the host.
    const std::filesystem::path& drive() const { return drive_; }
    // A file on drive C (parents made) with content and a modification time.
    void put_file(const std::string& dos_path, const std::string& content, const char* when);
    // Copies a file of the DOS build onto drive C under dos_path, dated long
    // before any test's today.
    void put_build_file(const std::string& build_name, const std::string& dos_path,
                        const char* when = "1985-01-01 00:00");
    // A 1.44 MB FAT12 floppy image beside drive C's folder, holding files in
    // its root; returns its host path, for DOSBox's IMGMOUNT.  DOSBox's own
    // FAT driver then runs the disk, attributes included.
    std::string put_fat_image(const std::string& name, const std::vector<FatFile>& files);

    std::vector<uint16_t> keys;
    std::string keyfeed_fault;           // KEYFEED's command tail: "B 3", "C 3", "E 3" (keyfeed.S)
    std::vector<std::string> commands;   // run in turn after KEYFEED is installed
    std::string date = "1989-03-05 12:00:00";
    std::string machine = "svga_s3";     // "hercules": a monochrome display
    // A folder of drive C that is a filesystem of small_folder_kb KB during
    // the session (a full disk), or none.
    std::string small_folder;
    unsigned small_folder_kb = 0;

    // Runs the session; false (with the reason in failure) when DOSBox did
    // not run through to its end.
    bool run();
    std::string failure;

    std::vector<Screen> screens;   // as recorded, in order
    std::vector<Screen> waits() const;
    std::vector<int> exits() const;  // exit statuses, in order
    bool keys_overrun() const;       // the programs asked for more keys than given
    // The content of a file on drive C, or "<missing>".
    std::string file(const std::string& dos_path) const;
    bool exists(const std::string& dos_path) const;

private:
    std::filesystem::path root_, drive_;
};

}  // namespace dostest
