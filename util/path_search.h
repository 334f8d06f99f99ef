// Finding a program along a list of directories (PATH).
#pragma once

#include "platform/pstring.h"
#include "util/env.h"

namespace util {

// True when a file (any entry but a directory) of that name exists.
bool FILE_EXISTS(const PathText& name);
PathText JOIN_PATH(const PathText& dir, const PathText& name);
// Tries each directory of the list dirs (separated by the machine's list
// separator, ":" or ";"), left to right; the first hit wins and its full name
// is left in found (empty when none).
bool SEARCH_DIRS(const PathText& name, const EnvText& dirs, PathText& found);
// SEARCH_DIRS over the value of the environment variable varname; where the
// machine's shell looks in the current directory first (DOS), name there first.
bool FIND_ON_PATH(const char* name, const char* varname, PathText& found);

}  // namespace util
