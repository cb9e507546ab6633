// A bound on the substitution search: tells when no variant of a whole subtree can pass the matcher.
//
// Whatever the matcher's stages do with a text, every literal character of the notation (hiragana,
// and under -K letters, digits, katakana and symbols) is matched with an equal reading character,
// in order, and every run of wildcard characters stands for at least one reading character between
// the literal ones around it. A variant that cannot be laid over the reading so fails the matcher.
// Past its scan position a variant is the untouched tail of the notation, so whether some variant
// of a subtree can be laid over the reading depends only on the text before the scan position
// (through one small state) and on where in the notation the scan stands; the bound answers this
// for every pair at once from one table made per search.
#pragma once

#include <cstddef>

namespace kanvet {

// Prepares the bound for a search over the variants of notation against reading; returns false
// when the bound does not apply to these texts and options (the search then tries every variant).
bool prepareVariantBound(const char* reading, const char* notation);
// Returns true when neither the variant text nor any variant made from it by substitutions at or
// after scan can pass the matcher. The bytes of text from scan on are the notation's bytes from
// origin on.
bool variantsCannotPass(const char* text, std::size_t scan, std::size_t origin);
// Returns how many key occurrences of the table lie in the notation at or after origin (at most
// 255): the variant whose scan stands there has at least that many variants made from it.
unsigned keyOccurrencesFrom(std::size_t origin);
// Under --: returns true when the bound tells whether some of the variant text and the variants
// made from it by substitutions at or after scan fail the dash check (stored in someFail) and
// whether all of them do (allFail). The bytes of text from scan on are the notation's from origin on.
bool dashCheckDecided(const char* text, std::size_t scan, std::size_t origin, bool* someFail, bool* allFail);
// Returns true when the bound tells whether some of those variants fail the matcher (stored in
// someFail): where it follows the matcher exactly.
bool matcherFailureDecided(const char* text, std::size_t scan, std::size_t origin, bool* someFail);
// Forgets the bound's tables, marks and blocks: when a run starts again in the same process.
void resetVariantBound();

}  // namespace kanvet
