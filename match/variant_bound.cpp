// The bound on the substitution search, made per search from its parts: the marks under the
// conversion, the relaxed tables, the dash states, and the matcher followed exactly, with or without
// the walk from the end carried along.
#include "match/variant_bound.h"

#include <string_view>

#include "match/bound_dashes.h"
#include "match/bound_ends.h"
#include "match/bound_exact.h"
#include "match/bound_marks.h"
#include "match/bound_pieces.h"
#include "match/bound_state.h"
#include "match/bound_tables.h"
#include "support/flags.h"

namespace kanvet {

using namespace variant_bound;

bool prepareVariantBound(const char* reading, const char* notation) {
    if (!followVariants(reading, notation)) return false;
    const std::string_view notationText(notation);
    takeReading(reading, notationText.size());
    Boundaries boundaries{};
    if (!findBoundaries(notationText, &boundaries)) return false;
    setUpRunStates(boundaries.skipTakesPart);
    // Where the matcher can be followed exactly, the tables of the walks from either end are not needed.
    bound.tables.exact = boundaries.count > 0 && prepareExact(reading, notationText, boundaries.at, boundaries.count);
    // Where skipped characters keep the relaxed tables from following the walk from the end, the
    // matcher is followed with that walk carried along.
    bound.ends.used =
        !bound.tables.exact && boundaries.skipTakesPart && prepareEnds(notationText, boundaries.at, boundaries.count);
    if (bound.tables.exact) bound.tables.states = 0;
    const std::size_t walkStates = bound.tables.exact ? 0 : 2 * (bound.tables.readingChars + 1) + 1;
    clearRelaxedTables(notationText.size(), walkStates);
    fillRelaxedTables(notationText, boundaries, walkStates);
    return true;
}

namespace {

// Returns what variantsCannotPass returns for the variant text, its tail in row.
bool partCannotPass(const char* text, std::size_t scan, std::size_t row) {
    if (bound.tables.exact) return exactCannotPass(text, scan, row);
    if (relaxedCannotPass(text, scan, row)) return true;
    return bound.ends.used && !endsAnswer(text, scan, row, EndsQuestion::SomePasses);
}

// Returns what matcherFailureDecided returns for the variant text, its tail in row.
bool partMatcherFailureDecided(const char* text, std::size_t scan, std::size_t row, bool* someFail) {
    // A variant that surely fails is found where the walk from the end is carried along.
    if (bound.ends.used && endsAnswer(text, scan, row, EndsQuestion::SomeFails)) {
        *someFail = true;
        return true;
    }
    if (!bound.tables.exact) return false;
    return exactFailureDecided(text, scan, row, someFail);
}

}  // namespace

bool variantsCannotPass(const char* text, std::size_t scan, std::size_t origin) {
    bool cannot = true;
    visitQuestion(text, scan, origin,
                  [&](const char* t, std::size_t s, std::size_t row) { cannot = cannot && partCannotPass(t, s, row); });
    return cannot;
}

unsigned keyOccurrencesFrom(std::size_t origin) { return bound.tables.occurs[origin]; }

bool dashCheckDecided(const char* text, std::size_t scan, std::size_t origin, bool* someFail, bool* allFail) {
    if (!bound.tables.dashesKnown) return false;
    *someFail = false;
    *allFail = true;
    visitQuestion(text, scan, origin, [&](const char* t, std::size_t s, std::size_t row) {
        const int d = dashStepText(kNoCharBefore, t, t + s);
        *someFail = *someFail || dashFailsFrom(row, d);
        *allFail = *allFail && !dashPassesFrom(row, d);
    });
    return true;
}

bool matcherFailureDecided(const char* text, std::size_t scan, std::size_t origin, bool* someFail) {
    // Some part that surely holds a failing variant tells; otherwise every part must tell that none does.
    bool some = false, undecided = false;
    visitQuestion(text, scan, origin, [&](const char* t, std::size_t s, std::size_t row) {
        if (some) return;
        bool partSome = false;
        if (!partMatcherFailureDecided(t, s, row, &partSome))
            undecided = true;
        else
            some = partSome;
    });
    *someFail = some;
    return some || !undecided;
}

void resetVariantBound() { bound = BoundState{}; }

}  // namespace kanvet
