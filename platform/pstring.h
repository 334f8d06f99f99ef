// Length-prefixed strings with a declared maximum.
//
// A PString<MAX> is laid out exactly as the programs expect in memory: one
// length byte followed by MAX character bytes (no terminator), so that an
// array of PString<58> is an array of 59-byte slots.  LString<MAX> is the long
// form for path texts, with a 16-bit length.  Every assignment or append cuts
// the text at MAX characters.  Character positions are counted from 1.
#pragma once

#include <stdint.h>
#include <string.h>

#include "machine_limits.h"  // the machine's own, found through the include path

template <unsigned MAX, typename LEN>
struct BoundedString {
    static_assert(MAX >= 1, "a string holds at least one character");
    LEN len;
    char ch[MAX];

    static constexpr unsigned max_length() { return MAX; }
    unsigned length() const { return len; }
    bool empty() const { return len == 0; }
    const char* data() const { return ch; }
    char* data() { return ch; }

    // Character at position i, counted from 1; 0 outside the text.
    char at(unsigned i) const { return (i >= 1 && i <= len) ? ch[i - 1] : '\0'; }
    void set_at(unsigned i, char c) {
        if (i >= 1 && i <= len) ch[i - 1] = c;
    }

    void clear() { len = 0; }
    void assign(const char* text, unsigned n) {
        if (n > MAX) n = MAX;
        if (n > 0) memmove(ch, text, n);
        len = static_cast<LEN>(n);
    }
    void assign(const char* text) { assign(text, static_cast<unsigned>(strlen(text))); }
    template <unsigned M2, typename L2>
    void assign(const BoundedString<M2, L2>& other) { assign(other.ch, other.len); }

    void append(const char* text, unsigned n) {
        unsigned room = MAX - len;
        if (n > room) n = room;
        if (n > 0) memmove(ch + len, text, n);
        len = static_cast<LEN>(len + n);
    }
    void append(const char* text) { append(text, static_cast<unsigned>(strlen(text))); }
    void append(char c) { append(&c, 1); }
    template <unsigned M2, typename L2>
    void append(const BoundedString<M2, L2>& other) { append(other.ch, other.len); }
    // Appends n copies of c (as far as there is room).
    void append_fill(char c, unsigned n) {
        while (n-- > 0 && len < MAX) ch[len++] = c;
    }

    // Keeps the first n characters (no effect when the text is shorter).
    void cut(unsigned n) {
        if (n < len) len = static_cast<LEN>(n);
    }

    bool equals(const char* text) const {
        size_t n = strlen(text);
        return n == len && memcmp(ch, text, n) == 0;
    }
    template <unsigned M2, typename L2>
    bool equals(const BoundedString<M2, L2>& other) const {
        return other.len == len && memcmp(ch, other.ch, len) == 0;
    }

    // Copies the text into a NUL-terminated buffer of cap bytes (cut to fit).
    const char* c_str(char* out, unsigned cap) const {
        unsigned n = len < cap - 1 ? len : cap - 1;
        memcpy(out, ch, n);
        out[n] = '\0';
        return out;
    }
};

template <unsigned MAX>
using PString = BoundedString<MAX, uint8_t>;
template <unsigned MAX>
using LString = BoundedString<MAX, uint16_t>;

// The common sizes.
using MaxString = PString<255>;
// A full path text, as long as the machine allows (machine_limits.h).
using PathText = LString<pc::PATH_MAX_CHARS>;

// Compares two texts as unsigned bytes, the first difference deciding; a text
// that is a prefix of the other is less.  Negative, zero or positive.
inline int compare_text(const char* a, unsigned alen, const char* b, unsigned blen) {
    unsigned n = alen < blen ? alen : blen;
    for (unsigned i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return alen == blen ? 0 : (alen < blen ? -1 : 1);
}

template <unsigned M1, typename L1, unsigned M2, typename L2>
int compare_text(const BoundedString<M1, L1>& a, const BoundedString<M2, L2>& b) {
    return compare_text(a.ch, a.len, b.ch, b.len);
}

// Writes n in decimal, without leading blanks or zeros, into out (at least 12
// bytes); returns the number of characters written (no terminator).
inline unsigned format_decimal(int32_t n, char* out) {
    char tmp[12];
    unsigned k = 0;
    uint32_t v = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    do {
        tmp[k++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    unsigned w = 0;
    if (n < 0) out[w++] = '-';
    while (k > 0) out[w++] = tmp[--k];
    return w;
}

template <unsigned M, typename L>
void append_decimal(BoundedString<M, L>& s, int32_t n) {
    char buf[12];
    s.append(buf, format_decimal(n, buf));
}

// Appends n in decimal with at least two digits ("05").
template <unsigned M, typename L>
void append_two_digits(BoundedString<M, L>& s, int32_t n) {
    if (n >= 0 && n < 10) s.append('0');
    append_decimal(s, n);
}
