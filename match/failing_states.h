// The failing states of the substitution search: subtrees that were tried whole without a passing
// variant, remembered so that a subtree in the same state is settled without trying it again. A
// subtree is a node with every variant below it, or the rest of a node's loop from a scan position
// on (the children made there and further on); a rest in a state fails where a node in that state
// fails, so both are remembered in one set.
//
// The variants below a node of the search are the text before its scan position followed by every
// tail that the notation from the node's origin gives; the node's state is that origin with what
// the rest of the check can still tell of the text before the scan position. Where the pair check
// hands the matcher the variant as it is, the matcher's walk from the start has gone over a stable
// part of that text (every character but the last one or two, or all of them where the last is a
// whole double-byte character that no kana run or mark joins to what follows) in one way only:
// what it passed over is summed up by where in the reading it stands (past a kana run it matched
// so far, by where that run leaves the reading), and the text from there on is kept as it is. The
// walk sees every literal character in the reading or fails on it, and so does every later stage
// of the matcher; a literal character of the stable part that the reading lacks thus fails every
// variant below, and the state keeps only what the dash rule still asks of the text. Otherwise
// (under a conversion, which may join a later character to an earlier one) the whole text before
// the scan position is the state.
//
// Example: the reading あいう, the notation 亜伊宇江 and the table か<-伊. The node whose text before
// the scan position is 亜か (origin 4, before 宇) keeps: where the walk from the start stopped (at
// 亜, the reading at 0); for every place of the reading's end, that the middle stage has passed a
// kanji and searches from the reading's start; what the matcher answers where the walk from the
// end comes back into 亜; and か as it stands, since the character after it may still join or pair
// with it. Any other text ending in a kanji and か that the walk leaves the same way is the same state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kanvet {

// A state of the current search: where its key lies among the keys kept, and the key's hash.
struct FailingState {
    std::uint64_t hash = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Forgets every state remembered: a new search against reading begins.
void startFailingStates(const char* reading);
// Returns the state of the search node whose variant text has its scan position at scan and
// stands at origin of the notation (its bytes from scan on are the notation's from origin on).
FailingState failingStateOf(const char* text, std::size_t scan, std::size_t origin);
// Returns true when a subtree in the state was tried whole and no variant passed; *codes and *count
// then hold the codes its variants listed that were not listed before it.
bool failedBefore(const FailingState& state, const std::uint16_t** codes, std::size_t* count);
// Remembers that the subtree in the state was tried whole and no variant passed, listing the count
// codes (at most two: the mismatch and the dash fault, in the order they came).
void rememberFailed(const FailingState& state, const std::uint16_t* codes, std::size_t count);
// Holds the state of a subtree whose trial begins, listed codes listed before it, until the trial ends.
void holdFailing(const FailingState& state, std::uint16_t listed);
// Returns how many states are held.
std::size_t heldFailing();
// Ends the trials of the states held since mark (heldFailing before them): when failed, remembers
// each as failed with the codes codes[listed, count) of the list, in the order they came.
void endHeldFailing(std::size_t mark, bool failed, const std::uint16_t* codes, std::size_t count);
// Releases every state and key: when a run starts again in the same process.
void resetFailingStates();

}  // namespace kanvet
