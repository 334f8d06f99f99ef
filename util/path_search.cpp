// Finding a program along a list of directories, as the machine's shell finds
// a command: each directory of the list in turn, left to right, the first hit
// winning.  Only the existence of a file's directory entry is tested; nothing
// is opened or run.
#include "util/path_search.h"

#include "platform/pc.h"
#include "platform/runtime.h"
#include "util/env.h"

namespace util {

bool FILE_EXISTS(const PathText& name) {
    char text[pc::PATH_MAX_CHARS + 1];
    name.c_str(text, sizeof text);
    pc::SearchRec rec;
    // Every kind of entry but a directory: a directory is not a file, and one
    // that bears the name does not hide a file of that name further on.
    int err = pc::find_first(text, 63 & ~pc::ATTR_DIRECTORY, rec);
    rt::dos_error = err;
    if (err != 0) return false;
    pc::find_close(rec);
    return true;
}

PathText JOIN_PATH(const PathText& dir, const PathText& name) {
    PathText joined;
    joined.assign(dir);
    if (joined.at(joined.length()) != pc::PATH_SEPARATOR) joined.append(pc::PATH_SEPARATOR);
    joined.append(name);
    return joined;
}

bool SEARCH_DIRS(const PathText& name, const EnvText& dirs, PathText& found) {
    // A name given with a directory is searched by its last component.
    unsigned last = 0;
    for (unsigned i = 1; i <= name.length(); ++i) {
        if (name.at(i) == pc::PATH_SEPARATOR) last = i;
    }
    PathText base;
    base.assign(name.data() + last, name.length() - last);

    // Element by element: the text up to the next separator, or the rest.
    // An empty element stands for the root; a separator at the very end adds
    // none.
    // Blanks are part of an element.
    unsigned pos = 0;  // characters of dirs already taken
    while (pos < dirs.length()) {
        unsigned end = pos;
        while (end < dirs.length() && dirs.data()[end] != pc::PATH_LIST_SEPARATOR) ++end;
        PathText dir;
        dir.assign(dirs.data() + pos, end - pos);
        pos = end < dirs.length() ? end + 1 : end;
        found = JOIN_PATH(dir, base);
        if (FILE_EXISTS(found)) return true;
    }
    found.clear();
    return false;
}

bool FIND_ON_PATH(const char* name, const char* varname, PathText& found) {
    PathText n;
    n.assign(name);
    // Where the machine's shell looks in the current directory first, so does
    // this, and names what it found there by its full name, as it names what
    // it found in a directory of the list.
    if (pc::COMMANDS_IN_CURRENT_DIR) {
        PathText here;
        if (pc::get_current_dir(here) == pc::DOS_OK) {
            found = JOIN_PATH(here, n);
            if (FILE_EXISTS(found)) return true;
        }
    }
    return SEARCH_DIRS(n, GET_ENV(varname), found);
}

}  // namespace util
