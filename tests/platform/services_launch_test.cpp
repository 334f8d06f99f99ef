// Running a program: arguments without a shell, errors, signals, environment.
#include <signal.h>

#include "platform/posix/services.h"
#include "platform/sim/sim.h"
#include "services_tree.h"

using services_test::TempTree;

namespace {

class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        ASSERT_FALSE(t.root.empty());
    }
    TempTree t;
};

TEST_F(Launch, Errors) {
    t.file("plain", "#!/bin/sh\n", 0644);
    t.file("noshebang", "\x7f" "ELF garbage", 0755);
    t.dir("dir");
    struct Case {
        const char* rel;
        int result;
    } cases[] = {{"absent", 2}, {"plain", 5}, {"dir", 5}, {"noshebang", 11}};
    for (const auto& c : cases) EXPECT_EQ(pc::run_program(t.path(c.rel).c_str(), "x"), c.result) << c.rel;
}

// The script writes its argument and its signal state to files, and sends
// SIGINT to the finder, which ignores it while it waits.
TEST_F(Launch, ArgumentArrivesIntactAndSignalsAreHandled) {
    t.file("viewer",
           "#!/bin/sh\n"
           "printf '%s' \"$1\" > '" + t.path("arg") + "'\n"
           // builtins only: a forked command would show the shell's mask around the fork
           "while read -r k v; do case $k in SigBlk:|SigIgn:) echo \"$k $v\";; esac; done"
           " < /proc/$$/status > '" + t.path("sigs") + "'\n"
           "kill -INT $PPID\n"
           "kill -QUIT $PPID\n"
           "exit 3\n",
           0755);
    struct sigaction mine = {}, old;
    mine.sa_handler = [](int) {};
    sigemptyset(&mine.sa_mask);
    sigaction(SIGINT, &mine, &old);

    std::string argument = "/tmp/a b/it's \"x\" $(touch no) `y` ;|&*?.txt";
    unsigned handovers = sim::terminal_handovers();
    EXPECT_EQ(pc::run_program(t.path("viewer").c_str(), argument.c_str()), 0);  // exit status not looked at
    EXPECT_EQ(sim::terminal_handovers(), handovers + 1);
    EXPECT_EQ(t.read("arg"), argument);

    std::string sigs = t.read("sigs");
    unsigned long long blocked = ~0ull, ignored = ~0ull;
    sscanf(sigs.c_str(), "SigBlk: %llx\nSigIgn: %llx", &blocked, &ignored);
    EXPECT_EQ(blocked, 0u) << sigs;
    EXPECT_EQ(ignored & ((1ull << (SIGINT - 1)) | (1ull << (SIGQUIT - 1))), 0u) << sigs;

    struct sigaction now;
    sigaction(SIGINT, &old, &now);
    EXPECT_EQ(now.sa_handler, mine.sa_handler) << "the finder's own action comes back";
}

// The whole block as the seam's copy gives it, asking for more than it holds.
std::string environment_text() {
    char buf[64];
    uint32_t n = pc::environment_copy(0, buf, sizeof buf);
    return std::string(buf, n);
}

TEST(Environment, BlockAsDosBuildsIt) {
    const char* strings[] = {"PATH=/bin:/usr/bin", "", "a=b=c", nullptr};
    pc::detail::set_environment_from(const_cast<char**>(strings));
    EXPECT_NE(pc::environment_segment(), 0u);
    EXPECT_EQ(environment_text().substr(0, 26), std::string("PATH=/bin:/usr/bin\0a=b=c\0\0", 26));
    EXPECT_EQ(pc::environment_byte(5), '/');
    EXPECT_EQ(pc::environment_byte(26), 0) << "past the end";
    EXPECT_EQ(pc::environment_byte(100000), 0) << "far past the end";
    char part[40];
    EXPECT_LT(pc::environment_copy(19, part, 40), 40u) << "a copy stops at the block's end";
    EXPECT_EQ(std::string(part, 5), std::string("a=b=c", 5));
    EXPECT_EQ(pc::environment_copy(100000, part, 4), 0u);

    pc::detail::set_environment_from(nullptr);
    EXPECT_EQ(environment_text().substr(0, 1), std::string("\0", 1));

    pc::detail::set_environment_block("X=1", 3);  // a block that lacks its end
    EXPECT_EQ(environment_text().substr(0, 5), std::string("X=1\0\0", 5));
    sim::reset();
}

}  // namespace
