// A curses screen for a named terminal type without a real terminal: input
// from a pipe the test writes into, output to a file the test can measure.
#pragma once

#include <curses.h>
#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

class TestTerminal {
public:
    explicit TestTerminal(const char* type) {
        setlocale(LC_CTYPE, "C.UTF-8");
        if (pipe(fds_) != 0) return;
        in_ = fdopen(fds_[0], "r");
        out_ = tmpfile();
        screen_ = newterm(type, out_, in_);
        if (screen_ == nullptr) return;
        set_term(screen_);
        resize_term(25, 80);
    }

    ~TestTerminal() {
        if (screen_) {
            endwin();
            delscreen(screen_);
        }
        if (in_) fclose(in_);
        if (fds_[1] >= 0) close(fds_[1]);
        if (out_) fclose(out_);
    }

    TestTerminal(const TestTerminal&) = delete;
    TestTerminal& operator=(const TestTerminal&) = delete;

    bool ok() const { return screen_ != nullptr; }

    void type(const std::string& bytes) {
        ssize_t n = write(fds_[1], bytes.data(), bytes.size());
        (void)n;
    }

    // Bytes the library has written to the terminal so far.
    long written() const {
        struct stat st;
        return fstat(fileno(out_), &st) == 0 ? static_cast<long>(st.st_size) : -1;
    }

private:
    int fds_[2] = {-1, -1};
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    SCREEN* screen_ = nullptr;
};
