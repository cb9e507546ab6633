// Reading substitution: the substitution table and the depth-first search over notation variants.
#include "match/substitution.h"

#include <cstring>

#include "match/pair_check.h"
#include "report/errors.h"
#include "support/flags.h"
#include "support/memory.h"
#include "support/process.h"
#include "support/sjis.h"
#include "support/streams.h"
#include "support/terminal.h"

namespace kanvet {

namespace {

// A range of first-character codes laid end to end in the bucket index: bucket = code - offset.
struct BucketRange {
    unsigned first;
    unsigned last;
    unsigned offset;
};

constexpr BucketRange kBucketRanges[] = {
    {0x0000, 0x00FF, 0x0000},  // single bytes: buckets 0 to 255
    {0x8140, 0x9FFC, 0x8040},  // buckets 256 to 8124
    {0xE040, 0xEEFC, 0xC083},  // buckets 8125 to 11897
};

// Every code outside the ranges.
constexpr int kOtherBucket = kSubstitutionBuckets - 1;

// The bucket heads, made at the first stored pair; none before.
SubstitutionEntry** table = nullptr;

// The reading that every variant of the current search is checked against.
const char* variantReading = nullptr;

// Returns a new entry holding copies of both texts in one large-heap block.
SubstitutionEntry* makeEntry(const char* replacement, std::size_t replacementLength, const char* key,
                             std::size_t keyLength) {
    void* block = checkedFarMalloc(sizeof(SubstitutionEntry) + replacementLength + 1 + keyLength + 1);
    auto* entry = static_cast<SubstitutionEntry*>(block);
    char* texts = reinterpret_cast<char*>(entry + 1);
    std::memcpy(texts, replacement, replacementLength + 1);
    std::memcpy(texts + replacementLength + 1, key, keyLength + 1);
    entry->replacement = texts;
    entry->replacementLength = replacementLength;
    entry->key = texts + replacementLength + 1;
    entry->keyLength = keyLength;
    entry->next = nullptr;
    return entry;
}

// Returns true when both entries hold the same key and the same replacement.
bool samePair(const SubstitutionEntry& a, const SubstitutionEntry& b) {
    return a.keyLength == b.keyLength && a.replacementLength == b.replacementLength &&
           std::memcmp(a.key, b.key, a.keyLength) == 0 &&
           std::memcmp(a.replacement, b.replacement, a.replacementLength) == 0;
}

}  // namespace

int substitutionBucket(unsigned code) {
    for (const BucketRange& range : kBucketRanges)
        if (code >= range.first && code <= range.last) return static_cast<int>(code - range.offset);
    return kOtherBucket;
}

unsigned firstCharCode(const char* text) {
    const auto first = static_cast<unsigned char>(text[0]);
    if (isLeadByte(first)) return first * 256u + static_cast<unsigned char>(text[1]);
    return first;
}

void addSubstitution(const char* replacement, const char* key) {
    std::size_t keyLength = std::strlen(key);
    if (keyLength == 0) return;
    FarPtr<SubstitutionEntry> entry(makeEntry(replacement, std::strlen(replacement), key, keyLength));
    if (table == nullptr)
        table = static_cast<SubstitutionEntry**>(checkedFarCalloc(kSubstitutionBuckets * sizeof(SubstitutionEntry*)));

    // Entries of one bucket keep the order of insertion; a pair already known is not stored again.
    SubstitutionEntry** link = &table[substitutionBucket(firstCharCode(key))];
    for (; *link != nullptr; link = &(*link)->next)
        if (samePair(**link, *entry.get())) return;
    *link = entry.release();
}

bool substitutionTableExists() { return table != nullptr; }

const SubstitutionEntry* substitutionChain(unsigned code) {
    return table == nullptr ? nullptr : table[substitutionBucket(code)];
}

bool keyOccursAt(const SubstitutionEntry& entry, const char* p, std::size_t left) {
    if (entry.keyLength > left) return false;
    // A key of two or more bytes is passed over at once when its second byte differs.
    if (entry.keyLength >= 2 && entry.key[1] != p[1]) return false;
    return std::memcmp(entry.key, p, entry.keyLength) == 0;
}

void clearSubstitutions() {
    if (table == nullptr) return;
    for (int b = 0; b < kSubstitutionBuckets; ++b) {
        for (SubstitutionEntry* e = table[b]; e != nullptr;) {
            SubstitutionEntry* next = e->next;
            farFreeIfSet(e);
            e = next;
        }
    }
    farFreeIfSet(table);
    table = nullptr;
}

bool matchEntry(const char* reading, const char* notation) {
    if (!optionFlag(FlagSubstitute)) return checkPair(reading, notation);
    variantReading = reading;
    FarPtr<char> root(dupFarString(notation));
    return expandVariants(Variant{root.get(), std::strlen(root.get()), 0});
}

void pollBetweenVariants() {
    if (!inputIsStdin()) keyboardBreakPoll();
    checkInterrupt();
}

namespace {

// Returns true when the variant or one of its descendants passes, in the order of the search.
bool expandDepthFirst(Variant variant) {
    bool ok = checkVariant(variant);
    if (!ok && table != nullptr) {
        while (!ok && variant.text[variant.scan] != '\0') {
            const char* at = variant.text + variant.scan;
            const std::size_t left = variant.length - variant.scan;
            for (const SubstitutionEntry* e = table[substitutionBucket(firstCharCode(at))]; e != nullptr && !ok;
                 e = e->next) {
                if (!keyOccursAt(*e, at, left)) continue;
                // The variant's text is released as soon as its subtree of the search is done.
                Variant next = makeVariant(variant, *e);
                FarPtr<char> owner(next.text);
                ok = expandDepthFirst(next);
            }
            variant.scan = static_cast<std::size_t>(advanceFarChar(at) - variant.text);
        }
    }
    if (!ok) pollBetweenVariants();
    return ok;
}

}  // namespace

bool expandVariants(Variant variant) {
    if (optionFlag(FlagExactSubstitution)) return expandExactly(variant);
    return expandDepthFirst(variant);
}

const char* currentVariantReading() { return variantReading; }

Variant makeVariant(const Variant& variant, const SubstitutionEntry& entry) {
    const std::size_t length = variant.length - entry.keyLength + entry.replacementLength;
    char* text = static_cast<char*>(checkedFarMalloc(length + 3));
    const std::size_t tail = variant.scan + entry.keyLength;
    std::memcpy(text, variant.text, variant.scan);
    std::memcpy(text + variant.scan, entry.replacement, entry.replacementLength);
    std::memcpy(text + variant.scan + entry.replacementLength, variant.text + tail, variant.length - tail + 1);
    return Variant{text, length, variant.scan + entry.replacementLength};
}

bool checkVariant(const Variant& variant) {
    if (optionFlag(FlagExactSubstitution)) {
        if (std::strcmp(variant.text, variantReading) == 0) return true;
        return addError(ErrorMismatch);
    }
    // The pair check only reads both texts, so it is given them as they are.
    return checkPair(variantReading, variant.text);
}

}  // namespace kanvet
