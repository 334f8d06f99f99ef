// The two pop-ups of a selection: the full-screen preview of the current pair
// (F2) and the help page (F1).  Each saves the whole screen and puts it back,
// so the selection goes on where it was.
#include "colorcfg/colorcfg.h"
#include "platform/console.h"
#include "toolkit/toolkit.h"

namespace colorcfg {

toolkit::FBT SV1;
toolkit::FBT SV2;

namespace {

const char SAMPLE_SENTENCE[] =
    "Here is a sample of what this color selection will look like on a full screen.";

const char* const HELP_LINES[17] = {
    "",
    "               Color Selection for VORNAX v1.1:",
    "",
    " Use the Up / Down arrow keys to select the background color.",
    "",
    " Use the Left / Right arrow keys to select the foreground color",
    "",
    " For the Help Line, User Supported, and Dollar Amount messages",
    " the background color is the same as the Main Screen background.",
    "",
    " The window on the right shows a sample of the selected colors.",
    "",
    " Hitting F2 from the main screen will give you a full page",
    " preview of how the current color combination will look.",
    "",
    ">>> NOTE: This program only works on Vornax version 1.1 <<<",
    "                     Hit any key to continue"};

constexpr int NOTE_LINE = 16;      // red on a colour display
constexpr int CONTINUE_LINE = 17;  // black on a colour display

}  // namespace

void DO_ZOOM(int foreground, int background) {
    toolkit::SAVE_SCREEN(SV1);
    con::textcolor(foreground);
    con::textbackground(background);
    con::clrscr();
    for (int row = 1; row <= 24; ++row) con::writeln(SAMPLE_SENTENCE);
    // In the toolkit's reverse colours: readable whatever the pair.
    toolkit::DIALOG("                 Hit ENTER to continue...");
    con::readln();  // what is typed before Enter is dropped
    con::textcolor(15);
    con::textbackground(0);
    toolkit::RESTORE_SCREEN(SV1);
}

void DOHELP() {
    toolkit::SAVE_SCREEN(SV2);
    toolkit::BOXS(7, 4, 74, 23);
    con::window(8, 5, 73, 22);
    if (!MONO) {
        con::textcolor(15);
        con::textbackground(1);
    }
    con::clrscr();
    for (int line = 1; line <= 17; ++line) {
        if (!MONO && line == NOTE_LINE) con::textcolor(4);
        if (!MONO && line == CONTINUE_LINE) con::textcolor(0);
        con::writeln(HELP_LINES[line - 1]);
    }
    // Any key; an arrow or a function key is taken whole, so its second half
    // does not reach the selection.
    if (con::readkey() == 0 && con::keypressed()) con::readkey();
    if (!MONO) {
        con::textcolor(toolkit::LIGHTFORE);
        con::textbackground(toolkit::BACKGROUND);
    }
    con::window(1, 1, 80, 25);
    toolkit::RESTORE_SCREEN(SV2);
}

}  // namespace colorcfg
