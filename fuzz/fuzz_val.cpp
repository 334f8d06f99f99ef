// The run-time's integer conversion on arbitrary text, checked against a
// plain reading of its rule: leading blanks, an optional sign, then decimal
// digits or "$" and hexadecimal digits, the whole text, within 32 bits.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "platform/runtime.h"

namespace {

int digit_of(unsigned char c, int base) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
    return d < base ? d : -1;
}

// The expected outcome: true and the value when the text is such a number.
bool expected(const uint8_t* s, size_t n, int64_t& value) {
    size_t i = 0;
    while (i < n && s[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int base = 10;
    if (i < n && s[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == n) return false;
    int64_t v = 0;
    for (; i < n; ++i) {
        int d = digit_of(s[i], base);
        if (d < 0) return false;
        v = v * base + d;
        if (v > (int64_t{1} << 32)) v = int64_t{1} << 32;  // past any 32-bit value: stays out of range
    }
    value = negative ? -v : v;
    return value >= INT32_MIN && value <= INT32_MAX;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    int32_t got = 12345;
    bool ok = rt::val(reinterpret_cast<const char*>(data), static_cast<unsigned>(size), got);
    int64_t want = 0;
    bool want_ok = expected(data, size, want);
    if (ok != want_ok || (ok && got != want)) abort();
    return 0;
}
