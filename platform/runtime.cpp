// The run-time: command-line words, integer conversion, error stop, heap.
#include "platform/runtime.h"

#include <stdlib.h>

#include "platform/pc.h"

namespace rt {

// Gives the program its language services over the pc layer: command-line words and the program's
// end pass through to it, val turns text into integers, and get_mem and free_mem wrap malloc and
// free. A failed allocation goes through run_error to pc::machine_exit, so get_mem's callers see
// no null.
int dos_error = 0;

void start() { dos_error = 0; }

int param_count() { return pc::arg_count(); }

void param_str(int i, MaxString& word) { word.assign(i >= 1 && i <= pc::arg_count() ? pc::arg_text(i) : ""); }

bool val(const char* text, unsigned len, int32_t& value) {
    unsigned i = 0;
    while (i < len && text[i] == ' ') ++i;
    bool negative = false;
    if (i < len && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    bool hex = false;
    if (i < len && text[i] == '$') {
        hex = true;
        ++i;
    }
    // Blanks, a sign or "$" with no digit after them are no number. On every false return value
    // keeps what it held.
    if (i == len) return false;
    // Up to 80000000h (the magnitude of the most negative value); a value
    // below limit takes one more digit within 32 bits.
    const uint32_t limit = hex ? 0x08000000u : 214748364u;
    uint32_t v = 0;
    for (; i < len; ++i) {
        char c = text[i];
        unsigned digit;
        const char lower = static_cast<char>(c | 0x20);
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (hex && lower >= 'a' && lower <= 'f') {
            digit = static_cast<unsigned>(lower - 'a' + 10);
        } else {
            return false;
        }
        // Tested before the multiplication, so that v cannot wrap: "2147483648" reaches 214748364,
        // passes, and becomes exactly 80000000h.
        if (v > limit) return false;
        v = v * (hex ? 16 : 10) + digit;
        if (v > 0x80000000u) return false;
    }
    if (!negative && v > 0x7FFFFFFFu) return false;
    // Negated as unsigned: 80000000h yields itself, which is -2147483648.
    value = negative ? static_cast<int32_t>(0 - v) : static_cast<int32_t>(v);
    return true;
}

void halt(int status) { pc::machine_exit(status); }

void run_error(int number) {
    // Room for 14 characters, at most 11 of number and the NUL: 26 bytes.
    char text[32] = "Runtime error ";
    unsigned n = static_cast<unsigned>(strlen(text));
    n += format_decimal(number, text + n);
    text[n] = '\0';
    pc::machine_exit(number, text);
}

void* get_mem(size_t size) {
    void* block = malloc(size);
    if (block == nullptr) run_error(ERR_HEAP_OVERFLOW);
    return block;
}

void free_mem(void* block) { free(block); }

}  // namespace rt
