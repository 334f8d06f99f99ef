// Finding a program along a list of directories, as a POSIX shell finds a
// command: each directory of the ":"-list in turn, left to right, the first
// hit winning.  Only the existence of a file's directory entry is tested;
// nothing is opened or run.
#include "util/path_search.h"

#include "platform/pc.h"
#include "platform/runtime.h"
#include "util/env.h"

namespace util {

bool FILE_EXISTS(const HostPath& name) {
    char text[HOST_PATH_MAX + 1];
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

HostPath JOIN_PATH(const HostPath& dir, const HostPath& name) {
    HostPath joined;
    joined.assign(dir);
    if (joined.at(joined.length()) != '/') joined.append('/');
    joined.append(name);
    return joined;
}

bool SEARCH_DIRS(const HostPath& name, const HostPath& dirs, HostPath& found) {
    // A name given with a directory is searched by its last component.
    unsigned last = 0;
    for (unsigned i = 1; i <= name.length(); ++i) {
        if (name.at(i) == '/') last = i;
    }
    HostPath base;
    base.assign(name.data() + last, name.length() - last);

    // Element by element: the text up to the next ":", or the rest.  An
    // empty element stands for the root; a ":" at the very end adds none.
    // Blanks are part of an element.
    unsigned pos = 0;  // characters of dirs already taken
    while (pos < dirs.length()) {
        unsigned end = pos;
        while (end < dirs.length() && dirs.data()[end] != ':') ++end;
        HostPath dir;
        dir.assign(dirs.data() + pos, end - pos);
        pos = end < dirs.length() ? end + 1 : end;
        found = JOIN_PATH(dir, base);
        if (FILE_EXISTS(found)) return true;
    }
    found.clear();
    return false;
}

bool FIND_ON_PATH(const char* name, const char* varname, HostPath& found) {
    HostPath n;
    n.assign(name);
    HostPath dirs;
    dirs.assign(GET_ENV(varname));
    return SEARCH_DIRS(n, dirs, found);
}

}  // namespace util
