// The state of the search bound, in one record: how it reads the marks of the current search's
// texts, the tables made for that search, and the blocks they live in. resetVariantBound sets it
// back to this record's defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/sjis.h"
#include "support/work_buffer.h"

namespace kanvet::variant_bound {

// Which sound marks of a text join the character before them: per byte offset, 1 where such a mark
// begins. The texts the bound walks are the notation, the variant text a question is asked about,
// and a piece made of a replacement (and the mark after it).
struct MarkJoins {
    const char* base = nullptr;
    std::size_t length = 0;
    std::uint8_t* joins = nullptr;
};

// The most words the table of reach may take with the states inside kana runs (8 MiB).
constexpr std::size_t kMostReachWords = std::size_t{1} << 20;

// The texts and tables of the current search.
struct BoundTables {
    const SjisChar* reading = nullptr;  // the reading's characters
    std::size_t readingChars = 0;
    std::size_t rows = 0;         // rows of the tables: one per byte position and end, and the added kinds
    std::size_t plainStates = 0;  // prefix states outside a kana run: 2 * (readingChars + 1)
    std::size_t states = 0;       // every prefix state: the plain ones, then those inside a kana run
    // Per prefix state from plainStates on: where the kana run before it lies in the reading.
    const std::uint16_t* runBegin = nullptr;
    const std::uint16_t* runEnd = nullptr;
    bool fromEnd = false;       // the walk from the end is followed
    std::size_t endStates = 0;  // states of that walk (1 when it is not followed)
    std::size_t rowWords = 0;   // words of one row of reach
    // Row (i, s): the states in which the walk from the end can arrive at i over a tail from i
    // that can be laid over the reading from prefix state s.
    std::uint64_t* reach = nullptr;
    // Row i (startRowWords words): the states of the walk from the start from which some tail from
    // i can be walked without a kana run failing.
    std::uint64_t* startReach = nullptr;
    std::size_t startRowWords = 0;
    std::uint8_t* occurs = nullptr;  // per byte position: key occurrences at or after it (at most 255)
    // Per byte position: bit d is set when some tail from there, after a character of dash state d,
    // fails the dash check (under --).
    std::uint16_t* dashFails = nullptr;
    std::uint16_t* dashPasses = nullptr;  // the same, for some tail that passes the dash check
    bool dashesKnown = false;             // the dash states could be told apart: dashFails holds the answer
    // The matcher followed exactly (see exactStep), when every variant's walk from the end stops at
    // once: row i (exactRowWords words) holds the states from which some tail from i passes.
    bool exact = false;
    std::size_t exactEnd = 0;     // the notation's bytes up to where the walk from the end stopped
    std::size_t exactChars = 0;   // the reading's characters up to there
    bool exactCut = false;        // that walk matched some characters
    std::size_t exactStride = 0;  // exact states per mode: one more than the most reading characters before a cut
    std::size_t exactStates = 0;
    std::size_t exactRowWords = 0;
    std::uint64_t* exactAccepts = nullptr;
    std::uint64_t* exactFailures = nullptr;      // the same, for some tail that fails or is undecided
    std::uint64_t* exactSureFailures = nullptr;  // the same, for some tail that surely fails
    // Per exact run state (from exactRunsFrom on): where the run lies.
    const std::uint16_t* exactRunBegin = nullptr;
    const std::uint16_t* exactRunEnd = nullptr;
};

// The character classes, which the dash states name.
constexpr int kCharClassCount = WideSymbol + 1;

// The most distinct joining marks the exact states carry.
constexpr std::size_t kMostJoiningMarks = 8;

// How many answers of the dash check the bound keeps (a power of two).
constexpr std::size_t kDashAnswers = 2048;

// The joining marks that occur in the notation or the replacements of the current search (under
// -G), each as a terminated text.
struct JoiningMarks {
    std::size_t count = 0;
    char text[kMostJoiningMarks][3] = {};
};

// The matcher followed exactly with the walk from the end carried along (where [読み飛ばし] characters
// take part): per row, the cuts that walk can stop at and what the tails after each give.
struct EndsTable {
    bool used = false;  // the table is made for the current search
    std::size_t cuts = 0;
    std::size_t walkWords = 0;
    std::uint64_t* present = nullptr;  // per row: bit c set when row (i, c) holds states
    std::uint64_t* accepts = nullptr;  // row (i, c): the exact states from which some tail from i, cut at c, passes
    std::uint64_t* fails = nullptr;    // row (i, c): the same, for some tail that surely fails
    std::uint64_t* walks = nullptr;    // row i: the walk states after some whole tail from i
    std::uint8_t* failing = nullptr;   // per row: some tail from i fails the walk from the end
};

// How the bound reads the sound marks of the current search's texts.
struct MarkState {
    // The pair check converts every variant before matching it (kana/width conversion): the bound
    // then reads each character of a variant as its conversion.
    bool convertsVariants = false;
    // Under the conversion, sound marks stand in the notation or in replacements. A mark joins the
    // character before it in the variant when that one can take it: the matcher sees the two as
    // one, the joined kana. The bound reads the character before the mark as the joined kana and
    // passes the mark over; a mark that does not join is seen on its own.
    bool marksTakePart = false;
    // The marks that join in the notation, in the variant text a question is asked about, and in
    // the last piece made of a replacement.
    MarkJoins notationJoins;
    MarkJoins textJoins;
    MarkJoins pieceJoins;
    // Per byte position of the notation (and its end): the length of a sound mark that begins there
    // right after a character some key occurrence touches, else 0. Whether such a mark joins
    // depends on the variant: the last character of a replacement or the notation's own stands
    // before it.
    const std::uint8_t* markAfterTouched = nullptr;
    // Some replacement of a key that occurs in the notation holds a sound mark.
    bool marksInReplacements = false;
    // Per byte position: 0, or the row of kind 1 where the position has rows of every kind (kind k
    // is row kindRows[i] + k - 1; kind 0 is row i).
    const std::size_t* kindRows = nullptr;
    // The rows of every kind added past the notation's own (n + 1) for the current search.
    std::size_t kindRowsAdded = 0;
};

// The blocks the bound's tables and copies live in; each only grows while a run lasts.
struct BoundWork {
    WorkBuffer notationJoinWork;
    WorkBuffer textJoinWork;
    WorkBuffer pieceJoinWork;
    // The bytes of the notation that some key occurrence covers, and the other per-byte tables
    // made while the conversion is checked.
    WorkBuffer coveredWork;
    WorkBuffer touchedMarkWork;
    WorkBuffer opensWork;
    WorkBuffer kindRowWork;
    // The copies of pieces and of a question's variant text.
    WorkBuffer pieceTextWork;
    WorkBuffer questionTextWork;
    // The tables of BoundTables.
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
    // The character starts of a text the walk from the end reads.
    WorkBuffer startsWork;
    // The untouched tail of the notation as the matcher sees it, under the conversion.
    WorkBuffer convertedTailWork;
    // The tables of EndsTable, and the character starts of a piece or a question's text.
    WorkBuffer endsAcceptWork;
    WorkBuffer endsFailsWork;
    WorkBuffer endsPresentWork;
    WorkBuffer endsWalkWork;
    WorkBuffer endsFailWork;
    WorkBuffer pieceWork;
};

// Everything the bound keeps between its calls.
struct BoundState {
    MarkState marks;
    BoundTables tables;
    JoiningMarks joiningMarks;
    EndsTable ends;
    // Per character class: the code of a character of it that is no dash mark, or 0 (none found);
    // found once, when a search first follows the dash check.
    SjisChar dashStandIn[kCharClassCount] = {};
    bool dashStandInsFound = false;
    // The dash check's answers on a stand-in and the character after it, as the steps over texts
    // asked them: by the stand-in's state and the bytes written after it (0: none kept).
    struct DashAnswer {
        std::uint32_t key = 0;
        bool fails = false;
    };
    DashAnswer dashAnswers[kDashAnswers] = {};
    BoundWork work;
};

extern BoundState bound;

// Returns the first place q from begin on where the length reading characters at begin stand again
// with c right after them, q + length below limit: where a kana run at begin lies once the kana c
// joins it. Returns limit when there is none.
inline std::size_t runJoinedBy(std::size_t begin, std::size_t length, SjisChar c, std::size_t limit) {
    const SjisChar* reading = bound.tables.reading;
    for (std::size_t q = begin; q + length < limit; ++q)
        if (reading[q + length] == c && std::memcmp(reading + q, reading + begin, length * sizeof(SjisChar)) == 0)
            return q;
    return limit;
}

}  // namespace kanvet::variant_bound
