// The relaxed tables of the search bound: a table of which scan positions and prefix states can still
// lead to a variant that the matcher might pass.
//
// A prefix state is how far the reading has been used (j, in characters) and whether a run of
// wildcard characters is waiting for its reading character; it is encoded as 2 * j + pending.
// Literal characters are matched at the first fitting reading character, which leaves the most
// room for the rest, so one state per prefix suffices. [読み飛ばし] characters under -P and
// [特殊漢字] marks under -G may be passed over or matched by the matcher; the bound asks nothing of
// them, so it never refuses a variant the matcher could pass.
//
// Where no [読み飛ばし] character takes part, the bound also follows the matcher's walk from the
// end of a variant (the literal suffix): where the last characters agree, a kana run ending there
// must agree whole, or the variant fails. Within what the walk from the start leaves over this is
// the matcher's own suffix walk; beyond it the variant and the reading are equal, so the walk
// cannot fail there. The walk from the end reads the tail of a variant first, so the table keeps,
// for every scan position and prefix state, the states in which that walk can arrive at the scan
// position: 0 when it has stopped, else 1 + 2k (k reading characters matched) plus 1 inside a run.
// The matcher's walk from the start (the literal prefix) comes first and is followed exactly, in
// a table of its own: a variant whose walk from the start fails a kana run fails.
//
// Example: the reading あいう, the notation 亜伊 and the table う<-伊 (the variants 亜伊 and 亜う).
// Written j, j+ (a wildcard run waiting) or run[b,e) (a kana run laid over the reading characters
// b to e), the prefix states of each row keep these states of the walk from the end (stop, or k
// characters matched, kr inside a kana run):
//   row 4, the end: every prefix state but 3+ (a wildcard run with no reading character left),
//     each with 0: the walk from the end has matched nothing yet;
//   row 2, before 伊: 0, 0+, 1, 1+, 2, run[0,2) and run[1,2) keep stop (over 伊, which is not
//     the reading's last う) and 1r (over う, matched from the end as a kana run); 2+ and
//     run[0,1) keep stop only (う after them would need a fourth reading character, or the run
//     あう); 3 and the runs ending at 3 keep nothing;
//   row 0, before 亜: the same prefix states keep stop only, as 亜 stops the walk from the end.
// Asked about the node 亜 (origin 2), the bound steps 亜 from 0 to 0+, whose states in row 2 go on
// over 亜 without failing: some variant below may pass, and the search goes on there.
#pragma once

#include <cstddef>
#include <string_view>

#include "match/bound_pieces.h"
#include "match/bound_state.h"

namespace kanvet::variant_bound {

// The state after a character that cannot be laid over the reading.
constexpr int kDead = -1;

constexpr int kEndFailed = -1;
constexpr int kEndStopped = 0;

// The character boundaries of the notation, as the scan walks them.
struct Boundaries {
    std::size_t* at;
    std::size_t count;
    bool skipTakesPart;  // a [読み飛ばし] character (under -P) stands in the notation or a replacement
};

// Step 2: the reading's characters, and the sizes of the tables for a notation of n bytes.
void takeReading(const char* reading, std::size_t n);

// Step 3: the character boundaries of the notation; every key that occurs there and its
// replacement must be whole, or the walks would see the variants differently (false).
bool findBoundaries(std::string_view notation, Boundaries* found);

// Step 4: the walk from the end, followed unless [読み飛ばし] characters take part, and the states
// inside kana runs, unless their table would grow too large (a long reading).
void setUpRunStates(bool skipTakesPart);

// Step 5: the relaxed tables, cleared, for a notation of n bytes (walkStates: the states of the walk
// from the start they follow, 0 where the matcher is followed exactly); the last row holds what a
// variant's end gives.
void clearRelaxedTables(std::size_t n, std::size_t walkStates);

// Step 6: fills the relaxed tables from the notation's end to its start: the key occurrences from
// each boundary on, and per row what the tails over each piece from it give (the unchanged
// character, then each replacement).
void fillRelaxedTables(std::string_view notation, const Boundaries& boundaries, std::size_t walkStates);

// Returns true when the relaxed tables tell that neither the variant text nor any variant made
// from it by substitutions at or after scan can pass the matcher, its tail in row.
bool relaxedCannotPass(const char* text, std::size_t scan, std::size_t row);

}  // namespace kanvet::variant_bound
