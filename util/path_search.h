// Finding a program along a list of directories (PATH).
#pragma once

#include "platform/pstring.h"

namespace util {

// True when a file (any entry but a directory) of that name exists.
bool FILE_EXISTS(const HostPath& name);
HostPath JOIN_PATH(const HostPath& dir, const HostPath& name);
// Tries each directory of the ":"-separated list dirs, left to right; the
// first hit wins and its full name is left in found (empty when none).
bool SEARCH_DIRS(const HostPath& name, const HostPath& dirs, HostPath& found);
// SEARCH_DIRS over the value of the environment variable varname.
bool FIND_ON_PATH(const char* name, const char* varname, HostPath& found);

}  // namespace util
