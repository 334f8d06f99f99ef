// BIOS keyboard service on the host: keys from the terminal, with a look-ahead
// queue for the key-waiting test.
#include <poll.h>

#include <deque>

#include "keys.h"
#include "signals.h"
#include "machine_state.h"
#include "terminal.h"

namespace {

std::deque<uint16_t> ahead;  // keys taken in by bios_key_ready, not yet read

// A terminal that has hung up (or input that has ended) can give no more keys.
bool terminal_gone() {
    pollfd p = {host::terminal_fd(), POLLIN, 0};
    return poll(&p, 1, 0) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

namespace pc {

uint16_t bios_read_key() {
    uint16_t key;
    if (!ahead.empty()) {
        key = ahead.front();
        ahead.pop_front();
        return key;
    }
    // A key typed ahead is taken at once; the screen is still brought up to
    // date at most 30 times a second meanwhile.
    if (host::keys_read(false, key)) {
        machine_poll();
        return key;
    }
    for (;;) {
        host::present_now();
        if (host::keys_read(true, key)) return key;
        // A signal cut the wait short (a resize, a resume): present and wait
        // again.  A terminal that is gone ends the program as a hang-up does.
        if (terminal_gone()) host::end_on_hangup();
    }
}

bool bios_key_ready() {
    if (!ahead.empty()) return true;
    machine_poll();
    if (!host::terminal_held()) return false;
    uint16_t key;
    if (!host::keys_read(false, key)) return false;
    ahead.push_back(key);
    return true;
}

}  // namespace pc
