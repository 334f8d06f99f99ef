// A program on the host machine for the keys-wait test: it takes a terminal
// too small for the screen, and reports on descriptor 3 what the keyboard
// does with a key typed there: 's' once it has started; then, once the key
// is waiting in the terminal, 'y' or 'n' for whether the key-waiting test
// saw it; then the key read and the terminal's size when it came
// ("KEY ROWSxCOLS", the key in hexadecimal).
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/host/terminal.h"
#include "platform/pc.h"

extern char** environ;

namespace {

void report(const char* text) { (void)!write(3, text, strlen(text)); }

}  // namespace

int main(int, char** argv) {
    pc::machine_start(1, argv, environ);
    report("s");
    pollfd p = {host::terminal_fd(), POLLIN, 0};
    while (poll(&p, 1, -1) != 1) {
    }
    report(pc::bios_key_ready() ? "y" : "n");
    const uint16_t key = pc::bios_read_key();
    winsize ws = {};
    ioctl(host::terminal_fd(), TIOCGWINSZ, &ws);
    char text[64];
    snprintf(text, sizeof text, "%04X %dx%d", key, ws.ws_row, ws.ws_col);
    report(text);
    pc::machine_exit(0);
}
