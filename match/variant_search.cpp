// The search over notation variants: one depth-first loop, which asks before every subtree whether
// it can be settled without trying its variants (never under -D, nor in the plain search).
#include "match/variant_search.h"

#include <cstdint>
#include <cstring>

#include "match/failing_states.h"
#include "match/pair_check.h"
#include "match/variant_bound.h"
#include "report/errors.h"
#include "support/flags.h"
#include "support/memory.h"
#include "support/process.h"
#include "support/sjis.h"
#include "support/streams.h"
#include "support/terminal.h"
#include "support/work_buffer.h"

namespace kanvet {

namespace {

// The reading that every variant of the current search is checked against.
const char* variantReading = nullptr;

// The root variant of the current search: a copy of the notation, in a block kept for every search.
WorkBuffer rootWork;

// Returns the root variant of a search over notation (its copy in rootWork, with the two spare
// terminators every variant has).
Variant rootVariant(const char* notation) {
    const std::size_t length = std::strlen(notation);
    char* text = reserveWork(rootWork, length + 3);
    std::memcpy(text, notation, length);
    std::memset(text + length, 0, 3);
    return Variant{text, length, 0};
}

// The variants a search tries one by one before it asks the bound or remembers failing states:
// most searches end sooner.
long variantsBeforeBound = 16;

// What one search knows beyond its variants.
struct SearchRun {
    bool settles;        // subtrees may be settled without trying them (not under -D or in the plain search)
    const char* origin;  // the text whose bytes from the root's scan on the origins count from
    long checked;        // variants checked so far
    int bound;           // 0: not asked yet, 1: in use, -1: does not apply
    bool remembers;      // failing states are remembered
    bool hasTable;       // the substitution table exists (a variant may have children)
};

// Returns true when the bound settles the subtree below the variant (the variant itself checked
// and failed): none can pass (every one fails the matcher, or every one fails the dash check), and
// the codes they would add are added here. A variant passes both or adds 1, 6 or both; the variant
// itself failed, so the code of the check that all of them fail is listed already (or cannot be any
// more), and only the other one can come: it is added when some variant of the subtree fails that
// check. A subtree where that cannot be told is tried, unless the code cannot be added any more.
bool boundSettles(const Variant& variant, std::size_t origin, SearchRun& run) {
    if (run.bound == 0) run.bound = prepareVariantBound(variantReading, run.origin) ? 1 : -1;
    if (run.bound != 1) return false;
    // Below two key occurrences trying the few variants is cheaper than asking.
    const unsigned occurrences = keyOccurrencesFrom(origin);
    if (occurrences < 2) return occurrences == 0;
    const bool dashes = optionFlag(FlagCheckDashes) != 0;
    const bool cannotPass = variantsCannotPass(variant.text, variant.scan, origin);
    // Where no variant can pass and the dash code is listed already (or can be no more), what the
    // dash check makes of them changes nothing.
    bool someFailDashes = false, allFailDashes = false;
    const bool dashesDecided = !dashes || (cannotPass && !errorWouldBeAdded(ErrorDashes)) ||
                               dashCheckDecided(variant.text, variant.scan, origin, &someFailDashes, &allFailDashes);
    bool someFailMatcher = true;
    bool matcherDecided = true;
    if (!cannotPass) {
        if (!dashesDecided || !allFailDashes) return false;
        matcherDecided = matcherFailureDecided(variant.text, variant.scan, origin, &someFailMatcher);
    }
    if (!dashesDecided && errorWouldBeAdded(ErrorDashes)) return false;
    if (!matcherDecided && errorWouldBeAdded(ErrorMismatch)) return false;
    if (someFailMatcher) addError(ErrorMismatch);
    if (someFailDashes) addError(ErrorDashes);
    return true;
}

// No state of the rest of a loop held yet.
constexpr std::size_t kNoneHeld = ~std::size_t{0};

// A search node whose failing state is looked for: to be remembered when no variant of it passes.
struct Recall {
    bool failed = false;       // the state failed before: its codes are listed again
    bool remember = false;     // the node is tried, and remembered when it fails
    FailingState state;        // its state
    std::uint16_t listed = 0;  // codes listed before it
};

// Looks for the failing state of the node of the variant (the variant and every one made from it),
// once the search has tried more variants than it tries before settling.
Recall recallFailing(const Variant& variant, std::size_t origin, SearchRun& run) {
    Recall r;
    if (!run.settles || run.checked <= variantsBeforeBound) return r;
    if (!run.remembers) {
        startFailingStates(variantReading);
        run.remembers = true;
    }
    r.state = failingStateOf(variant.text, variant.scan, origin);
    const std::uint16_t* codes = nullptr;
    std::size_t count = 0;
    if (failedBefore(r.state, &codes, &count)) {
        for (std::size_t i = 0; i < count; ++i) addError(codes[i]);
        r.failed = true;
        return r;
    }
    r.remember = true;
    const ErrorList* list = listInProgress();
    r.listed = list == nullptr ? 0 : list->count;
    return r;
}

// Remembers the node of a recall as failed, with the codes listed since.
void rememberFailing(const Recall& r) {
    if (!r.remember) return;
    const ErrorList* list = listInProgress();
    if (list == nullptr) {
        rememberFailed(r.state, nullptr, 0);
        return;
    }
    rememberFailed(r.state, list->codes + r.listed, static_cast<std::size_t>(list->count - r.listed));
}

// The step "settle this subtree" for the subtree below a variant that was checked and failed:
// the bound, where it applies and tells.
bool settleBelow(const Variant& variant, std::size_t origin, SearchRun& run) {
    if (!run.hasTable) return true;
    if (!run.settles || run.checked <= variantsBeforeBound) return false;
    return boundSettles(variant, origin, run);
}

bool visit(Variant variant, std::size_t origin, SearchRun& run);

// The rest of a node's loop from a scan position on: the children made at that position and at
// every one after it. Its variants are the node's text before the position followed by every
// changed tail of the notation from there on; the unchanged tail gives the node's own variant,
// which failed. So the rest fails exactly where a node in the same state fails, and lists no code
// that the node's own variant has not listed already: one set of failing states serves both.
// Returns true when the rest's state failed before: its codes are listed again. Else holds the
// state until the loop ends; *held: how many states were held before the loop's first.
bool restFailedBefore(const Variant& variant, std::size_t origin, SearchRun& run, std::size_t* held) {
    if (!run.settles || run.checked <= variantsBeforeBound) return false;
    if (!run.remembers) {
        startFailingStates(variantReading);
        run.remembers = true;
    }
    const FailingState state = failingStateOf(variant.text, variant.scan, origin);
    const std::uint16_t* codes = nullptr;
    std::size_t count = 0;
    if (failedBefore(state, &codes, &count)) {
        for (std::size_t i = 0; i < count; ++i) addError(codes[i]);
        return true;
    }
    if (*held == kNoneHeld) *held = heldFailing();
    const ErrorList* list = listInProgress();
    holdFailing(state, list == nullptr ? 0 : list->count);
    return false;
}

// Returns true when one of the descendants of the variant (checked, failed, its subtree not settled)
// passes, visiting them in the order of the search: the unchanged variant's children first, then
// every key occurrence from the scan position on. origin: where the variant's scan stands in the
// search's origin text; recalled: the node's own state was looked for (and is held by the caller),
// which is the state of the rest of the loop at its first position.
bool exploreBelow(Variant variant, std::size_t origin, SearchRun& run, bool recalled) {
    bool ok = false;
    std::size_t held = kNoneHeld;
    const SubstitutionEntry* const* buckets = substitutionBuckets();
    while (!ok && variant.text[variant.scan] != '\0') {
        if (!recalled && restFailedBefore(variant, origin, run, &held)) break;
        recalled = false;
        const char* at = variant.text + variant.scan;
        const std::size_t left = variant.length - variant.scan;
        for (const SubstitutionEntry* e = buckets[substitutionBucket(firstCharCode(at))]; e != nullptr && !ok;
             e = e->next) {
            if (!keyOccursAt(*e, at, left)) continue;
            // The variant's text is released as soon as its subtree of the search is done.
            Variant next = makeVariant(variant, *e);
            HeapPtr<char> owner(next.text);
            ++run.checked;
            ok = visit(next, origin + e->keyLength, run);
        }
        const std::size_t step = static_cast<std::size_t>(advanceStrictChar(at) - at);
        variant.scan += step;
        origin += step;
    }
    if (held != kNoneHeld) {
        const ErrorList* list = listInProgress();
        endHeldFailing(held, !ok, list == nullptr ? nullptr : list->codes, list == nullptr ? 0 : list->count);
    }
    if (!ok) pollBetweenVariants();
    return ok;
}

// Returns true when the variant (not checked yet) or one made from it passes. A node whose failing
// state failed before is settled at once: where the bound is in use, after the variant itself and
// the bound; else before either.
bool visit(Variant variant, std::size_t origin, SearchRun& run) {
    const bool boundFirst = run.bound == 1;
    Recall r;
    if (!boundFirst) {
        r = recallFailing(variant, origin, run);
        if (r.failed) return false;
    }
    if (checkVariant(variant)) return true;
    if (settleBelow(variant, origin, run)) {
        pollBetweenVariants();
        return false;
    }
    if (boundFirst) {
        r = recallFailing(variant, origin, run);
        if (r.failed) {
            pollBetweenVariants();
            return false;
        }
    }
    const bool ok = exploreBelow(variant, origin, run, r.remember);
    if (!ok) rememberFailing(r);
    return ok;
}

// Returns true when one of the variants made from the root variant (checked, failed) passes;
// settles subtrees where settles is true.
[[gnu::noinline]] bool searchBelowRoot(Variant variant, bool settles) {
    SearchRun run{settles, variant.text + variant.scan, 1, 0, false, substitutionTableExists()};
    if (settleBelow(variant, 0, run)) {
        pollBetweenVariants();
        return false;
    }
    return exploreBelow(variant, 0, run, false);
}

}  // namespace

bool matchEntry(const char* reading, const char* notation) {
    if (!optionFlag(FlagSubstitute)) return checkPair(reading, notation);
    variantReading = reading;
    return expandVariants(rootVariant(notation));
}

void pollBetweenVariants() {
    if (!inputIsStdin()) keyboardBreakPoll();
    checkInterrupt();
}

// Under -D every variant shows its debug line, so every one is tried.
bool expandVariants(Variant variant) {
    if (optionFlag(FlagExactSubstitution)) return expandExactly(variant);
    if (checkVariant(variant)) return true;
    return searchBelowRoot(variant, optionFlag(FlagDebug) == 0);
}

void setVariantsBeforeBound(long count) { variantsBeforeBound = count; }

bool expandEveryVariant(Variant variant) {
    if (optionFlag(FlagExactSubstitution)) return expandExactly(variant);
    return checkVariant(variant) || searchBelowRoot(variant, false);
}

bool matchEntryByEnumeration(const char* reading, const char* notation) {
    if (!optionFlag(FlagSubstitute)) return checkPair(reading, notation);
    variantReading = reading;
    return expandEveryVariant(rootVariant(notation));
}

const char* currentVariantReading() { return variantReading; }

Variant makeVariant(const Variant& variant, const SubstitutionEntry& entry) {
    const std::size_t length = variant.length - entry.keyLength + entry.replacementLength;
    char* text = static_cast<char*>(checkedTableMalloc(length + 3));
    const std::size_t tail = variant.scan + entry.keyLength;
    std::memcpy(text, variant.text, variant.scan);
    std::memcpy(text + variant.scan, entryReplacement(entry), entry.replacementLength);
    std::memcpy(text + variant.scan + entry.replacementLength, variant.text + tail, variant.length - tail + 1);
    return Variant{text, length, variant.scan + entry.replacementLength};
}

bool checkVariant(const Variant& variant) {
    if (optionFlag(FlagExactSubstitution)) {
        if (std::strcmp(variant.text, variantReading) == 0) return true;
        return failWith(ErrorMismatch);
    }
    // The pair check only reads both texts, so it is given them as they are.
    return checkPair(variantReading, variant.text);
}

}  // namespace kanvet
