// The search over notation variants under -Y: depth first, the unchanged variant first, then every
// key occurrence from the scan position on.
#pragma once

#include <cstddef>

#include "match/substitution.h"

namespace kanvet {

// Returns true when the pair is consistent: checkPair directly, or under -Y any variant.
bool matchEntry(const char* reading, const char* notation);

// One candidate notation of the substitution search.
struct Variant {
    char* text;          // NUL-terminated, a checkedTableMalloc block owned by whoever made the variant
    std::size_t length;  // bytes of text
    std::size_t scan;    // byte offset from which further substitutions may be applied
};

// Returns true when the variant or one of the variants made from it passes (depth first,
// the unchanged variant first, then every key occurrence from the scan position on; under -X
// through expandExactly). Without -D, subtrees in which no variant can pass are not walked: the
// answer and the codes added are those of trying every variant.
bool expandVariants(Variant variant);
// Sets how many variants a search tries before it asks whether whole subtrees can be passed over
// (16; tests set 0 so that the bound is asked from the first variant on).
void setVariantsBeforeBound(long count);
// Returns what expandVariants returns, trying every variant one by one (the plain search).
bool expandEveryVariant(Variant variant);
// Returns what matchEntry returns, with the plain search under -Y.
bool matchEntryByEnumeration(const char* reading, const char* notation);
// Under -X: returns true when the variant or one made from it equals the reading of the current
// search byte for byte; adds error 1 when the variant itself does not.
bool expandExactly(const Variant& variant);
// Returns a new variant: the key of entry at variant's scan position replaced by the entry's
// replacement, scanning on after it. The caller owns the new text.
Variant makeVariant(const Variant& variant, const SubstitutionEntry& entry);
// Returns the reading that the variants of the current search are checked against.
const char* currentVariantReading();
// Polls the keyboard (unless the input is standard input) and acts on a recorded interrupt;
// called after every failed variant, so a long search stays interruptible.
void pollBetweenVariants();
// Returns true when the variant passes against the reading of the current search: exactly
// equal under -X, else through checkPair.
bool checkVariant(const Variant& variant);

}  // namespace kanvet
