// The entries' full dates and times, slot for slot beside FILE_LIST, in one
// block of the machine's storage (pc.h), taken when the first date is set.
#include "finder/finder.h"
#include "platform/runtime.h"

namespace finder {

namespace {

constexpr uint16_t RECORD = sizeof(pc::DateTime);
pc::StoreBlock TIMES;

void check_slot(uint16_t slot) {
    if (slot > LIST_SLOTS) rt::run_error(rt::ERR_RANGE_CHECK);
}

}  // namespace

pc::DateTime ENTRY_TIME(uint16_t slot) {
    check_slot(slot);
    pc::DateTime time{};
    if (TIMES != 0) pc::store_read(TIMES, static_cast<uint32_t>(slot) * RECORD, &time, RECORD);
    return time;
}

void SET_ENTRY_TIME(uint16_t slot, const pc::DateTime& time) {
    check_slot(slot);
    if (TIMES == 0 && pc::store_take((LIST_SLOTS + 1) * static_cast<uint32_t>(RECORD), TIMES) != pc::DOS_OK)
        rt::run_error(rt::ERR_HEAP_OVERFLOW);
    pc::store_write(TIMES, static_cast<uint32_t>(slot) * RECORD, &time, RECORD);
}

}  // namespace finder
