// The finder's spine: module start-ups, START_UP, the walk, the completion of
// the list, the browse screen, SHUT_DOWN.
#include "finder/finder.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "util/env.h"

namespace finder {

namespace {

// An image from the heap, with its storage taken at once.
toolkit::FBT* take_screen_image() {
    toolkit::FBT* image = static_cast<toolkit::FBT*>(rt::get_mem(sizeof(toolkit::FBT)));
    image->block = 0;
    toolkit::TAKE_IMAGE(*image);
    return image;
}

// A directory text without its trailing separator: "" for the root "/",
// "C:" for "C:\".
void drop_trailing_separator(PathText& dir) {
    if (dir.length() > 0 && dir.at(dir.length()) == pc::PATH_SEPARATOR) dir.cut(dir.length() - 1);
}

// Where the walk starts: the current directory, or the drive's root.
const PathText& START_DIR() { return THIS_DIR_ONLY ? CUR_DIR : DRIVE_ROOT; }

}  // namespace

void START_MODULES() {
    rt::start();
    con::start();
    display_kit::SUP_START();
    display_kit::SCN_START();
    util::ENV_INIT();
    toolkit::START();  // last: its default colours are what START_UP overrides
}

void START_UP() {
    THIS_DIR_ONLY = true;
    display_kit::READ_CURSOR(SAVED_CURSOR.col, SAVED_CURSOR.row, SAVED_CURSOR.first_line,
                             SAVED_CURSOR.last_line);

    SCREEN_BUF_1 = take_screen_image();
    SCREEN_BUF_2 = take_screen_image();
    SCREEN_BUF_3 = take_screen_image();
    SCREEN_BUF_4 = take_screen_image();
    toolkit::SAVE_SCREEN(*SCREEN_BUF_1);

    READ_COMMAND_LINE();
    if (THIS_DIR_ONLY) {
        int err = pc::get_current_dir(CUR_DIR);
        if (err != pc::DOS_OK) rt::run_error(err);
        drop_trailing_separator(CUR_DIR);
    }

    uint16_t year;
    uint8_t month, day, weekday;
    pc::get_date(year, month, day, weekday);
    TODAY_YEAR = year;
    TODAY_MONTH = month;
    TODAY_DAY = day;
    COMPUTE_CUTOFF();

    int err = pc::get_drive_root(DRIVE_ROOT);
    if (err != pc::DOS_OK) rt::run_error(err);

    toolkit::CURSOR_OFF();
    MONO_SCREEN = pc::bios_crtc_port() != 0x3D4;
    if (!MONO_SCREEN) {
        GET_COLORS();
        toolkit::LIGHTFORE = MAIN_FG;
        toolkit::BACKGROUND = MAIN_BG;
        toolkit::FOREGROUND = HELPLINE_BG;
        con::textcolor(toolkit::LIGHTFORE);
        con::textbackground(toolkit::BACKGROUND);
    }

    FILE_COUNT = 1;
    OVERFLOWED = false;
    CLEAR_ENTRY_PATHS();
    OPEN_WALK(START_DIR(), 63);
    con::clrscr();
    con::gotoxy(1, 1);
    DRAW_NOTICE();
}

void WALK() {
    SCAN_DIR(START_DIR(), 63);
}

void FINISH_LIST() {
    // The window is still the notice's text area: the message goes on behind
    // the last progress mark.
    if (OVERFLOWED) toolkit::ALERT("Too many files - some will be dropped...!");

    con::window(1, 1, 80, 25);
    con::clrscr();

    FILE_COUNT = static_cast<uint16_t>(FILE_COUNT - 1);
    NO_ITEMS = FILE_COUNT == 0;
    if (NO_ITEMS) {
        FILE_COUNT = 1;
        FILE_LIST[1].assign(PLACEHOLDER_ENTRY);
        FILE_INFO[1].path.clear();
        SET_ENTRY_TIME(1, pc::DateTime{});
    }

    MaxString by;
    by.assign("by ");
    by.append(AUTHOR_NAME);
    toolkit::TITLE(PROGRAM_TITLE, 1);
    toolkit::TITLE(by, 2);
    toolkit::SHOW_DATE(64, 1);
    toolkit::SHOW_TIME(64, 2);
}

void SHUT_DOWN() {
    toolkit::RESTORE_SCREEN(*SCREEN_BUF_1);
    display_kit::SET_CURSOR_LINES(SAVED_CURSOR.first_line, SAVED_CURSOR.last_line);
    display_kit::SET_CURSOR_TYPE(display_kit::CON);
    // The prompt's line end follows the program's end.
    uint8_t row = SAVED_CURSOR.row;
    if (row > 1) --row;
    con::window(1, 1, 80, 25);
    con::gotoxy(SAVED_CURSOR.col, row);
}

void MAIN() {
    START_MODULES();
    START_UP();
    WALK();
    FINISH_LIST();
    BROWSE_SCREEN();
    SHUT_DOWN();
    rt::halt(0);
}

}  // namespace finder
