// The two help pages that F1 shows in a framed box over the browse screen:
// the command-line usage, then the sort and dump keys and the colour
// configurator.  Each page waits for a key.
#include "finder/finder.h"
#include "platform/console.h"

namespace finder {

namespace {

const char EMPTY[] = "";
const char OR_LINE[] = "                            - or -";
const char HIT_ANY_KEY[] = "                     Hit any key to continue";

const char* const PAGE_1[] = {
    EMPTY,
    "                      Usage for VORNAX :",
    EMPTY,
    "at the DOS prompt > type:",
    EMPTY,
    " \"VORNAX nn\", where nn is the number of days old that",
    "          is used to determine which files are selected.",
    OR_LINE,
    " \"VORNAX -nn where specifying a minus sign selects all files",
    "           that are EXACTLY nn days old",
    OR_LINE,
    " \"VORNAX nn a\", where a or A specifies to search for",
    "          ALL DIRECTORIES",
    EMPTY,
    " Note: if you do not specify nn, it defaults to 1.",
    EMPTY,
    HIT_ANY_KEY,
};

const char* const PAGE_2[] = {
    EMPTY,
    "               Help for Vornax (Continued)",
    EMPTY,
    "You may sort the order of displayed files as follows:",
    EMPTY,
    " F3 will sort the window by Path name, then by file name.",
    " F4 will sort the window in Date & Time sequence.",
    OR_LINE,
    " F2 will \"dump\" the list of files to an ASCII text file",
    " named \"VORNAX.DAT\", stored in the current directory.",
    EMPTY,
    " Included along with this release is a program called",
    " \"TINTEX.EXE\", which can be used to change the default",
    " colors for Vornax.",
    EMPTY,
    EMPTY,
    HIT_ANY_KEY,
};

constexpr unsigned PAGE_LINES = 17;
static_assert(sizeof(PAGE_1) / sizeof(PAGE_1[0]) == PAGE_LINES, "17 lines a page");
static_assert(sizeof(PAGE_2) / sizeof(PAGE_2[0]) == PAGE_LINES, "17 lines a page");

void show_page(const char* const* page) {
    con::clrscr();
    for (unsigned i = 0; i < PAGE_LINES; ++i) con::writeln(page[i]);
}

// Any key turns the page.  A key without a character code comes as two codes
// (0, then its scan code) and is taken whole; a key typed ahead stays for the
// next wait.
void wait_for_key() {
    if (con::readkey() == 0) con::readkey();
}

}  // namespace

void SHOW_HELP() {
    toolkit::BOXS(7, 4, 74, 23);
    con::window(8, 5, 73, 22);
    if (!MONO_SCREEN) {
        con::textcolor(HELP_FG);
        con::textbackground(HELP_BG);
    }
    show_page(PAGE_1);
    wait_for_key();
    show_page(PAGE_2);
    wait_for_key();
    if (!MONO_SCREEN) {
        con::textcolor(toolkit::LIGHTFORE);
        con::textbackground(toolkit::BACKGROUND);
    }
    con::window(1, 1, 80, 25);
}

}  // namespace finder
