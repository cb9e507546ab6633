// The search bound that follows the matcher exactly with the walk from the end carried along.
//
// Where the walk from the end does not stop at the same place in every variant (it reaches the
// characters that keys touch), and [読み飛ばし] characters take part, where it stops is carried
// along instead. The walk from the end reads a tail from its last character; it either goes on
// over the whole tail (its state then tells how it goes on over the text before the tail), fails
// on a kana run, or stops at some character of the tail. Where it stops it has cut both texts: the
// reading after k characters from its end, and the variant after that character, having matched
// or passed over something or not. For each such cut the table holds the exact states from which
// the rest of the tail, up to the cut, passes: the cut tells the exact states how far the reading
// goes and whether a first walk that reaches it is undecided.
//
// Example: under -P with ・ a [読み飛ばし] character, the reading あいう, the notation 亜伊 and the
// table う・<-伊 (the variants 亜伊 and 亜う・). Row 4, the end, holds the walk state that has
// matched nothing. Row 2, before 伊: over the tail う・ the walk from the end passes ・ over and
// matches う inside a kana run, and goes on (a walk state of the row); over 伊 it stops at once,
// which makes cut 0 (no reading character matched from the end), with the exact states from
// which 伊 passes there: all but the walk states at 3 and the runs that end at 3. Row 0, before
// 亜: cut 0 again, through 亜伊, and a cut after う, where the walk that matched う stops at 亜:
// the reading is cut to あい, and 亜 fails only from Walk@2, WalkRun@2 and the runs that end at 2,
// where that reading is used up before it. The node 亜 (origin 2) reaches MiddleAfter@0, which
// cut 0 of row 2 passes: some variant below may pass.
#pragma once

#include <cstddef>
#include <string_view>

#include "match/bound_exact.h"
#include "match/bound_state.h"

namespace kanvet::variant_bound {

// What endsAnswer is asked: whether some variant may pass, or whether some variant surely fails.
enum class EndsQuestion { SomePasses, SomeFails };

// Makes the table of the exact states with the walk from the end carried along; returns false when
// it does not apply.
bool prepareEnds(std::string_view notation, const std::size_t* at, std::size_t boundaries);

// Returns true when some variant made from the text by substitutions at or after scan may pass
// the matcher (SomePasses; false: none can), or surely fails it (SomeFails; false: that cannot be
// told), by the table of prepareEnds.
bool endsAnswer(const char* text, std::size_t scan, std::size_t origin, EndsQuestion question);

}  // namespace kanvet::variant_bound
