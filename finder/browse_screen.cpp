// The browse screen.  Until the list browser is in place it waits for one key.
#include "finder/finder.h"
#include "platform/console.h"

namespace finder {

void BROWSE_SCREEN() {
    con::readkey();
    while (con::keypressed()) con::readkey();
}

}  // namespace finder
