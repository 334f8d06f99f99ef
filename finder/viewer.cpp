// Enter on the browse screen: the file under the bar is handed to the outside
// viewer, show.com, found along PATH.  The finder waits for it, then puts the
// browse screen back; when the viewer cannot be found or run, a plain
// full-screen message says so and waits for Enter.
#include "finder/finder.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "toolkit/toolkit.h"
#include "util/path_search.h"

namespace finder {

// The full name under which show.com was found (empty when it was not).
PathText VIEWER_PATH;

namespace {

// Writes a host path as the screen shows names: through code page 437.
void WRITE_NAME(const char* name, unsigned len) {
    static char shown[pc::PATH_MAX_CHARS];
    con::write(shown, pc::to_display(name, len, shown, sizeof shown));
}

void WAIT_FOR_ENTER() {
    con::writeln("Hit enter to continue.");
    con::readln();  // what is typed before Enter is echoed and dropped
}

}  // namespace

void RUN_VIEWER(int16_t item) {
    // The placeholder stands for no file: there is nothing to open.
    if (NO_ITEMS) return;
    if (item < 1 || item > static_cast<int16_t>(LIST_SLOTS)) rt::run_error(rt::ERR_RANGE_CHECK);

    // The file's full real path, kept with its entry when the walk found it.
    char file_text[pc::PATH_MAX_CHARS + 1];
    char viewer_text[pc::PATH_MAX_CHARS + 1];
    FILE_INFO[item].path.c_str(file_text, sizeof file_text);

    if (util::FIND_ON_PATH("show.com", "PATH=", VIEWER_PATH)) {
        rt::dos_error = pc::run_program(VIEWER_PATH.c_str(viewer_text, sizeof viewer_text),
                                        file_text);
        if (rt::dos_error != 0) {
            con::clrscr();
            con::writeln("Unsuccessfully tried to execute \"show.com\"");
            con::write("in ");
            WRITE_NAME(VIEWER_PATH.data(), VIEWER_PATH.length());
            con::write(" for ");
            WRITE_NAME(file_text, static_cast<unsigned>(strlen(file_text)));
            con::writeln();
            con::write("Dos error = ");
            con::write_int(rt::dos_error);
            con::writeln();
            con::writeln();
            con::writeln();
            WAIT_FOR_ENTER();
        }
    } else {
        con::clrscr();
        con::writeln("Could not locate show.com along path");
        con::writeln();
        con::writeln();
        con::writeln();
        WAIT_FOR_ENTER();
    }
    // The browse screen without its list; the next browse turn draws the list
    // with the same view and bar.
    toolkit::RESTORE_SCREEN(*SCREEN_BUF_2);
}

}  // namespace finder
