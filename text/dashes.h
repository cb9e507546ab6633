// The dash rule: where the long-vowel mark and the full-width minus may stand.
#pragma once

namespace kanvet {

// Returns true when ー follows kana and － follows a full-width letter, digit or symbol (under --);
// adds the dash error and returns false otherwise.
bool checkDashes(const char* text);
// Returns what checkDashes returns; records nothing.
bool dashesAllowed(const char* text);

}  // namespace kanvet
