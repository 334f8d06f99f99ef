// Opening the file under the bar in the outside viewer (not yet in place).
#include "finder/finder.h"

namespace finder {

void RUN_VIEWER(int16_t) {}

}  // namespace finder
