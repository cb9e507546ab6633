// Field checks of one reading/notation pair: characters, lengths, quotes and length order.
#pragma once

#include <cstddef>
#include <string_view>

namespace kanvet {

// Returns true when the pair passes every stage (reading, notation, length order, matching): a
// reading of kana and a notation of kanji and kana, matched where they lie, told by the quick
// pair tests and checked at once; any other pair as checkFieldPairFully checks it.
bool checkFieldPair(std::string_view reading, std::string_view notation);
// Returns what checkFieldPair returns, and records the same faults, by the stages one by one.
bool checkFieldPairFully(std::string_view reading, std::string_view notation);
// Stores the prepared reading in *result (always); returns true when the reading is valid.
bool checkReading(char** result, std::string_view field);
// Returns true when no character of the reading is single-byte or kanji.
bool checkReadingChars(const char* text);
// Stores the prepared notation in *result (always); returns true when quotes and count pass.
bool checkNotation(char** result, std::string_view field);
// Returns the character count of the notation for the length order (skip characters left out under -P).
long notationLength(const char* text);

}  // namespace kanvet
