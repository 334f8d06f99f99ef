// DOS name patterns.
#include "platform/posix/pattern.h"

namespace pc::detail {
namespace {

// "*" and "?" matching, iteratively: on a mismatch after a "*", that star
// takes one more character and matching resumes behind it.
bool glob(const char* p, unsigned plen, const char* n, unsigned nlen) {
    unsigned pi = 0, ni = 0;
    unsigned star = plen, resume = 0;  // star == plen: no "*" seen yet
    while (ni < nlen) {
        if (pi < plen && p[pi] == '*') {
            star = pi++;
            resume = ni;
        } else if (pi < plen && (p[pi] == '?' || p[pi] == n[ni])) {
            ++pi, ++ni;
        } else if (star != plen) {
            pi = star + 1;
            ni = ++resume;
        } else {
            return false;
        }
    }
    while (pi < plen && p[pi] == '*') ++pi;
    return pi == plen;
}

}  // namespace

bool has_wildcards(const char* pattern, unsigned len) {
    for (unsigned i = 0; i < len; ++i)
        if (pattern[i] == '*' || pattern[i] == '?') return true;
    return false;
}

bool pattern_matches(const char* pattern, unsigned plen, const char* name, unsigned nlen) {
    if (glob(pattern, plen, name, nlen)) return true;
    return plen >= 2 && pattern[plen - 2] == '.' && pattern[plen - 1] == '*' &&
           glob(pattern, plen - 2, name, nlen);
}

}  // namespace pc::detail
