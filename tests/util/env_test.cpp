// Reading the environment block: its strings one by one, and variables by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim.h"
#include "toolkit/toolkit.h"
#include "util/env.h"

namespace {

std::string str(const util::EnvText& t) { return std::string(t.data(), t.length()); }

// The block as the program sees it after its start-ups.
void use_environment(const std::vector<std::string>& strings) {
    sim::reset();
    sim::set_environment(strings);
    display_kit::SUP_START();
    util::ENV_INIT();
}

TEST(NextEnvString, WalksTheStringsAndStopsAtTheEmptyOne) {
    use_environment({"A=1", "BC=2"});
    uint32_t pos = 1;
    EXPECT_EQ(str(util::NEXT_ENV_STRING(pos)), "A=1");
    EXPECT_EQ(pos, 5u);
    EXPECT_EQ(str(util::NEXT_ENV_STRING(pos)), "BC=2");
    EXPECT_EQ(pos, 10u);
    EXPECT_EQ(str(util::NEXT_ENV_STRING(pos)), "");
    EXPECT_EQ(pos, 10u);  // the end is not moved past
    EXPECT_EQ(str(util::NEXT_ENV_STRING(pos)), "");
}

TEST(NextEnvString, PositionsGoPastSixtyFourKilobytes) {
    std::vector<std::string> strings;
    for (int i = 0; i < 40; ++i) strings.push_back("V" + std::to_string(i) + "=" + std::string(2000, 'x'));
    strings.push_back("LAST=here");
    use_environment(strings);
    EXPECT_EQ(str(util::GET_ENV("LAST")), "here");
}

struct Lookup {
    const char* name;
    const char* value;
};

TEST(GetEnv, FindsByNameAsTheBlockStoresIt) {
    use_environment({"PATH=/usr/local/bin:/usr/bin", "lower=small", "EQ=a=b==c", "EMPTY=",
                     "NOEQUALS", "PATH=/second", "PATHX=other", "A B=inner blank"});
    const Lookup cases[] = {
        {"PATH", "/usr/local/bin:/usr/bin"},  // the first string, and the first match
        {"PATH=", "/usr/local/bin:/usr/bin"},
        {"path", "/usr/local/bin:/usr/bin"},  // the name asked for is upper-cased
        {" PATH", "/usr/local/bin:/usr/bin"},
        {" \t PATH", "/usr/local/bin:/usr/bin"},
        {"PATH ", ""},                        // a blank behind is part of the name
        {"PAT", ""},
        {"lower", ""},                        // stored in small letters: never found
        {"LOWER", ""},
        {"EQ", "a=b==c"},                     // the value after the first "=", whole
        {"EMPTY", ""},
        {"NOEQUALS", ""},
        {"MISSING", ""},
        {"A B", "inner blank"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(str(util::GET_ENV(c.name)), c.value) << '"' << c.name << '"';
}

TEST(GetEnv, EmptyPathIsLikeNoPath) {
    use_environment({"PATH="});
    EXPECT_EQ(str(util::GET_ENV("PATH=")), "");
    use_environment({"HOME=/root"});
    EXPECT_EQ(str(util::GET_ENV("PATH=")), "");
    use_environment({});
    EXPECT_EQ(str(util::GET_ENV("PATH=")), "");
}

TEST(GetEnv, LongValuesAreWholeAndTooLongOnesAreCutAtTheLimit) {
    const unsigned limit = util::EnvText::max_length();
    const std::string fits(limit - 5, 'f');  // "FITS=" and the value fill it
    const std::string too_long = std::string(limit - 5, 'g') + "/beyond";
    use_environment({"FITS=" + fits, "PATH=" + too_long, "PATH=/after", "NEXT=1"});
    EXPECT_EQ(str(util::GET_ENV("FITS")), fits);
    // The string is cut at the limit, as every string assignment cuts: the
    // value is what fits of it, and the first PATH still wins.
    EXPECT_EQ(str(util::GET_ENV("PATH")), std::string(limit - 5, 'g'));
    EXPECT_EQ(str(util::GET_ENV("NEXT")), "1");

    uint32_t pos = 1;
    util::NEXT_ENV_STRING(pos);
    EXPECT_EQ(util::NEXT_ENV_STRING(pos).length(), limit);
    EXPECT_EQ(str(util::NEXT_ENV_STRING(pos)), "PATH=/after");
}

}  // namespace
