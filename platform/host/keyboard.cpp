// BIOS keyboard service on the host: keys from the terminal, with the key
// that the key-waiting test took in held for the next read.
#include <poll.h>

#include <utility>

#include "keys.h"
#include "signals.h"
#include "machine_state.h"
#include "presenter.h"
#include "terminal.h"

namespace {

int ahead = -1;  // the key bios_key_ready took in, not yet read; -1: none

// A terminal that has hung up (or input that has ended) can give no more keys.
bool terminal_gone() {
    pollfd p = {host::terminal_fd(), POLLIN, 0};
    return poll(&p, 1, 0) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Whether the terminal shows the screen, not the request to enlarge it; a
// size change not yet presented is presented first.
bool screen_shown() {
    if (host::resize_pending()) host::present_now();
    return !host::presenter_request_shown();
}

}  // namespace

namespace pc {

// Keys wait while the terminal shows the request to enlarge it: a key typed
// then would act on a screen the user cannot see.  They stay in the
// terminal until the screen is shown.
uint16_t bios_read_key() {
    if (ahead >= 0) return static_cast<uint16_t>(std::exchange(ahead, -1));
    uint16_t key;
    // A key typed ahead is taken at once; the screen is still brought up to
    // date at most 30 times a second meanwhile.
    if (screen_shown() && host::keys_read(false, key)) {
        machine_poll();
        return key;
    }
    for (;;) {
        host::present_now();
        if (host::presenter_request_shown()) {
            host::wait_for_window_change();
            continue;
        }
        if (host::keys_read(true, key)) return key;
        // A signal cut the wait short (a resize, a resume): present and wait
        // again.  A terminal that is gone ends the program as a hang-up does.
        if (terminal_gone()) host::end_on_hangup();
    }
}

bool bios_key_ready() {
    if (ahead >= 0) return true;
    machine_poll();
    if (!host::terminal_held() || !screen_shown()) return false;
    uint16_t key;
    if (!host::keys_read(false, key)) return false;
    ahead = key;
    return true;
}

}  // namespace pc
