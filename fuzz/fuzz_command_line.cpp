// The command-line reading on arbitrary words (the input split at zero
// bytes), then the cutoff date and the scanning message for a date of the
// input.  Checks the results stay in their ranges and the mode follows the
// letter A.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "finder/finder.h"
#include "platform/console.h"
#include "platform/sim/sim.h"

namespace {

bool is_a(std::string w) {
    for (char& c : w)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return w == "A";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 1200) return 0;
    // The first three bytes give today: a year from 1900 to 2155, a month
    // and a day (an invalid date is left as it is).
    const uint16_t year = static_cast<uint16_t>(1900 + data[0]);
    const uint16_t month = static_cast<uint16_t>(data[1] % 14);
    const uint16_t day = static_cast<uint16_t>(data[2] % 33);
    std::vector<std::string> words(1);
    for (size_t i = 3; i < size && words.size() <= 4; ++i) {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back() += static_cast<char>(data[i]);
    }
    if (words.size() > 4) words.pop_back();
    if (words.size() == 1 && words[0].empty()) words.clear();

    sim::reset();
    sim::set_args(words);
    int status = sim::run([&] {
        con::start();
        con::window(19, 7, 61, 22);
        finder::THIS_DIR_ONLY = true;
        finder::READ_COMMAND_LINE();
        finder::TODAY_YEAR = year;
        finder::TODAY_MONTH = month;
        finder::TODAY_DAY = day;
        finder::COMPUTE_CUTOFF();
        finder::SCANNING_MESSAGE();
    });
    if (status != -1) abort();

    const std::string w1 = words.size() > 0 ? words[0].substr(0, 255) : "";
    const std::string w2 = words.size() > 1 ? words[1].substr(0, 255) : "";
    if (finder::DAYS < 0 || finder::DAYS > 9999) abort();
    if (w1.size() > 4 && (finder::DAYS != 9999 || finder::EXACT)) abort();
    if (w1.empty() && (finder::DAYS != 1 || finder::EXACT)) abort();
    if (finder::EXACT && finder::DAYS == 0) abort();  // "-0" is not exact
    const bool whole_drive = (w1.size() <= 4 && is_a(w1)) || is_a(w2);
    if (finder::THIS_DIR_ONLY == whole_drive) abort();

    // The cutoff text is "DD Mon YY", or empty when today or the cutoff is
    // no calendar date.
    const unsigned n = finder::CUTOFF_TEXT.length();
    if (n != 0 && n != 9) abort();
    if (n == 9) {
        const char* t = finder::CUTOFF_TEXT.data();
        if (t[2] != ' ' || t[6] != ' ') abort();
    }
    // The scanning message's two lines stand at the top of the text area.
    const std::string first = sim::text(19, 7, 43);
    if (first.compare(0, 9, "Scanning ") != 0) abort();
    return 0;
}
