// Reading substitution: the substitution table and the depth-first search over notation variants.
#include "match/substitution.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "match/pair_check.h"
#include "match/variant_bound.h"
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

// The bucket heads and, behind them, the last entry of each bucket: made at the first stored
// pair; none before.
SubstitutionEntry** table = nullptr;

// Returns the slot of bucket b's last entry.
SubstitutionEntry*& bucketTail(int b) { return table[kSubstitutionBuckets + b]; }

// The reading that every variant of the current search is checked against.
const char* variantReading = nullptr;

// Returns the hash of a pair of texts (FNV-1a over the key, a separator and the replacement).
std::uint32_t pairHash(std::string_view key, std::string_view replacement) {
    std::uint64_t h = 14695981039346656037u;
    auto mix = [&h](std::string_view bytes) {
        for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
    };
    mix(key);
    h = (h ^ 0x100) * 1099511628211u;  // no byte has this value: "ab"+"c" and "a"+"bc" differ
    mix(replacement);
    // Fold the high bits down: the table is indexed by the low bits.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdu;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
}

// Every stored entry once, by the hash of its pair, so that a pair already known is found in
// constant time however long its bucket is. A slot holds the pair's 32-bit hash and the entry's
// number plus one (0: empty), so that a probe reads the slot alone; open addressing, at most half full.
struct PairSet {
    std::uint64_t* slots = nullptr;
    std::size_t capacity = 0;  // slots, a power of two, or 0
    SubstitutionEntry** entries = nullptr;
    std::size_t count = 0;
    std::size_t room = 0;  // entries that fit before the array grows
};
PairSet known;

// Returns the slot of the pair: the one holding it, or the empty slot where it belongs.
std::uint64_t* findSlot(std::uint32_t hash, std::string_view key, std::string_view replacement) {
    const std::size_t mask = known.capacity - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = known.slots[i];
        if (slot == 0) return &known.slots[i];
        if (static_cast<std::uint32_t>(slot >> 32) != hash) continue;
        const SubstitutionEntry* e = known.entries[(slot & 0xFFFFFFFFu) - 1];
        if (std::string_view(e->key, e->keyLength) == key &&
            std::string_view(e->replacement, e->replacementLength) == replacement)
            return &known.slots[i];
    }
}

// Makes room for one more entry: the slots are doubled (each stored pair placed again) when they
// would be more than half full, the entry array when it is full.
void reserveKnown() {
    if (known.count == known.room) {
        known.room = known.room == 0 ? 512 : known.room * 2;
        known.entries =
            static_cast<SubstitutionEntry**>(checkedRealloc(known.entries, known.room * sizeof(SubstitutionEntry*)));
    }
    if (2 * (known.count + 1) <= known.capacity) return;
    const std::uint64_t* old = known.slots;
    const std::size_t oldCapacity = known.capacity;
    known.capacity = oldCapacity == 0 ? 1024 : oldCapacity * 2;
    known.slots = static_cast<std::uint64_t*>(checkedFarCalloc(known.capacity * sizeof(std::uint64_t)));
    const std::size_t mask = known.capacity - 1;
    for (std::size_t i = 0; i < oldCapacity; ++i) {
        if (old[i] == 0) continue;
        std::size_t j = (old[i] >> 32) & mask;
        while (known.slots[j] != 0) j = (j + 1) & mask;
        known.slots[j] = old[i];
    }
    farFreeIfSet(const_cast<std::uint64_t*>(old));
}

// The entries live in large blocks that are filled one after the other and released together:
// one allocation serves many entries. Each block starts with the link to the block before it.
struct EntryArena {
    char* block = nullptr;  // the block being filled
    std::size_t used = 0;   // bytes of it in use
    std::size_t size = 0;   // its size
};
EntryArena arena;
constexpr std::size_t kArenaBlockSize = 64 * 1024;

// Returns room for size bytes, aligned for an entry, in the arena.
void* arenaRoom(std::size_t size) {
    constexpr std::size_t align = alignof(SubstitutionEntry);
    size = (size + align - 1) / align * align;
    if (arena.block == nullptr || arena.used + size > arena.size) {
        const std::size_t header = (sizeof(char*) + align - 1) / align * align;
        std::size_t blockSize = header + size > kArenaBlockSize ? header + size : kArenaBlockSize;
        char* block = static_cast<char*>(checkedFarMalloc(blockSize));
        std::memcpy(block, &arena.block, sizeof(char*));
        arena = EntryArena{block, header, blockSize};
    }
    void* room = arena.block + arena.used;
    arena.used += size;
    return room;
}

// Returns a new entry holding copies of both texts, in the arena.
SubstitutionEntry* makeEntry(std::string_view replacement, std::string_view key) {
    void* room = arenaRoom(sizeof(SubstitutionEntry) + replacement.size() + 1 + key.size() + 1);
    auto* entry = static_cast<SubstitutionEntry*>(room);
    char* texts = reinterpret_cast<char*>(entry + 1);
    std::memcpy(texts, replacement.data(), replacement.size());
    texts[replacement.size()] = '\0';
    std::memcpy(texts + replacement.size() + 1, key.data(), key.size());
    texts[replacement.size() + 1 + key.size()] = '\0';
    entry->replacement = texts;
    entry->replacementLength = replacement.size();
    entry->key = texts + replacement.size() + 1;
    entry->keyLength = key.size();
    entry->next = nullptr;
    return entry;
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
    const std::string_view k(key), r(replacement);
    if (k.empty()) return;
    if (table == nullptr)
        table = static_cast<SubstitutionEntry**>(
            checkedFarCalloc(2 * static_cast<std::size_t>(kSubstitutionBuckets) * sizeof(SubstitutionEntry*)));
    reserveKnown();

    // A pair already known is not stored again.
    const std::uint32_t hash = pairHash(k, r);
    std::uint64_t* slot = findSlot(hash, k, r);
    if (*slot != 0) return;
    SubstitutionEntry* entry = makeEntry(r, k);
    known.entries[known.count++] = entry;
    *slot = std::uint64_t{hash} << 32 | known.count;

    // Entries of one bucket keep the order of insertion.
    const int b = substitutionBucket(firstCharCode(key));
    if (table[b] == nullptr)
        table[b] = entry;
    else
        bucketTail(b)->next = entry;
    bucketTail(b) = entry;
}

std::size_t substitutionCount() { return known.count; }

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
    while (arena.block != nullptr) {
        char* before = nullptr;
        std::memcpy(&before, arena.block, sizeof(char*));
        farFreeIfSet(arena.block);
        arena.block = before;
    }
    arena = EntryArena{};
    farFreeIfSet(known.slots);
    freeIfSet(known.entries);
    known = PairSet{};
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

// Returns true when one of the descendants of the variant (checked, failed) passes, trying every
// one in the order of the search.
bool expandEveryBelow(Variant variant) {
    bool ok = false;
    if (table != nullptr) {
        while (!ok && variant.text[variant.scan] != '\0') {
            const char* at = variant.text + variant.scan;
            const std::size_t left = variant.length - variant.scan;
            for (const SubstitutionEntry* e = table[substitutionBucket(firstCharCode(at))]; e != nullptr && !ok;
                 e = e->next) {
                if (!keyOccursAt(*e, at, left)) continue;
                // The variant's text is released as soon as its subtree of the search is done.
                Variant next = makeVariant(variant, *e);
                FarPtr<char> owner(next.text);
                ok = checkVariant(next) || expandEveryBelow(next);
            }
            variant.scan = static_cast<std::size_t>(advanceFarChar(at) - variant.text);
        }
    }
    if (!ok) pollBetweenVariants();
    return ok;
}

// The variants a search tries one by one before it asks the bound: most searches end sooner.
long variantsBeforeBound = 16;

// What one bounded search knows beyond its variants.
struct BoundedSearch {
    const char* origin;  // the text whose bytes from the root's scan on the origins count from
    long checked;        // variants checked so far
    int bound;           // 0: not asked yet, 1: in use, -1: does not apply
};

// Returns true when no variant of the subtree below the variant (the variant itself checked and
// failed) needs to be tried: none can pass, and the codes they would add are added here. Every
// failing variant adds code 1; a dash mark that only they could bring in keeps the search going
// unless code 6 cannot be added any more.
bool subtreeSettled(const Variant& variant, std::size_t origin, BoundedSearch& search) {
    if (search.bound == 0 && search.checked > variantsBeforeBound)
        search.bound = prepareVariantBound(variantReading, search.origin) ? 1 : -1;
    if (search.bound != 1) return false;
    // Below two key occurrences trying the few variants is cheaper than asking.
    const unsigned occurrences = keyOccurrencesFrom(origin);
    if (occurrences < 2) return occurrences == 0;
    if (!variantsCannotPass(variant.text, variant.scan, origin)) return false;
    if (optionFlag(FlagCheckDashes) && !noDashMarkFrom(origin)) {
        const ErrorList before = errorList();
        addError(ErrorDashes);
        const bool changed = errorList().count != before.count;
        errorList() = before;
        if (changed) return false;
    }
    addError(ErrorMismatch);
    return true;
}

// Returns true when one of the descendants of the variant (checked, failed) passes; decides as
// trying every one in the order of the search would (the answer and the codes added), passing over
// subtrees that the bound settles. origin: where the variant's scan stands in the search's origin text.
bool expandBoundedBelow(Variant variant, std::size_t origin, BoundedSearch& search) {
    bool ok = false;
    if (table != nullptr && !subtreeSettled(variant, origin, search)) {
        while (!ok && variant.text[variant.scan] != '\0') {
            const char* at = variant.text + variant.scan;
            const std::size_t left = variant.length - variant.scan;
            for (const SubstitutionEntry* e = table[substitutionBucket(firstCharCode(at))]; e != nullptr && !ok;
                 e = e->next) {
                if (!keyOccursAt(*e, at, left)) continue;
                Variant next = makeVariant(variant, *e);
                FarPtr<char> owner(next.text);
                ++search.checked;
                ok = checkVariant(next) || expandBoundedBelow(next, origin + e->keyLength, search);
            }
            const std::size_t step = static_cast<std::size_t>(advanceFarChar(at) - at);
            variant.scan += step;
            origin += step;
        }
    }
    if (!ok) pollBetweenVariants();
    return ok;
}

}  // namespace

bool expandVariants(Variant variant) {
    if (optionFlag(FlagExactSubstitution)) return expandExactly(variant);
    if (checkVariant(variant)) return true;
    // Under -D every variant shows its debug line, so every one is tried.
    if (optionFlag(FlagDebug)) return expandEveryBelow(variant);
    BoundedSearch search{variant.text + variant.scan, 1, 0};
    return expandBoundedBelow(variant, 0, search);
}

void setVariantsBeforeBound(long count) { variantsBeforeBound = count; }

bool expandEveryVariant(Variant variant) {
    if (optionFlag(FlagExactSubstitution)) return expandExactly(variant);
    return checkVariant(variant) || expandEveryBelow(variant);
}

bool matchEntryByEnumeration(const char* reading, const char* notation) {
    if (!optionFlag(FlagSubstitute)) return checkPair(reading, notation);
    variantReading = reading;
    FarPtr<char> root(dupFarString(notation));
    return expandEveryVariant(Variant{root.get(), std::strlen(root.get()), 0});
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
