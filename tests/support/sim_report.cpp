// In every test program over the test machine: a wait for a key that the
// script does not hold fails the test that ran the program.
#include <gtest/gtest.h>

#include "platform/sim/sim.h"

namespace {

void fail_test(const char* what) { ADD_FAILURE() << what; }

[[maybe_unused]] const bool installed = [] {
    sim::report_script_short = fail_test;
    return true;
}();

}  // namespace
