// The search bound that follows the matcher exactly: exact states, their steps and their tables.
//
// The matcher first walks a text from its start, then from its end. When the walk from the end
// stops at the same place for every variant (inside the notation's tail that no key occurrence
// touches: the characters it matched, and the one it stopped at, are the same in every variant),
// the matcher then reads the rest from the start only, and each of its steps depends on the
// characters met so far: the walk from the start (a kana run it enters is matched whole, where it
// stands), the middle stage (passed characters, then the first literal character or kana run at
// its first place in the reading, at least one reading character on after passed characters), and
// the walk again from there. An exact state says which of these is under way and where in the
// reading; a run looked for is kept as where its first place so far lies, and moved on as the run
// grows (as under runState). The walk from the end having cut both texts, a first walk from the
// start that reaches either cut could have gone on past it: such a state is undecided.
//
// Under -G the middle stage passes over a [特殊漢字] mark that follows a passed kanji and is
// followed by a kanji inside the middle part; it reads one character ahead. The exact states
// carry that character of look-ahead: a mark met in the middle stage after a passed kanji waits
// in a state of its own (one per mark that occurs) until the next character tells whether it
// joins the kanji around it; at the cut it does not, the cut being the end of the middle part.
//
// Example: the reading あいう, the notation 亜伊宇江 and the table か<-伊. The walk from the end
// stops at once at 江 in every variant, so the cut is the end of both texts (no reading character
// matched from the end). Written as the mode without Exact, @ the reading position:
//   row 8, the end: passes from FirstWalk, FirstWalkRun, Walk and WalkRun @3 (the reading used
//     up), from the runs looked for that end at 3 and from every middle state; fails from the
//     other walk states and runs;
//   rows 6 and 4, before 江 and 宇: pass from the walk states @0 to @2, the runs that end before 3
//     and every middle state (the kanji are passed over); fail from the walk states @3 and the
//     runs that end at 3, which leave a kanji over;
//   rows 2 and 0: pass as row 4, and fail from every state, through the tail か宇江.
// Asked about the node 亜か (origin 4), the bound walks 亜か from FirstWalk@0: 亜 begins the middle
// stage (MiddleAfter@0) and か stands nowhere in the reading, so no variant below passes. The node
// 亜伊 reaches MiddleAfter@0, which row 4 passes and does not fail: every variant below passes.
#pragma once

#include <cstddef>
#include <string_view>

#include "match/bound_pieces.h"
#include "match/bound_state.h"

namespace kanvet::variant_bound {

enum ExactMode : int {
    ExactWalk = 0,          // walking from the start at reading position r, after a middle stage
    ExactWalkRun = 1,       // inside a kana run that walk entered; the run's next kana must stand at r
    ExactMiddle = 2,        // the middle stage at r, no passed character yet
    ExactMiddleAfter = 3,   // the middle stage at r, after passed characters
    ExactFirstWalk = 4,     // the first walk from the start, at r
    ExactFirstWalkRun = 5,  // inside a kana run the first walk entered
    kExactPlainModes = 6,   // without joining marks the runs looked for come after the modes above
    // Under -G, when some joining mark occurs:
    ExactMiddleAfterKanji = 6,  // the middle stage at r, the last passed character a kanji
    ExactMarkWaits = 7,         // from here on, one per mark: the mark met after a passed kanji waits
};
constexpr int kExactFailed = -1;

// The modes of the exact states in use.
inline std::size_t exactModes() {
    return bound.joiningMarks.count == 0 ? std::size_t{kExactPlainModes}
                                         : std::size_t{ExactMarkWaits} + bound.joiningMarks.count;
}

// The exact state of mode at reading position r.
inline int exactState(int mode, std::size_t r) {
    return static_cast<int>(static_cast<std::size_t>(mode) * bound.tables.exactStride + r);
}

// The first exact state of a run looked for.
inline std::size_t exactRunsFrom() { return exactModes() * bound.tables.exactStride; }

// Returns the exact state after the whole characters [p, end), from state e.
int exactStepText(int e, const char* p, const char* end);

// Returns 1 when the matcher passes a text whose characters up to the cut took it to state e, 0
// when it fails, -1 when that is undecided.
int exactPasses(int e);

// Returns true when the joining marks of the notation (character boundaries at[0..boundaries))
// and of the replacements of its key occurrences are few enough to carry (they are then in
// joiningMarks); stores in untouched where the tail that no key occurrence touches begins.
bool findMarksAndUntouched(std::string_view notation, const std::size_t* at, std::size_t boundaries,
                           std::size_t* untouched);

// Sets up the exact states for cuts with at most m reading characters before them, over rows of a
// table of rows rows; returns false when the table would grow too large.
bool setUpExactStates(std::size_t m, std::size_t rows);

// Makes the exact table for the notation (character boundaries at[0..boundaries)) and the reading;
// returns false when it does not apply.
bool prepareExact(const char* reading, std::string_view notation, const std::size_t* at, std::size_t boundaries);

// Returns true when the exact tables tell that neither the variant text nor any variant made from
// it by substitutions at or after scan can pass the matcher, its tail in row.
bool exactCannotPass(const char* text, std::size_t scan, std::size_t row);
// Returns true when the exact tables tell whether some of those variants fail the matcher (stored
// in someFail).
bool exactFailureDecided(const char* text, std::size_t scan, std::size_t row, bool* someFail);

}  // namespace kanvet::variant_bound
