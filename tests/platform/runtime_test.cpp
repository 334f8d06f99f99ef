// The run-time's integer conversion, command-line words and error stop, and
// the test machine's report of a program that waits for a key the script
// does not hold.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/pc.h"
#include "platform/runtime.h"
#include "platform/sim/sim.h"

namespace {

// Conversion cases go straight to the run-time, while code that halts, stops with an error or
// waits for a key runs inside sim::run. That call comes back with a number in place of ending the
// test program. The tests that use the machine reset it first, then set their arguments or run
// their code.
TEST(Runtime, IntegerConversion) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"7", true, 7},       {"-7", true, -7},     {"+5", true, 5},     {"-0", true, 0},
        {"$A", true, 10},     {"$a", true, 10},     {"-$1F", true, -31}, {"  12", true, 12},
        {" 3", true, 3},      {"0099", true, 99},   {"9999", true, 9999}, {"", false, 0},
        {"-", false, 0},      {"+", false, 0},      {"$", false, 0},     {"7x", false, 0},
        {"x", false, 0},      {"12 ", false, 0},    {"1 2", false, 0},   {"$G", false, 0},
        {"A", false, 0},      {"1.5", false, 0},    {"--1", false, 0},   {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0},     {"99999999999", false, 0},
    };
    for (const auto& c : cases) {
        int32_t v = 0;
        bool ok = rt::val(c.text, static_cast<unsigned>(strlen(c.text)), v);
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
        // The value is compared only after an expected success, so nothing is asked of v when the
        // text is refused.
        if (ok && c.ok) {
            EXPECT_EQ(v, c.value) << '"' << c.text << '"';
        }
    }
}

TEST(Runtime, CommandLineWords) {
    sim::reset();
    sim::set_args({"7", "a"});
    MaxString w;
    EXPECT_EQ(rt::param_count(), 2);
    rt::param_str(1, w);
    EXPECT_TRUE(w.equals("7"));
    rt::param_str(3, w);
    EXPECT_TRUE(w.empty());
    // A word of 300 characters is cut to 255 on its way into w.
    sim::set_args({std::string(300, 'x')});
    rt::param_str(1, w);
    EXPECT_EQ(w.length(), 255u);
}

TEST(Runtime, ErrorStopReportsItsNumber) {
    sim::reset();
    EXPECT_EQ(sim::run([] { rt::run_error(203); }), 203);
    EXPECT_EQ(sim::last_trailer(), "Runtime error 203");
    // After a plain halt the trailer is empty again, not the one left by the stop above.
    EXPECT_EQ(sim::run([] { rt::halt(0); }), 0);
    EXPECT_EQ(sim::last_trailer(), "");
}

// The test that ran such a program fails, whatever it checks itself.
TEST(Runtime, WaitForAKeyTheScriptLacksFailsTheTest) {
    sim::reset();
    // The macro accepts exactly one failure, so a status other than -2 would add a second and fail
    // the test.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(sim::run([] { pc::bios_read_key(); }), -2),
                            "the program waited for a key that the script does not hold");
}

}  // namespace
