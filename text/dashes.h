// The dash rule: where the long-vowel mark and the full-width minus may stand.
#pragma once

namespace kanvet {

// Returns true when ー follows kana and － follows a full-width letter, digit or symbol (under --);
// adds the dash error and returns false otherwise.
bool checkDashes(const char* text);
// Returns what checkDashes returns; records nothing.
bool dashesAllowed(const char* text);

// Where the dash rule stands after some characters: whether a mark has failed, and the class of
// the last character (-1: none yet), which is all that the rest of a text is checked against.
struct DashState {
    bool failed = false;
    int previous = -1;
};
// Returns the state after the characters of [begin, end) (walked as checkDashes walks them; a lead
// byte at end - 1 is read alone), from state. Adds no error.
DashState dashStateAfter(DashState state, const char* begin, const char* end);

}  // namespace kanvet
