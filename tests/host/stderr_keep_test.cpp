// Text written to standard error while the program holds the terminal shows
// on the normal screen once the terminal is given back, however the program
// ends.  Each case runs a small program on the host machine
// (child/stderr_keep_child.cpp) on a pseudo-terminal of its own, its
// standard error that terminal too, and reads everything the terminal was
// sent.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

constexpr const char* WARNING = "a library's warning";
// xterm's ways onto the alternate screen and off it.
constexpr const char* ENTER_SCREEN = "\033[?1049h";
constexpr const char* LEAVE_SCREEN = "\033[?1049l";

struct Ending {
    const char* how;      // the child program's argument
    int status;           // exit status, or -1 for a signal
    int signal;           // the signal, when status is -1 (0: any ending that is not a success)
    const char* trailer;  // a line that follows the warning, or null
    bool screen_again;    // the program's screen comes back after the warning
};

struct TerminalRun {
    std::string output;  // everything the terminal was sent
    int wait_status;
};

TerminalRun run_on_terminal(const char* how) {
    TerminalRun run{"", 0};
    int master;
    winsize ws = {25, 80, 0, 0};
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return run;
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        execl(STDERR_KEEP_CHILD, STDERR_KEEP_CHILD, how, WARNING, static_cast<char*>(nullptr));
        _exit(127);
    }
    char buf[4096];
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        run.output.append(buf, static_cast<size_t>(n));
    }
    close(master);
    waitpid(pid, &run.wait_status, 0);
    return run;
}

const Ending ENDINGS[] = {
    {"end", 0, 0, nullptr, false},
    {"error-stop", 101, 0, "Runtime error 101", false},
    {"sigterm", -1, SIGTERM, nullptr, false},
    {"crash", -1, 0, nullptr, false},
    {"no-memory", 203, 0, "Runtime error 203", false},  // std::bad_alloc on a thread
    {"exception", -1, SIGABRT, "lost", false},          // another one nobody catches
    {"terminate", -1, SIGABRT, nullptr, false},
    {"stop", 0, 0, nullptr, true},                      // Ctrl-Z, then the end
    {"child", 0, 0, "the child's line", true},          // a child program, then the end
};

TEST(StderrKeep, TextWrittenWhileTheTerminalIsHeldShowsAfterItIsGivenBack) {
    for (const Ending& e : ENDINGS) {
        TerminalRun run = run_on_terminal(e.how);
        const char* what = e.how;
        size_t warning = run.output.find(WARNING);
        ASSERT_NE(warning, std::string::npos) << what << ": the warning is lost";
        // The terminal was last sent onto the alternate screen, then off it,
        // before the warning.
        size_t entered = run.output.rfind(ENTER_SCREEN, warning);
        size_t left = run.output.rfind(LEAVE_SCREEN, warning);
        ASSERT_NE(entered, std::string::npos) << what << ": the program's screen was never shown";
        EXPECT_TRUE(left != std::string::npos && left > entered)
            << what << ": the warning went to the alternate screen";
        if (e.screen_again) {
            EXPECT_NE(run.output.find(ENTER_SCREEN, warning), std::string::npos)
                << what << ": the warning was held back until the end";
        }
        if (e.trailer) {
            size_t trailer = run.output.find(e.trailer, warning);
            EXPECT_NE(trailer, std::string::npos) << what << ": no \"" << e.trailer << "\" after the warning";
        }
        int ws = run.wait_status;
        if (e.status >= 0) {
            EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == e.status) << what << ": wait status " << ws;
        } else if (e.signal != 0) {
            EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == e.signal) << what << ": wait status " << ws;
        } else {
            EXPECT_FALSE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << what << ": ended with success";
        }
    }
}

}  // namespace
