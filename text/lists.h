// The four character lists of the configuration file and their queries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "support/sjis.h"

namespace kanvet {

// Adds a [漢字変換] pair: key (notation side) becomes value, unless key already has a pair.
void addConversionPair(SjisChar key, SjisChar value);
// Returns the value of the first pair whose key is code, or code itself.
SjisChar convertChar(SjisChar code);
// Adds code to the [特殊漢字] list (a code listed already stays listed once).
void addSpecialKanji(SjisChar code);
// Adds code to the [読み飛ばし] list (a code listed already stays listed once).
void addSkipChar(SjisChar code);
// Adds code to the [特殊平仮名] list (a code listed already stays listed once).
void addSpecialHiragana(SjisChar code);
// Returns true when previous is Kanji, the character at p is in the [特殊漢字] list and the
// character after it is of basic class Kanji. An empty optional means no previous character.
bool isJoiningKanjiMark(std::optional<CharClass> previous, const char* p);
// The three single-character lists, one bit per code: a code is listed when its bit is set.
constexpr std::size_t kCodeBitsetBytes = 65536 / 8;
extern std::uint8_t specialKanjiBits[kCodeBitsetBytes];
extern std::uint8_t skipCharBits[kCodeBitsetBytes];
extern std::uint8_t specialHiraganaBits[kCodeBitsetBytes];
// Counts every change of the [特殊平仮名] list alone; read through specialHiraganaRevision.
extern std::uint64_t specialHiraganaChanges;

// Returns true when code is marked in bits.
inline bool codeInBitset(const std::uint8_t* bits, SjisChar code) { return (bits[code >> 3] >> (code & 7) & 1) != 0; }
// Returns true when the character at p is in the [読み飛ばし] list.
inline bool isSkipChar(const char* p) { return codeInBitset(skipCharBits, charAt(p)); }
// Returns true when code is in the [特殊平仮名] list.
inline bool isSpecialHiragana(SjisChar code) { return codeInBitset(specialHiraganaBits, code); }
// Empties every list: before an input that names its configuration (--config, --no-config), and
// when a run starts again in the same process.
void clearConfigurationLists();
// Returns a number that changes whenever a list may have changed (an entry added, the lists
// emptied): the same number twice means the lists were not touched in between.
std::uint64_t configurationListsRevision();
// Returns a number that changes whenever the [特殊平仮名] list may have changed: an entry added, or
// the list emptied while it held one (emptying an empty list changes nothing).
inline std::uint64_t specialHiraganaRevision() { return specialHiraganaChanges; }

}  // namespace kanvet
