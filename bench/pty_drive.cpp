// Runs vornax in a pseudo-terminal of 80 x 25 (TERM=xterm-256color), waits
// until the browse screen's message line is on the terminal, and leaves with
// Esc.  It answers the list-full alert with a key when one appears, and with
// --keys it first presses Down and PgDn once each and counts the bytes the
// program sends for each.
//
//   pty_drive [--cwd DIR] [--keys] [--report FILE] [--dump FILE] [--reads FILE] [--timeout S]
//             PROGRAM [ARGS...]
//
// --dump writes everything the program sent to FILE, --reads the time of
// each read (milliseconds from the start) and the bytes seen after it;
// --timeout ends a run that has not reached the browse screen after S
// seconds.
// The report, one line of name=value pairs appended to FILE (or written to
// standard error), gives in milliseconds from the start:
//   notice_ms  when the start-up notice was complete on the terminal: the
//              first read that brought its last text (the scanning message's
//              "...standby...") or, if that came later or never, a progress
//              mark or line (the walk has begun; notice_by=1 for the text,
//              0 for the mark, -1 and notice_ms=-1 when neither reached the
//              terminal before the update that brought the alert or the
//              browse screen);
//   alert_ms   when the list-full alert rang (-1 without one);
//   browse_ms  when the browse screen was on the terminal;
// the program's own user and system time and maximum resident set (wait4),
// the item count the screen shows, the screen updates from the notice's
// completion until the walk ended (the alert or the browse screen), each a
// burst of reads, and the shortest gap between two of them (shortest_gap_ms,
// -1 with fewer than two) with the rate it makes (fastest_rate, a second),
// and, with --keys, the bytes for Down and PgDn.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

double now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Reads less than BURST_GAP_MS apart are one screen update, within
// BURST_SPAN_MS of its first read: a frame reaches the reader in pieces of
// 2 KB or so, and on a busy machine a piece may come a few milliseconds after
// the one before; the span keeps updates that come faster than that apart.
constexpr double BURST_GAP_MS = 5.0;
constexpr double BURST_SPAN_MS = 10.0;
constexpr double QUIET_MS = 300.0;     // the screen is settled after this much silence
double TIMEOUT_MS = 600000;  // a run that hangs is ended after ten minutes (--timeout)

const char MESSAGE_MARK[] = "ESC=Exit";
const char COUNT_MARK[] = " items created";
// The notice's last text, and what the walk draws first: the progress line
// and the progress mark (code page 437's 04h, sent as U+2666).
const char NOTICE_END_MARK[] = "...standby...";
const char PROGRESS_LINE_MARK[] = "===> ";
const char PROGRESS_MARK[] = "\xe2\x99\xa6";

struct Terminal {
    int master = -1;
    pid_t child = -1;
    std::string seen;           // everything the program sent
    bool app_cursor = false;    // DECCKM set: cursor keys send ESC O x
    std::vector<double> reads;  // time of every read
    std::vector<size_t> ends;   // the bytes seen after each read
    bool ended = false;
    // The list-full alert's tone rings the terminal's bell (its text may be
    // cut by the notice window's edge).  A BEL that ends an operating system
    // command (ESC ] ... BEL, such as a colour reset) is no bell.
    unsigned bells = 0;
    enum { TEXT, ESCAPE, OSC, OSC_ESCAPE } scan = TEXT;

    void count_bells(const char* p, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            char c = p[k];
            switch (scan) {
            case TEXT:
                if (c == '\x1b') scan = ESCAPE;
                else if (c == '\x07') ++bells;
                break;
            case ESCAPE:
                scan = c == ']' ? OSC : c == '\x1b' ? ESCAPE : TEXT;
                break;
            case OSC:
                if (c == '\x07') scan = TEXT;
                else if (c == '\x1b') scan = OSC_ESCAPE;
                break;
            case OSC_ESCAPE:
                scan = c == '\\' ? TEXT : OSC;
                break;
            }
        }
    }

    // Reads what is there within wait_ms; false once the program is gone.
    bool pump(double wait_ms) {
        struct pollfd p = {master, POLLIN, 0};
        int r = poll(&p, 1, wait_ms < 0 ? 0 : static_cast<int>(wait_ms));
        if (r <= 0) return true;
        char buf[65536];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) return true;
            ended = true;
            return false;
        }
        reads.push_back(now_ms());
        size_t from = seen.size();
        seen.append(buf, static_cast<size_t>(n));
        ends.push_back(seen.size());
        count_bells(buf, static_cast<size_t>(n));
        // Only the new text (and a few bytes before it) can hold a new mark.
        size_t look = from > 16 ? from - 16 : 0;
        size_t set = seen.find("\x1b[?1h", look), reset = seen.find("\x1b[?1l", look);
        if (set != std::string::npos && (reset == std::string::npos || reset < set)) app_cursor = true;
        if (reset != std::string::npos && (set == std::string::npos || set < reset)) app_cursor = false;
        return true;
    }

    void send(const char* keys) {
        if (write(master, keys, strlen(keys)) < 0) perror("pty_drive: write");
    }

    // Waits until the screen has been quiet for QUIET_MS; returns the bytes
    // that came meanwhile.
    size_t settle() {
        size_t before = seen.size();
        double last = now_ms();
        while (!ended && now_ms() - last < QUIET_MS) {
            size_t had = seen.size();
            pump(QUIET_MS - (now_ms() - last));
            if (seen.size() != had) last = now_ms();
        }
        return seen.size() - before;
    }
};

long item_count(const std::string& s) {
    size_t at = s.rfind(COUNT_MARK);
    if (at == std::string::npos) return -1;
    size_t end = at;
    while (at > 0 && s[at - 1] >= '0' && s[at - 1] <= '9') --at;
    if (at == end) return -1;
    return strtol(s.substr(at, end - at).c_str(), nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
    const char* cwd = nullptr;
    const char* report = nullptr;
    const char* dump = nullptr;
    const char* reads = nullptr;
    bool keys = false;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (strcmp(argv[i], "--cwd") == 0 && i + 1 < argc) cwd = argv[++i];
        else if (strcmp(argv[i], "--report") == 0 && i + 1 < argc) report = argv[++i];
        else if (strcmp(argv[i], "--dump") == 0 && i + 1 < argc) dump = argv[++i];
        else if (strcmp(argv[i], "--reads") == 0 && i + 1 < argc) reads = argv[++i];
        else if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) TIMEOUT_MS = atof(argv[++i]) * 1e3;
        else if (strcmp(argv[i], "--keys") == 0) keys = true;
        else if (strcmp(argv[i], "--") == 0) { ++i; break; }
        else {
            fprintf(stderr, "pty_drive: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (i >= argc) {
        fprintf(stderr, "usage: pty_drive [--cwd DIR] [--keys] [--report FILE] [--dump FILE] [--reads FILE] [--timeout S] "
                        "PROGRAM [ARGS...]\n");
        return 2;
    }

    struct winsize ws = {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    Terminal term;
    const double start = now_ms();
    term.child = forkpty(&term.master, nullptr, nullptr, &ws);
    if (term.child < 0) {
        perror("pty_drive: forkpty");
        return 1;
    }
    if (term.child == 0) {
        if (cwd != nullptr && chdir(cwd) != 0) {
            perror(cwd);
            _exit(127);
        }
        setenv("TERM", "xterm-256color", 1);
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        execvp(argv[i], argv + i);
        perror(argv[i]);
        _exit(127);
    }

    double alert = -1, browse = -1, notice = -1;
    bool notice_by_text = false;
    size_t scanned = 0;  // the bytes looked at for the notice's end
    size_t down_bytes = 0, pgdn_bytes = 0;
    bool timed_out = false;
    while (browse < 0 && !term.ended) {
        if (now_ms() - start > TIMEOUT_MS) {
            timed_out = true;
            break;
        }
        term.pump(100);
        if (alert < 0 && term.bells > 0) {
            alert = term.reads.back() - start;
            term.send(" ");
        }
        if (notice < 0 && term.seen.size() > scanned) {
            // Only the new text (and a few bytes before it) can hold a mark.
            size_t look = scanned > 16 ? scanned - 16 : 0;
            scanned = term.seen.size();
            bool text = term.seen.find(NOTICE_END_MARK, look) != std::string::npos;
            if (text || term.seen.find(PROGRESS_LINE_MARK, look) != std::string::npos ||
                term.seen.find(PROGRESS_MARK, look) != std::string::npos) {
                notice = term.reads.back() - start;
                notice_by_text = text;
            }
        }
        if (term.seen.find(MESSAGE_MARK) != std::string::npos) browse = term.reads.back() - start;
    }
    // The screen updates of the walk: every burst of reads from the one that
    // completed the notice until the walk's end, which the alert or else the
    // browse screen marks (the burst that brings it, which may begin a
    // little before the read that completes it, is the end, not an update),
    // and the shortest gap between two of them.
    double walk_end = alert >= 0 ? alert : browse;
    struct Burst {
        double first, last;  // its first and last read, from the start
    };
    std::vector<Burst> all;
    for (double t : term.reads) {
        if (!all.empty() && t - start - all.back().last <= BURST_GAP_MS && t - start - all.back().first <= BURST_SPAN_MS)
            all.back().last = t - start;
        else all.push_back(Burst{t - start, t - start});
    }
    std::vector<double> bursts;  // the updates' starts
    for (const Burst& b : all) {
        if (walk_end >= 0 && b.last >= walk_end) {
            // The notice's end or first mark came only with the walk's end:
            // when the walk began is not known.
            if (notice >= b.first) notice = -1;
            break;
        }
        if (notice >= 0 && b.last >= notice) bursts.push_back(b.first);
    }
    double shortest_gap = -1;
    for (size_t k = 1; k < bursts.size(); ++k)
        if (shortest_gap < 0 || bursts[k] - bursts[k - 1] < shortest_gap) shortest_gap = bursts[k] - bursts[k - 1];
    double fastest_rate = shortest_gap > 0 ? 1e3 / shortest_gap : 0;

    if (browse >= 0) {
        if (keys) {
            term.settle();
            term.send(term.app_cursor ? "\x1bOB" : "\x1b[B");
            down_bytes = term.settle();
            term.send("\x1b[6~");
            pgdn_bytes = term.settle();
        }
        term.send("\x1b");
    } else if (!term.ended) {
        fprintf(stderr, "pty_drive: no browse screen after %.0f ms\n", now_ms() - start);
    }
    const double leaving = now_ms();
    while (!term.ended && now_ms() - leaving < 10000) term.pump(100);
    if (!term.ended) kill(term.child, SIGKILL);

    int status = 0;
    struct rusage ru = {};
    wait4(term.child, &status, 0, &ru);
    double total = now_ms() - start;

    char line[640];
    snprintf(line, sizeof line,
             "notice_ms=%.3f notice_by=%d browse_ms=%.3f alert_ms=%.3f total_ms=%.3f user_ms=%.3f sys_ms=%.3f "
             "maxrss_kb=%ld items=%ld bursts=%zu shortest_gap_ms=%.3f fastest_rate=%.2f walk_end_ms=%.3f "
             "down_bytes=%zu pgdn_bytes=%zu exit=%d bytes=%zu\n",
             notice, notice < 0 ? -1 : notice_by_text ? 1 : 0, browse, alert, total, ru.ru_utime.tv_sec * 1e3 + ru.ru_utime.tv_usec / 1e3,
             ru.ru_stime.tv_sec * 1e3 + ru.ru_stime.tv_usec / 1e3, ru.ru_maxrss, item_count(term.seen),
             bursts.size(), shortest_gap, fastest_rate, walk_end, down_bytes, pgdn_bytes,
             WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), term.seen.size());
    if (reads != nullptr) {
        FILE* f = fopen(reads, "w");
        if (f != nullptr) {
            for (size_t k = 0; k < term.reads.size(); ++k) fprintf(f, "%.3f %zu\n", term.reads[k] - start, term.ends[k]);
            fclose(f);
        }
    }
    if (dump != nullptr) {
        FILE* f = fopen(dump, "wb");
        if (f != nullptr) {
            fwrite(term.seen.data(), 1, term.seen.size(), f);
            fclose(f);
        }
    }
    if (report != nullptr) {
        FILE* f = fopen(report, "a");
        if (f != nullptr) {
            fputs(line, f);
            fclose(f);
        }
    } else {
        fputs(line, stderr);
    }
    if (timed_out || browse < 0) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
