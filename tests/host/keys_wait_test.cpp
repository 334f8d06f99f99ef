// Keys wait while the terminal is too small for the screen: a key typed
// while the request to enlarge the terminal shows is neither seen by the
// key-waiting test nor read; once the terminal is large enough the screen
// is shown and the key comes.  The program (child/small_terminal_child.cpp)
// runs on a pseudo-terminal of 70 x 20 that the test then enlarges.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

struct SmallTerminal {
    int master = -1;
    int reports = -1;
    pid_t pid = -1;
    std::string output;  // what the terminal was sent

    SmallTerminal() {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return;
        winsize ws = {20, 70, 0, 0};
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid == 0) {
            dup2(pipe_fds[1], 3);
            setenv("TERM", "xterm-256color", 1);
            execl(SMALL_TERMINAL_CHILD, SMALL_TERMINAL_CHILD, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipe_fds[1]);
        reports = pipe_fds[0];
    }
    ~SmallTerminal() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
        if (reports >= 0) close(reports);
    }

    // The next report of count bytes (fewer when the program ended), the
    // terminal's output read meanwhile so that the program never waits on it.
    std::string next_report(size_t count) {
        std::string got;
        while (got.size() < count) {
            pollfd p[2] = {{master, POLLIN, 0}, {reports, POLLIN, 0}};
            if (poll(p, 2, -1) < 0) continue;
            char buf[4096];
            if (p[0].revents & POLLIN) {
                ssize_t n = read(master, buf, sizeof buf);
                if (n > 0) output.append(buf, static_cast<size_t>(n));
            }
            if (p[1].revents & (POLLIN | POLLHUP)) {
                ssize_t n = read(reports, buf, count - got.size());
                if (n <= 0) break;
                got.append(buf, static_cast<size_t>(n));
            }
        }
        return got;
    }
};

TEST(KeysWait, AKeyTypedWhileTheTerminalIsTooSmallComesOnceTheScreenIsShown) {
    SmallTerminal t;
    ASSERT_GT(t.pid, 0);
    ASSERT_EQ(t.next_report(1), "s");
    ASSERT_EQ(write(t.master, "\r", 1), 1);
    EXPECT_EQ(t.next_report(1), "n") << "the key-waiting test saw a key typed while the screen was not shown";
    EXPECT_NE(t.output.find("Please enlarge the terminal to 80 x 25."), std::string::npos);

    winsize large = {25, 80, 0, 0};
    ASSERT_EQ(ioctl(t.master, TIOCSWINSZ, &large), 0);
    EXPECT_EQ(t.next_report(12), "1C0D 25x80") << "the key came while the terminal was too small";
}

}  // namespace
