// The colour block: the finder's whole configuration, seven colour numbers as
// fourteen digits between two markers.  tintex rewrites the digits in the
// executable file; the finder reads them from its own image at every start.
#include "finder/finder.h"

namespace finder {

// One contiguous copy of the 25 bytes in the executable: a length-prefixed
// string of 24 characters.  volatile keeps every read a read of these bytes.
const volatile uint8_t COLOR_BLOCK[COLOR_BLOCK_SIZE] = {
    24, 'M', 'A', 'R', 'K', 'A',
    '1', '1', '0', '3', '0', '1', '1', '4', '0', '4', '0', '0', '1', '4',
    'M', 'A', 'R', 'K', 'B'};

}  // namespace finder
