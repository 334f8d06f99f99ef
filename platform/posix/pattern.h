// DOS name patterns for the directory search.  Internal to the services.
#pragma once

namespace pc::detail {

// True when the pattern holds "*" or "?".
bool has_wildcards(const char* pattern, unsigned len);

// Matches a name against a DOS pattern: "*" stands for any run of
// characters, "?" for exactly one; everything else matches itself, case
// counting.  A pattern that ends in ".*" also matches the names that its part
// before ".*" matches on its own, as DOS lets "NAME.*" find a name without an
// extension: so "*.*" matches every name, dotted or not.
bool pattern_matches(const char* pattern, unsigned plen, const char* name, unsigned nlen);

}  // namespace pc::detail
