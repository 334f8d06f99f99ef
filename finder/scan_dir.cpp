// The directory walk: takes the machine's walk of one directory and, in
// all-directories mode, of every directory below it, depth first (the walk
// is the machine's service, pc.h); shows each directory on row 4 as it is
// entered and leaves a progress mark per directory in the notice; appends a
// file list entry for every selected file.
#include "finder/finder.h"
#include "platform/console.h"

namespace finder {

namespace {

constexpr unsigned SHOWN_DIR_MAX = 79;  // the progress line shows at most this much
constexpr uint8_t PROGRESS_MARK = 0x04;

// The walk opened by OPEN_WALK and not yet taken by SCAN_DIR, and what it
// was opened for.
bool WALK_OPEN;
PathText WALK_OPENED_FOR;
bool WALK_OPENED_DOWN;
uint8_t WALK_OPENED_MASK;

// The directory whose entries the walk delivers now, as the machine names
// it, and its display form (code page 437), cut at SHOWN_DIR_MAX characters:
// made when a directory is entered, and when the walk is back in one only
// once one of its files is listed.
PathText WALK_DIR;
char SHOWN_PATH[SHOWN_DIR_MAX];
unsigned SHOWN_LENGTH;
bool SHOWN_STALE;

void note_shown_path() {
    SHOWN_LENGTH = pc::to_display(WALK_DIR.data(), WALK_DIR.length(), SHOWN_PATH, SHOWN_DIR_MAX);
    SHOWN_STALE = false;
}

// The progress text on the screen now, written from column 31 of row 4:
// "===> ", the shown path and " <===" (PROGRESS_SHOWN: since this walk's
// first directory).  Nothing else writes rows 4 and 5 during the walk, so a
// directory's line changes only the cells where its text differs.
constexpr unsigned PROGRESS_TEXT_MAX = 5 + SHOWN_DIR_MAX + 5;
char PROGRESS_TEXT[PROGRESS_TEXT_MAX];
unsigned PROGRESS_LENGTH;
bool PROGRESS_SHOWN;

bool is_root_text(const char* dir, unsigned len) {
    return len == DRIVE_ROOT.length() && memcmp(dir, DRIVE_ROOT.data(), len) == 0;
}

// Appends the display form of text (code page 437), cut at cap characters.
template <unsigned M, typename L>
void append_shown(BoundedString<M, L>& s, const char* text, unsigned len, unsigned cap) {
    char shown[SHOWN_DIR_MAX];
    if (cap > sizeof shown) cap = sizeof shown;
    s.append(shown, pc::to_display(text, len, shown, cap));
}

// Row 4 from column 22 to 60 cleared, and from column 31 on "===> ", the
// directory and " <===", wrapping past column 80 to the start of row 5;
// then the directory's progress mark.  The line is put on the screen as a
// write in a whole-screen window would put it, without the window changed
// and changed back.  After the walk's first directory only the cells that
// change are written: the text from the first character that differs from
// the line on the screen, and blanks where the old line ran past the new
// one within columns 22-60.
void show_progress() {
    char text[PROGRESS_TEXT_MAX];
    memcpy(text, "===> ", 5);
    memcpy(text + 5, SHOWN_PATH, SHOWN_LENGTH);
    memcpy(text + 5 + SHOWN_LENGTH, " <===", 5);
    const unsigned len = SHOWN_LENGTH + 10;

    unsigned same = 0;
    if (!PROGRESS_SHOWN) {
        const int col = con::wherex();
        const int row = con::wherey();
        con::window(1, 1, 60, 25);
        con::gotoxy(22, 4);
        con::clreol();
        con::window(19, 7, 61, 22);
        con::gotoxy(col, row);
    } else {
        const unsigned both = len < PROGRESS_LENGTH ? len : PROGRESS_LENGTH;
        while (same + 8 <= both && memcmp(text + same, PROGRESS_TEXT + same, 8) == 0) same += 8;
        while (same < both && text[same] == PROGRESS_TEXT[same]) ++same;
    }
    if (same < len) {
        const unsigned at = 31 + same;  // the screen wraps at column 80
        con::write_at(static_cast<int>(at <= 80 ? at : at - 80), at <= 80 ? 4 : 5, text + same, len - same);
    }
    // Columns 31-60 of row 4 hold the first 30 characters of the text.
    const unsigned cleared = PROGRESS_LENGTH < 30 ? PROGRESS_LENGTH : 30;
    if (PROGRESS_SHOWN && len < cleared) {
        char blanks[30];
        memset(blanks, ' ', sizeof blanks);
        con::write_at(static_cast<int>(31 + len), 4, blanks, cleared - len);
    }
    memcpy(PROGRESS_TEXT, text, len);
    PROGRESS_LENGTH = len;
    PROGRESS_SHOWN = true;

    con::write_char(static_cast<char>(PROGRESS_MARK));
    pc::machine_poll();
}

void append_entry(const char* dir, unsigned dir_len, const pc::SearchRec& rec) {
    // Beside the line the entry keeps the file's real path; a file whose path
    // the host cannot name is not listed.
    if (dir_len + 1 + rec.name_len > pc::PATH_MAX_CHARS) return;
    if (FILE_COUNT > LIST_LIMIT) {
        OVERFLOWED = true;
        return;
    }

    if (SHOWN_STALE) note_shown_path();
    Entry line;
    line.clear();
    line.append(SHOWN_PATH, SHOWN_LENGTH < 25 ? SHOWN_LENGTH : 25);  // dir's display form
    // The root's directory field: its text, the separator and a blank.
    if (is_root_text(dir, dir_len)) line.append(pc::PATH_SEPARATOR);
    line.append(' ');
    if (!is_root_text(dir, dir_len)) line.append(' ');
    line.append_fill(' ', 60);
    line.cut(25);
    append_shown(line, rec.name, rec.name_len, 13);
    line.append_fill(' ', 38 - line.length());
    line.append(' ');
    append_two_digits(line, ((rec.time.year % 100) + 100) % 100);
    line.append('/');
    append_two_digits(line, rec.time.month);
    line.append('/');
    append_two_digits(line, rec.time.day);
    line.append(' ');
    append_two_digits(line, rec.time.hour);
    line.append(':');
    append_two_digits(line, rec.time.minute);
    line.append_fill(' ', 60);

    FILE_LIST[FILE_COUNT] = line;
    FILE_INFO[FILE_COUNT].path.assign_joined(dir, dir_len, rec.name, rec.name_len);
    SET_ENTRY_TIME(FILE_COUNT, rec.time);
    ++FILE_COUNT;
}

}  // namespace

void OPEN_WALK(const PathText& dir, uint8_t attr_mask) {
    pc::walk_open(dir, !THIS_DIR_ONLY, attr_mask);
    WALK_OPENED_FOR = dir;
    WALK_OPENED_DOWN = !THIS_DIR_ONLY;
    WALK_OPENED_MASK = attr_mask;
    WALK_OPEN = true;
}

void SCAN_DIR(const PathText& dir, uint8_t attr_mask) {
    const bool same = WALK_OPEN && WALK_OPENED_DOWN == !THIS_DIR_ONLY && WALK_OPENED_MASK == attr_mask &&
                      compare_text(WALK_OPENED_FOR.data(), WALK_OPENED_FOR.length(), dir.data(), dir.length()) == 0;
    if (!same) OPEN_WALK(dir, attr_mask);
    WALK_OPEN = false;
    PROGRESS_SHOWN = false;

    pc::SearchRec rec;
    for (;;) {
        switch (pc::walk_next(rec, WALK_DIR)) {
        case pc::WalkStep::entered:
            note_shown_path();
            show_progress();
            break;
        case pc::WalkStep::left:
            SHOWN_STALE = true;
            break;
        case pc::WalkStep::entry:
            if (!SELECTED(rec.time.year, rec.time.month, rec.time.day)) break;
            if (compare_text(rec.name, rec.name_len, " ", 1) <= 0) break;
            append_entry(WALK_DIR.data(), WALK_DIR.length(), rec);
            break;
        case pc::WalkStep::done:
            return;
        }
    }
}

}  // namespace finder
