// Quote-aware text operations that follow the quoting convention of fields.
#pragma once

namespace kanvet {

// Removes one pair of enclosing double quotes in place; returns true when it did.
bool stripQuotes(char* text);
// Returns the number of characters, a doubled quote counting once.
long countQuotedChars(const char* text);
// Returns the bytes of the first n characters counted as countQuotedChars counts them.
long quotedPrefixBytes(const char* text, long n);
// Copies the first n counted characters of src into dst, terminated; returns dst.
char* copyQuotedPrefix(char* dst, const char* src, long n);
// copyQuotedPrefix, then stripQuotes on dst.
void copyQuotedPrefixStripped(char* dst, const char* src, long n);
// Returns a new text with every doubled double quote made single.
char* unescapeQuotes(const char* text);
// Makes every doubled double quote of text single, in place; returns text.
char* unescapeQuotesInPlace(char* text);

}  // namespace kanvet
