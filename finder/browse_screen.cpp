// The browse screen: the framed list window with its heading, sort-key line,
// count line and message line, and the command loop around the list browser
// (sort, dump, help, viewer) until Esc.
#include "finder/browser/browse_list.h"
#include "finder/finder.h"
#include "platform/console.h"

namespace finder {

int16_t BROWSE_ROW;
int16_t BROWSE_KEY;
int16_t BROWSE_ITEM;
int16_t WIN_ROWS;

const char BROWSE_MESSAGE[] =
    " ESC=Exit                Use: \x18 \x19 PgUp PgDn Home End \x11\xD9    F2=Save   F1=Help";
static_assert(sizeof(BROWSE_MESSAGE) - 1 == 76, "the message line text is 76 characters");

namespace {

constexpr int16_t LIST_TOP_ROW = 6;
constexpr int16_t LIST_LEFT_COL = 12;
constexpr int16_t LIST_WIDTH = ENTRY_WIDTH;
constexpr int16_t MAX_WIN_ROWS = 17;
// The video offset of the attribute byte of the window's first cell (row 6,
// column 12): the browser reports the bar's place relative to it.
constexpr int16_t LIST_ORIGIN = (LIST_TOP_ROW - 1) * 160 + 2 * LIST_LEFT_COL - 1;
static_assert(LIST_ORIGIN == 823, "row 6, column 12");

const char HEADING[] = " Directory               Filename       Date     Time       ";
const char DASHES[] = " -----------------------------------------------------------";
const char SORT_KEYS[] = "F3=Sort by Path & Name         F4=Sort by Date & Time";
static_assert(sizeof(HEADING) - 1 == 60 && sizeof(DASHES) - 1 == 60, "heading lines are 60 wide");

// Clears columns 11 to 71 of the list rows to the current colours.
void clear_list_area() {
    con::window(11, LIST_TOP_ROW, 71, LIST_TOP_ROW - 1 + WIN_ROWS);
    con::clrscr();
    con::window(1, 1, 80, 25);
}

void write_count_line() {
    if (EXACT) {
        con::write("  ");
        con::write_int(FILE_COUNT);
        con::write(" items created exactly ");
        con::write_int(DAYS);
        con::write(" days ago (");
        con::write(CUTOFF_TEXT);
        con::write(")");
    } else {
        con::write("       ");
        con::write_int(FILE_COUNT);
        con::write(" items created after ");
        con::write(CUTOFF_TEXT);
    }
    con::writeln();
}

void draw() {
    toolkit::DIALOG(BROWSE_MESSAGE);
    WIN_ROWS = MAX_WIN_ROWS;
    toolkit::SAVE_SCREEN(*SCREEN_BUF_3);
    if (!MONO_SCREEN) {
        // The browser takes the list's colours from this cell.
        con::gotoxy(1, 1);
        con::write("*");
    }
    if (FILE_COUNT < MAX_WIN_ROWS) WIN_ROWS = static_cast<int16_t>(FILE_COUNT);
    con::gotoxy(11, 4);
    con::write(HEADING);
    con::gotoxy(11, 5);
    con::write(DASHES);
    toolkit::BOXD(10, 3, 72, LIST_TOP_ROW + WIN_ROWS);
    toolkit::REVERSE_AT(15, LIST_TOP_ROW + WIN_ROWS, SORT_KEYS);
    BROWSE_ITEM = 1;
    clear_list_area();
    con::gotoxy(18, 24);
    if (!NO_ITEMS) write_count_line();
    toolkit::SAVE_SCREEN(*SCREEN_BUF_2);
    BROWSE_ROW = 0;
}

void carry_out_command() {
    switch (BROWSE_KEY) {
    case browser::KEY_F3:
        SORT_FILES('N');
        break;
    case browser::KEY_F4:
        SORT_FILES('D');
        break;
    case browser::KEY_F2:
        DUMP_LIST();
        break;
    case browser::KEY_F1:
        toolkit::SAVE_SCREEN(*SCREEN_BUF_4);
        SHOW_HELP();
        toolkit::RESTORE_SCREEN(*SCREEN_BUF_4);
        break;
    case browser::KEY_ENTER:
        RUN_VIEWER(BROWSE_ITEM);
        break;
    default:
        break;
    }
}

}  // namespace

void BROWSE_SCREEN() {
    draw();
    const int16_t count = static_cast<int16_t>(FILE_COUNT);
    do {
        BROWSE_KEY = 0;
        con::gotoxy(1, 1);
        browser::BROWSE_LIST(BROWSE_ROW, BROWSE_KEY, BROWSE_ITEM, LIST_TOP_ROW, LIST_LEFT_COL,
                             count, LIST_WIDTH, WIN_ROWS, &FILE_LIST[1]);
        BROWSE_ROW = static_cast<int16_t>((BROWSE_ROW - LIST_ORIGIN) / 160);
        carry_out_command();
        if (BROWSE_KEY == browser::KEY_F3 || BROWSE_KEY == browser::KEY_F4) {
            // The sorted list shows from its first entry, the bar on row 1.
            BROWSE_ROW = 0;
            BROWSE_ITEM = 1;
            clear_list_area();
        } else {
            // The next turn shows the same view with the bar on the same entry.
            BROWSE_ITEM = static_cast<int16_t>(BROWSE_ITEM - BROWSE_ROW);
        }
    } while (BROWSE_KEY != 0);

    // A key typed ahead of Esc does not reach the shell.
    if (con::keypressed()) con::readkey();
    toolkit::RESTORE_SCREEN(*SCREEN_BUF_3);
}

}  // namespace finder
