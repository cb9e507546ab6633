// Field checks of one reading/notation pair: characters, lengths, quotes and length order.
#pragma once

#include <cstddef>

namespace kanvet {

// Returns true when the pair passes every stage (reading, notation, length order, matching).
bool checkFieldPair(const char* reading, std::size_t readingLength, const char* notation, std::size_t notationLength);
// Stores the prepared reading in *result (always); returns true when the reading is valid.
bool checkReading(char** result, const char* field, std::size_t length);
// Returns true when no character of the reading is single-byte or kanji.
bool checkReadingChars(const char* text);
// Stores the prepared notation in *result (always); returns true when quotes and count pass.
bool checkNotation(char** result, const char* field, std::size_t length);
// Returns the character count of the notation for the length order (skip characters left out under -P).
long notationLength(const char* text);

}  // namespace kanvet
