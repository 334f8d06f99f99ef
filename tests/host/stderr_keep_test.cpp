// Text written to standard error while the program holds the terminal shows
// on the normal screen once the terminal is given back, however the program
// ends.  Each case runs the host machine in a child process on a
// pseudo-terminal of its own (its standard error that terminal too) and
// reads everything the terminal was sent.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/pc.h"
#include "platform/runtime.h"

extern char** environ;

namespace {

constexpr const char* WARNING = "a library's warning";
// xterm's ways onto the alternate screen and off it.
constexpr const char* ENTER_SCREEN = "\033[?1049h";
constexpr const char* LEAVE_SCREEN = "\033[?1049l";

struct Ending {
    const char* what;
    void (*end)();
    int status;           // exit status, or -1 for a signal
    int signal;           // the signal, when status is -1 (0: any ending that is not a success)
    const char* trailer;  // a line that follows the warning, or null
    bool screen_again;    // the program's screen comes back after the warning
};

struct TerminalRun {
    std::string output;  // everything the terminal was sent
    int wait_status;
};

TerminalRun run_on_terminal(void (*end)()) {
    TerminalRun run{"", 0};
    int master;
    winsize ws = {25, 80, 0, 0};
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return run;
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        char arg0[] = "vornax";
        char* argv[] = {arg0, nullptr};
        pc::machine_start(1, argv, environ);
        fprintf(stderr, "%s\n", WARNING);
        end();
        _exit(99);  // every ending ends the program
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
    {"the normal end", [] { pc::machine_exit(0); }, 0, 0, nullptr, false},
    {"an error stop", [] { rt::run_error(rt::ERR_DISK_WRITE); }, 101, 0, "Runtime error 101", false},
    {"SIGTERM", [] { raise(SIGTERM); }, -1, SIGTERM, nullptr, false},
    {"a crash", [] { raise(SIGSEGV); }, -1, 0, nullptr, false},
    {"no memory on a thread", [] { std::thread([] { throw std::bad_alloc(); }).join(); }, 203, 0,
     "Runtime error 203", false},
    {"another exception nobody catches", [] { std::thread([] { throw std::runtime_error("lost"); }).join(); }, -1,
     SIGABRT, "lost", false},
    {"std::terminate", [] { std::terminate(); }, -1, SIGABRT, nullptr, false},
    // The child is alone in its session: the stop itself is discarded, the
    // handler gives the terminal back and takes it again as on a resume.
    {"a stop, then the end",
     [] {
         raise(SIGTSTP);
         pc::machine_exit(0);
     },
     0, 0, nullptr, true},
    {"a child program, then the end",
     [] {
         pc::run_program("/bin/echo", "the child's line");
         pc::machine_exit(0);
     },
     0, 0, "the child's line", true},
};

TEST(StderrKeep, TextWrittenWhileTheTerminalIsHeldShowsAfterItIsGivenBack) {
    for (const Ending& e : ENDINGS) {
        TerminalRun run = run_on_terminal(e.end);
        size_t warning = run.output.find(WARNING);
        ASSERT_NE(warning, std::string::npos) << e.what << ": the warning is lost";
        // The terminal was last sent onto the alternate screen, then off it,
        // before the warning.
        size_t entered = run.output.rfind(ENTER_SCREEN, warning);
        size_t left = run.output.rfind(LEAVE_SCREEN, warning);
        ASSERT_NE(entered, std::string::npos) << e.what << ": the program's screen was never shown";
        EXPECT_TRUE(left != std::string::npos && left > entered)
            << e.what << ": the warning went to the alternate screen";
        if (e.screen_again)
            EXPECT_NE(run.output.find(ENTER_SCREEN, warning), std::string::npos)
                << e.what << ": the warning was held back until the end";
        if (e.trailer) {
            size_t trailer = run.output.find(e.trailer, warning);
            EXPECT_NE(trailer, std::string::npos) << e.what << ": no \"" << e.trailer << "\" after the warning";
        }
        int ws = run.wait_status;
        if (e.status >= 0) {
            EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == e.status) << e.what << ": wait status " << ws;
        } else if (e.signal != 0) {
            EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == e.signal) << e.what << ": wait status " << ws;
        } else {
            EXPECT_FALSE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << e.what << ": ended with success";
        }
    }
}

}  // namespace
