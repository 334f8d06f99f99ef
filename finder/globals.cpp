// The finder's global state: every variable lives for the whole run.
#include "finder/finder.h"

namespace finder {

Entry FILE_LIST[LIST_SLOTS + 1];
// Static zeroing leaves every ref at 0, no path, so the pool's compaction skips slots not yet
// filled.
EntryInfo FILE_INFO[LIST_SLOTS + 1];
// FINISH_LIST takes one off after the walk: 1 becomes 0, an empty list.
uint16_t FILE_COUNT = 1;
bool NO_ITEMS = false;
bool OVERFLOWED = false;

const char PLACEHOLDER_ENTRY[] =
    "               >>>>> NO NEW ITEMS <<<<<                   ";
static_assert(sizeof(PLACEHOLDER_ENTRY) - 1 == ENTRY_WIDTH, "the placeholder is a full entry");

int16_t DAYS = 1;
bool EXACT = false;
bool THIS_DIR_ONLY = true;
PathText CUR_DIR;
PathText DRIVE_ROOT;
uint16_t TODAY_YEAR, TODAY_MONTH, TODAY_DAY;
MaxString CUTOFF_TEXT;

bool MONO_SCREEN = true;
toolkit::FBT* SCREEN_BUF_1;
toolkit::FBT* SCREEN_BUF_2;
toolkit::FBT* SCREEN_BUF_3;
toolkit::FBT* SCREEN_BUF_4;
SavedCursor SAVED_CURSOR;

// GET_COLORS fills these only when START_UP finds MONO_SCREEN false; otherwise they stay 0.
uint8_t MAIN_FG, HELPLINE_BG, MAIN_BG, HELP_FG, HELP_BG, SUPPORTED_FG, AMOUNT_FG;

}  // namespace finder
