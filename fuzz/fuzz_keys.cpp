// The terminal key decoder on arbitrary byte strings, through the terminal
// library itself as the host tests feed it, for several terminal types.
// Every byte string must decode to keys and end: nothing waits for input
// that is not there, and every key is a BIOS pair.
#include <curses.h>
#include <fcntl.h>
#include <locale.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/host/keys.h"

namespace {

// A curses screen of a named type reading from a pipe, writing to a
// scratch file: the bytes written into the pipe are what the user typed.
struct Terminal {
    int fds[2] = {-1, -1};
    SCREEN* screen = nullptr;

    void open(const char* type) {
        if (pipe(fds) != 0) return;
        fcntl(fds[1], F_SETFL, O_NONBLOCK);
        FILE* in = fdopen(fds[0], "r");
        FILE* out = tmpfile();
        if (in == nullptr || out == nullptr) return;
        screen = newterm(type, out, in);
        if (screen == nullptr) return;
        set_term(screen);
        resize_term(25, 80);
    }
};

const char* const TYPES[] = {"xterm-256color", "linux", "rxvt-unicode", "screen"};
constexpr unsigned TYPE_COUNT = sizeof TYPES / sizeof TYPES[0];

Terminal terminals[TYPE_COUNT];

int attached = -1;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setlocale(LC_CTYPE, "C.UTF-8");
    for (unsigned i = 0; i < TYPE_COUNT; ++i) terminals[i].open(TYPES[i]);
    return 0;
}

// Input: a byte choosing the terminal type, then the bytes typed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1024) return 0;  // well within a pipe's buffer
    const unsigned type = data[0] % TYPE_COUNT;
    Terminal& t = terminals[type];
    if (t.screen == nullptr) return 0;
    if (attached != static_cast<int>(type)) {
        // The decoder binds to the current screen.
        set_term(t.screen);
        host::keys_attach();
        // Every byte of a string is in the pipe before decoding starts, so
        // the wait for the rest of a sequence after Esc only costs time.
        set_escdelay(0);
        attached = static_cast<int>(type);
    }
    if (size > 1 && write(t.fds[1], data + 1, size - 1) != static_cast<ssize_t>(size - 1)) abort();
    uint16_t key;
    unsigned keys = 0;
    while (host::keys_read(false, key)) {
        if (key == 0) abort();
        if (++keys > size) abort();  // more keys than bytes typed
    }
    // Every string is read to its end, broken UTF-8 included: nothing that
    // waits is left for the next key.
    int left = 0;
    if (ioctl(t.fds[0], FIONREAD, &left) != 0 || left != 0) abort();
    // Each string starts on empty input: what the library holds and what
    // still waits in the pipe are dropped.
    flushinp();
    const int flags = fcntl(t.fds[0], F_GETFL);
    fcntl(t.fds[0], F_SETFL, flags | O_NONBLOCK);
    char rest[1024];
    while (read(t.fds[0], rest, sizeof rest) > 0) {
    }
    fcntl(t.fds[0], F_SETFL, flags);
    return 0;
}
