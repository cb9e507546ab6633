// The four character lists of the configuration file. They only grow and live for the whole run.
// Every query asks whether a code is listed (or, for [漢字変換], which pair lists it first), so
// each list is kept as one bit per code, plus the value of the first pair of each key: a repeated
// entry, and every entry that a further load of the same file adds again, changes no answer and
// is not stored twice. Adding and asking cost one look-up each, whatever the number of loads.
#include "text/lists.h"

#include <cstring>

namespace kanvet {

std::uint8_t specialKanjiBits[kCodeBitsetBytes];
std::uint8_t skipCharBits[kCodeBitsetBytes];
std::uint8_t specialHiraganaBits[kCodeBitsetBytes];
std::uint64_t specialHiraganaChanges = 0;

namespace {

// [漢字変換]: the keys that have a pair, and the value of the first pair of each key.
std::uint8_t conversionKeyBits[kCodeBitsetBytes];
SjisChar conversionValues[65536];
// Counts every change of any list; never reset, so that a number seen once is never seen again.
std::uint64_t listsRevision = 0;
// Whether the [特殊平仮名] list holds an entry.
bool specialHiraganaListed = false;

// Marks code in bits.
void mark(std::uint8_t* bits, SjisChar code) {
    bits[code >> 3] = static_cast<std::uint8_t>(bits[code >> 3] | 1u << (code & 7));
}

}  // namespace

void addConversionPair(SjisChar key, SjisChar value) {
    ++listsRevision;
    // A later pair with the same key is never reached.
    if (codeInBitset(conversionKeyBits, key)) return;
    mark(conversionKeyBits, key);
    conversionValues[key] = value;
}

SjisChar convertChar(SjisChar code) { return codeInBitset(conversionKeyBits, code) ? conversionValues[code] : code; }

void addSpecialKanji(SjisChar code) {
    ++listsRevision;
    mark(specialKanjiBits, code);
}

void addSkipChar(SjisChar code) {
    ++listsRevision;
    mark(skipCharBits, code);
}

void addSpecialHiragana(SjisChar code) {
    ++listsRevision;
    ++specialHiraganaChanges;
    specialHiraganaListed = true;
    mark(specialHiraganaBits, code);
}

bool isJoiningKanjiMark(std::optional<CharClass> previous, const char* p) {
    if (previous != Kanji) return false;
    if (!codeInBitset(specialKanjiBits, charAt(p))) return false;
    return charClassAt(sjisAdvance(p, 1)) == Kanji;
}

void clearConfigurationLists() {
    ++listsRevision;
    if (specialHiraganaListed) ++specialHiraganaChanges;
    specialHiraganaListed = false;
    std::memset(conversionKeyBits, 0, sizeof conversionKeyBits);
    std::memset(specialKanjiBits, 0, sizeof specialKanjiBits);
    std::memset(skipCharBits, 0, sizeof skipCharBits);
    std::memset(specialHiraganaBits, 0, sizeof specialHiraganaBits);
}

std::uint64_t configurationListsRevision() { return listsRevision; }

}  // namespace kanvet
