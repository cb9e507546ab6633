// The search under exact comparison: does any variant of a notation equal the reading byte for byte?
//
// A variant past its scan position is still the untouched tail of the notation, so whether a variant
// can still become the reading depends only on two positions: how far into the notation the scan has
// come, and how much of the reading the text before it already equals. The search therefore walks
// those pairs of positions, each one once, instead of the variants, whose number grows with every
// combination of keys; the answer is the same as trying every variant.
#include <cstdint>
#include <cstring>

#include "match/variant_search.h"
#include "support/sjis.h"
#include "support/work_buffer.h"

namespace kanvet {

namespace {

// The pairs reached: for every notation position from the scan on, one bit per reading position.
WorkBuffer reachedWork;

struct ReachedPairs {
    std::uint64_t* bits;
    std::size_t firstRow;  // the notation position of row 0
    std::size_t rowWords;

    std::uint64_t* row(std::size_t i) const { return bits + (i - firstRow) * rowWords; }
    void set(std::size_t i, std::size_t j) const { row(i)[j / 64] |= std::uint64_t{1} << (j % 64); }
};

// Returns the pairs table for notation positions first..last and reading positions 0..readingLength,
// all clear.
ReachedPairs clearedPairs(std::size_t first, std::size_t last, std::size_t readingLength) {
    const std::size_t rowWords = readingLength / 64 + 1;
    const std::size_t bytes = (last - first + 1) * rowWords * sizeof(std::uint64_t);
    auto* bits = reinterpret_cast<std::uint64_t*>(reserveWork(reachedWork, bytes));
    std::memset(bits, 0, bytes);
    return ReachedPairs{bits, first, rowWords};
}

}  // namespace

namespace {

// Marks the pairs reached from the pair (i, j) of the variant text of n bytes and the reading of m
// bytes: the character at i left as it is, or a key occurring there replaced by a replacement that
// the reading continues with.
void reachFrom(const ReachedPairs& reached, const char* text, std::size_t n, const char* reading, std::size_t m,
               std::size_t i, std::size_t j) {
    const std::size_t step = static_cast<std::size_t>(advanceStrictChar(text + i) - (text + i));
    if (j + step <= m && std::memcmp(text + i, reading + j, step) == 0) reached.set(i + step, j + step);
    for (const SubstitutionEntry* e = substitutionChain(firstCharCode(text + i)); e != nullptr; e = e->next) {
        if (!keyOccursAt(*e, text + i, n - i)) continue;
        if (j + e->replacementLength > m) continue;
        if (std::memcmp(reading + j, entryReplacement(*e), e->replacementLength) != 0) continue;
        reached.set(i + e->keyLength, j + e->replacementLength);
    }
}

}  // namespace

bool expandExactly(const Variant& variant) {
    if (checkVariant(variant)) return true;  // adds error 1 when the variant itself differs
    const char* text = variant.text;
    const char* reading = currentVariantReading();
    const std::size_t n = variant.length;
    const std::size_t m = std::strlen(reading);
    const std::size_t s = variant.scan;
    // Every variant made from this one keeps its text before the scan position.
    if (!substitutionTableExists() || s > m || std::memcmp(text, reading, s) != 0) {
        pollBetweenVariants();
        return false;
    }

    ReachedPairs reached = clearedPairs(s, n, m);
    reached.set(s, s);
    for (std::size_t i = s; i <= n; ++i) {
        const std::uint64_t* row = reached.row(i);
        bool any = false;
        for (std::size_t w = 0; w < reached.rowWords; ++w) {
            for (std::uint64_t word = row[w]; word != 0; word &= word - 1) {
                any = true;
                const std::size_t j = w * 64 + static_cast<std::size_t>(__builtin_ctzll(word));
                if (i < n)
                    reachFrom(reached, text, n, reading, m, i, j);
                else if (j == m)
                    return true;
            }
        }
        if (any) pollBetweenVariants();
    }
    return false;
}

}  // namespace kanvet
