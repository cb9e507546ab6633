// The state of the search bound.
#include "match/bound_state.h"

namespace kanvet::variant_bound {

bool convertsVariants = false;
bool marksTakePart = false;
MarkJoins notationJoins;
MarkJoins textJoins;
MarkJoins pieceJoins;
WorkBuffer notationJoinWork;
WorkBuffer textJoinWork;
WorkBuffer pieceJoinWork;
const std::uint8_t* markAfterTouched = nullptr;
bool marksInReplacements = false;
const std::size_t* kindRows = nullptr;
std::size_t kindRowsAdded = 0;
WorkBuffer coveredWork;
WorkBuffer touchedMarkWork;
WorkBuffer opensWork;
WorkBuffer kindRowWork;
WorkBuffer pieceTextWork;
WorkBuffer questionTextWork;
Bound bound;
WorkBuffer readingWork;
WorkBuffer runWork;
WorkBuffer exactWork;
WorkBuffer exactFailWork;
WorkBuffer exactSureFailWork;
WorkBuffer dashPassWork;
WorkBuffer exactRunWork;
WorkBuffer reachWork;
WorkBuffer occursWork;
WorkBuffer dashWork;
WorkBuffer boundaryWork;
WorkBuffer startWork;
WorkBuffer startsWork;
WorkBuffer convertedTailWork;
SjisChar dashStandIn[kCharClassCount];
bool dashStandInsFound = false;
JoiningMarks joiningMarks;
const std::uint16_t* exactRunBegin = nullptr;
const std::uint16_t* exactRunEnd = nullptr;
EndsTable endCuts;
WorkBuffer endsAcceptWork;
WorkBuffer endsFailsWork;
WorkBuffer endsPresentWork;
WorkBuffer endsWalkWork;
WorkBuffer endsFailWork;
WorkBuffer pieceWork;

}  // namespace kanvet::variant_bound
