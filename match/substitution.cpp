// Reading substitution: the table of substitution pairs, stored in batches and found by the first character of the key.
#include "match/substitution.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include <sys/mman.h>

#include "support/memory.h"
#include "support/sjis.h"
#include "support/work_buffer.h"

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
// Counts every change of the table; never reset, so that a number seen once is never seen again.
std::uint64_t tableRevision = 0;

// Returns the slot of bucket b's last entry.
SubstitutionEntry*& bucketTail(int b) { return table[kSubstitutionBuckets + b]; }

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;

// Returns the 8 bytes at p as one little-endian word.
std::uint64_t wordAt(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// Returns the number of 8-byte words that hold a pair's texts (the replacement, a NUL, the key
// and a NUL) with the zero bytes that pad them to a whole word.
inline std::size_t pairWords(std::uint32_t replacementLength, std::uint32_t keyLength) {
    return (std::size_t{replacementLength} + keyLength + 2 + 7) / 8;
}

// Returns the hash of a pair laid out as an entry's texts and padded with zeros to a whole word:
// both lengths and then the words.
inline std::uint32_t pairHash(const char* texts, std::uint32_t replacementLength, std::uint32_t keyLength) {
    std::uint64_t h = (0x243F6A8885A308D3u ^ (std::uint64_t{replacementLength} << 32 | keyLength)) * kMultiplier;
    const std::size_t words = pairWords(replacementLength, keyLength);
    for (std::size_t i = 0; i < words; ++i) {
        h = (h ^ wordAt(texts + 8 * i)) * kMultiplier;
        h ^= h >> 29;
    }
    // Fold the high bits down: the table is indexed by the low bits.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdu;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
}

// Returns true when the first words 8-byte words at a and b are equal.
inline bool sameWords(const char* a, const char* b, std::size_t words) {
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < words; ++i) differ |= wordAt(a + 8 * i) ^ wordAt(b + 8 * i);
    return differ == 0;
}

// The entries live in large blocks that are filled one after the other and released together:
// one allocation serves many entries. An entry is named by 32 bits, its block's number and its
// offset in the block in units of 8 bytes (never 0: every block starts with 8 bytes of room).
struct EntryArena {
    char** blocks = nullptr;  // every block, in the order they were made
    std::size_t count = 0;    // blocks made
    std::size_t room = 0;     // blocks that fit in the array before it grows
    std::size_t used = 0;     // bytes in use of the last block
    std::size_t size = 0;     // size of the last block
    std::size_t grown = 0;    // size of the last block allocated afresh
    // Memory that the slots of the pair set left when they were doubled, taken as blocks before any
    // new one is allocated: it has been touched already, and fresh memory is first cleared by the
    // system. The first piece of an allocation releases it.
    char* spareAllocation = nullptr;
    char* spare = nullptr;
    std::size_t spareSize = 0;
};
EntryArena arena;
constexpr std::size_t kFirstBlockSize = 64 * 1024;
constexpr std::size_t kArenaBlockSize = 2 * 1024 * 1024;
constexpr std::size_t kArenaHeader = 8;
constexpr unsigned kOffsetBits = 18;  // offsets of entries, in units of 8 bytes, below 2 MiB
static_assert(alignof(SubstitutionEntry) <= 8 && kArenaBlockSize >> 3 <= std::size_t{1} << kOffsetBits);

// Returns size bytes (zero-filled when zeroed) inside a new table block whose start goes to
// block. From 2 MiB on they start at a 2 MiB boundary and are backed by large pages where the
// system offers them: a long table is read at random places, and with small pages most of those
// reads would miss the address cache as well as the data cache.
char* largeBlock(std::size_t size, bool zeroed, char*& block) {
    constexpr std::uintptr_t kLarge = 2 * 1024 * 1024;
    if (size < kLarge) {
        block = static_cast<char*>(zeroed ? checkedTableCalloc(size) : checkedTableMalloc(size));
        return block;
    }
    block = static_cast<char*>(zeroed ? checkedTableCalloc(size + kLarge) : checkedTableMalloc(size + kLarge));
    char* start = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(block) + kLarge - 1) & ~(kLarge - 1));
#ifdef MADV_HUGEPAGE
    madvise(start, size & ~(kLarge - 1), MADV_HUGEPAGE);
#endif
    return start;
}

// Returns the entry that ref names.
SubstitutionEntry* entryOf(std::uint32_t ref) {
    return reinterpret_cast<SubstitutionEntry*>(arena.blocks[ref >> kOffsetBits] +
                                                (std::size_t{ref & ((1u << kOffsetBits) - 1)} << 3));
}

// Starts a new block of the arena with room for size bytes (a multiple of 8).
[[gnu::noinline]] void startArenaBlock(std::size_t size) {
    if (arena.count == arena.room) {
        arena.room = arena.room == 0 ? 64 : arena.room * 2;
        arena.blocks = static_cast<char**>(checkedRealloc(arena.blocks, arena.room * sizeof(char*)));
    }
    // Blocks double from 64 KiB to 2 MiB; an entry too large for one gets a block of its own,
    // so every entry starts below 2 MiB.
    std::size_t blockSize = arena.grown == 0 ? kFirstBlockSize : arena.grown * 2;
    if (blockSize > kArenaBlockSize) blockSize = kArenaBlockSize;
    if (kArenaHeader + size > blockSize) blockSize = kArenaHeader + size;
    // The block's first 8 bytes hold the start of the allocation, for releasing it (or nullptr
    // in a later piece of a spare allocation).
    char* allocation = nullptr;
    char* block = nullptr;
    if (arena.spareSize >= kFirstBlockSize && arena.spareSize >= kArenaHeader + size) {
        block = arena.spare;
        allocation = arena.spareAllocation;
        // Whole blocks of at most 2 MiB, or exactly the room of an entry too large for one.
        if (kArenaHeader + size > kArenaBlockSize)
            blockSize = kArenaHeader + size;
        else
            blockSize = arena.spareSize < kArenaBlockSize ? arena.spareSize : kArenaBlockSize;
        arena.spareAllocation = nullptr;
        arena.spare += blockSize;
        arena.spareSize -= blockSize;
    } else {
        block = largeBlock(blockSize, false, allocation);
        arena.grown = blockSize;
    }
    std::memcpy(block, &allocation, sizeof(char*));
    arena.blocks[arena.count++] = block;
    arena.used = kArenaHeader;
    arena.size = blockSize;
}

// Returns room for size bytes, aligned for an entry, in the arena, and its name in ref.
inline void* arenaRoom(std::size_t size, std::uint32_t& ref) {
    size = (size + 7) / 8 * 8;
    if (arena.count == 0 || arena.used + size > arena.size) [[unlikely]]
        startArenaBlock(size);
    ref = static_cast<std::uint32_t>((arena.count - 1) << kOffsetBits | arena.used >> 3);
    void* room = arena.blocks[arena.count - 1] + arena.used;
    arena.used += size;
    return room;
}

// Every stored entry once, by the hash of its pair, so that a pair already known is found in
// constant time however long its bucket is. A slot holds the pair's 32-bit hash and the entry's
// name (0: empty), so that a probe reads the slot and, on an equal hash, the entry alone; open
// addressing, at most three quarters full.
struct PairSet {
    std::uint64_t* slots = nullptr;
    char* block = nullptr;     // the allocation that holds the slots
    std::size_t capacity = 0;  // slots, a power of two, or 0
    std::size_t count = 0;     // entries stored
};
PairSet known;

// Returns the slot of the pair whose texts are laid out as an entry's (padded with zeros to a whole
// word): the one holding it, or the empty slot where it belongs.
inline std::uint64_t* findSlot(std::uint32_t hash, const char* texts, std::uint32_t replacementLength,
                               std::uint32_t keyLength) {
    const std::size_t mask = known.capacity - 1;
    const std::size_t words = pairWords(replacementLength, keyLength);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = known.slots[i];
        if (slot == 0) return &known.slots[i];
        if (static_cast<std::uint32_t>(slot >> 32) != hash) continue;
        const SubstitutionEntry* e = entryOf(static_cast<std::uint32_t>(slot));
        if (e->replacementLength == replacementLength && e->keyLength == keyLength &&
            sameWords(entryReplacement(*e), texts, words))
            return &known.slots[i];
    }
}

// Doubles the slots, placing each stored pair again.
[[gnu::noinline]] void growKnown() {
    const std::uint64_t* old = known.slots;
    const std::size_t oldCapacity = known.capacity;
    known.capacity = oldCapacity == 0 ? 1024 : oldCapacity * 2;
    char* const oldBlock = known.block;
    known.slots =
        reinterpret_cast<std::uint64_t*>(largeBlock(known.capacity * sizeof(std::uint64_t), true, known.block));
    const std::size_t mask = known.capacity - 1;
    for (std::size_t i = 0; i < oldCapacity; ++i) {
        if (old[i] == 0) continue;
        std::size_t j = (old[i] >> 32) & mask;
        while (known.slots[j] != 0) j = (j + 1) & mask;
        known.slots[j] = old[i];
    }
    // The old slots are left to the arena as blocks; a spare it has not taken yet is released.
    freeIfSet(arena.spareAllocation);
    arena.spareAllocation = oldBlock;
    arena.spare = reinterpret_cast<char*>(const_cast<std::uint64_t*>(old));
    arena.spareSize = oldCapacity * sizeof(std::uint64_t);
}

// Makes room for one more entry: the slots are doubled when they would be more than three quarters
// full.
inline void reserveKnown() {
    if (4 * (known.count + 1) > 3 * known.capacity) [[unlikely]]
        growKnown();
}

// Stores the pair (key not empty, the table made) unless it is known. texts: the replacement, a
// NUL, the key and a NUL, as an entry holds them, padded with zeros to a whole word; hash: their
// pairHash; bucket: the key's. The entry keeps the padding, so that pairs compare word by word.
inline void storePair(std::uint32_t hash, int bucket, const char* texts, std::uint32_t replacementLength,
                      std::uint32_t keyLength) {
    reserveKnown();
    std::uint64_t* slot = findSlot(hash, texts, replacementLength, keyLength);
    if (*slot != 0) return;
    std::uint32_t ref = 0;
    const std::size_t words = pairWords(replacementLength, keyLength);
    auto* entry = static_cast<SubstitutionEntry*>(arenaRoom(sizeof(SubstitutionEntry) + 8 * words, ref));
    entry->next = nullptr;
    entry->replacementLength = replacementLength;
    entry->keyLength = keyLength;
    char* const to = reinterpret_cast<char*>(entry + 1);
    for (std::size_t i = 0; i < words; ++i) std::memcpy(to + 8 * i, texts + 8 * i, 8);
    ++known.count;
    *slot = std::uint64_t{hash} << 32 | ref;

    // Entries of one bucket keep the order of insertion.
    if (table[bucket] == nullptr)
        table[bucket] = entry;
    else
        bucketTail(bucket)->next = entry;
    bucketTail(bucket) = entry;
}

// Pairs handed over but not stored yet, in a ring. A long table is read at random places: the
// slot a pair will probe is fetched into the cache when the pair is handed over; kLookLead pairs
// later that slot is read and, when it holds the same hash, the entry it names is fetched (with
// the last entry of the pair's bucket, which a new pair is linked behind); kStoreLead pairs after
// the hand-over the pair is stored, with all it reads at hand. The pairs are stored one by one in
// the order they came, so the table holds what storing each at once would give. The loader stores
// the last pairs at the end of every load (storeHandedOverSubstitutions), so no search sees a
// pair still in the ring.
struct PendingPair {
    std::uint32_t hash;
    std::uint32_t replacementLength;
    std::uint32_t keyLength;
    std::int32_t bucket;  // of the key
};
constexpr std::size_t kRingPairs = 32;  // a power of two, at least kStoreLead
constexpr std::size_t kLookLead = 8;
constexpr std::size_t kStoreLead = 24;
// Room for the texts of one pair in the ring (laid out as an entry's), and 16 bytes behind them:
// a copy sixteen bytes at a time may write past the texts, and zeros pad them to a whole word. A
// larger pair is stored at once, after every pair before it.
constexpr std::size_t kRingText = 120;
struct PendingRing {
    PendingPair pairs[kRingPairs];
    alignas(16) char bytes[kRingPairs][kRingText + 16];
    std::size_t handed = 0;  // pairs handed over
    std::size_t looked = 0;  // pairs whose slot has been read
    std::size_t stored = 0;  // pairs stored
};
PendingRing pending;

// The texts of a pair too large for the ring, laid out as an entry's.
WorkBuffer largePairWork;

// Reads the slot of the next pair to look at and fetches the entry it may be equal to.
inline void lookAtNextPending() {
    const PendingPair& p = pending.pairs[pending.looked++ % kRingPairs];
    if (known.capacity != 0) {
        // The pair's probe sequence up to its first empty slot: where it holds the same hash, the
        // entry and the end of its texts (which may lie in the next line) are fetched.
        const std::size_t mask = known.capacity - 1;
        for (std::size_t i = p.hash & mask, n = 0; n < 8; i = (i + 1) & mask, ++n) {
            const std::uint64_t slot = known.slots[i];
            if (slot == 0) break;
            if (static_cast<std::uint32_t>(slot >> 32) != p.hash) continue;
            const char* e = reinterpret_cast<const char*>(entryOf(static_cast<std::uint32_t>(slot)));
            __builtin_prefetch(e);
            __builtin_prefetch(e + sizeof(SubstitutionEntry) + p.replacementLength + p.keyLength + 1);
            break;
        }
    }
    const SubstitutionEntry* tail = bucketTail(p.bucket);
    if (tail != nullptr) __builtin_prefetch(tail, 1);
}

// Stores the oldest pair of the ring.
inline void storeNextPending() {
    const std::size_t k = pending.stored++ % kRingPairs;
    const PendingPair& p = pending.pairs[k];
    storePair(p.hash, p.bucket, pending.bytes[k], p.replacementLength, p.keyLength);
}

// Stores every pair of the ring in the order they came.
void storePending() {
    while (pending.looked < pending.handed) lookAtNextPending();
    while (pending.stored < pending.handed) storeNextPending();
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
    addSubstitutionBytes(replacement, key);
    storePending();
}

namespace {

// Copies n bytes from src to dst sixteen at a time: reads and writes up to 15 bytes past them.
inline void copyBlocks(char* dst, const char* src, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 16) {
        char block[16];
        std::memcpy(block, src + i, 16);
        std::memcpy(dst + i, block, 16);
    }
}

// Writes a pair's texts at texts as the ring and the entries hold them: the replacement, a NUL, the
// key, a NUL and 8 zero bytes, so that the texts fill whole words; copy(dst, src, n) moves each text.
template <typename Copy>
inline void layOutPair(char* texts, std::string_view replacement, std::string_view key, Copy copy) {
    const std::size_t bytes = replacement.size() + key.size() + 2;
    copy(texts, replacement.data(), replacement.size());
    texts[replacement.size()] = '\0';
    copy(texts + replacement.size() + 1, key.data(), key.size());
    texts[bytes - 1] = '\0';
    std::memset(texts + bytes, 0, 8);
}

// Returns the bucket of a key's first character: at once for the codes of the first double-byte
// range of buckets (whose first bytes are all lead bytes), else by substitutionBucket.
inline int keyBucket(std::string_view key) {
    constexpr BucketRange kCommon = kBucketRanges[1];
    if (key.size() >= 2) {
        const unsigned code = unsigned{static_cast<unsigned char>(key[0])} << 8 | static_cast<unsigned char>(key[1]);
        if (code >= kCommon.first && code <= kCommon.last) return static_cast<int>(code - kCommon.offset);
    }
    return substitutionBucket(firstCharCode(key.data()));
}

// Hands over a pair whose texts (the replacement, a NUL, the key, a NUL, and zeros to a whole word)
// have been written to the ring's next slot.
inline void handOverWritten(std::uint32_t replacementLength, std::uint32_t keyLength, int bucket) {
    const std::size_t k = pending.handed % kRingPairs;
    const std::uint32_t hash = pairHash(pending.bytes[k], replacementLength, keyLength);
    if (known.capacity != 0) __builtin_prefetch(&known.slots[hash & (known.capacity - 1)]);
    pending.pairs[k] = PendingPair{hash, replacementLength, keyLength, bucket};
    ++pending.handed;
    if (pending.handed - pending.looked > kLookLead) lookAtNextPending();
    if (pending.handed - pending.stored > kStoreLead) storeNextPending();
}

// Makes the table at the first pair.
inline void makeTable() {
    if (table == nullptr) [[unlikely]]
        table = static_cast<SubstitutionEntry**>(
            // NOLINTNEXTLINE(bugprone-sizeof-expression): the table holds pointers to entries, not entries.
            checkedTableCalloc(2 * static_cast<std::size_t>(kSubstitutionBuckets) * sizeof(SubstitutionEntry*)));
}

}  // namespace

void addSubstitutionBytes(std::string_view replacement, std::string_view key) {
    ++tableRevision;
    if (key.empty()) return;
    makeTable();
    const auto replacementLength = static_cast<std::uint32_t>(replacement.size());
    const auto keyLength = static_cast<std::uint32_t>(key.size());
    const int bucket = keyBucket(key);
    const std::size_t bytes = replacement.size() + key.size() + 2;
    char* texts = nullptr;
    if (bytes > kRingText) {
        storePending();
        texts = reserveWork(largePairWork, bytes + 8);
    } else {
        texts = pending.bytes[pending.handed % kRingPairs];
    }
    layOutPair(texts, replacement, key, [](char* dst, const char* src, std::size_t n) { std::memcpy(dst, src, n); });
    if (bytes > kRingText) {
        storePair(pairHash(texts, replacementLength, keyLength), bucket, texts, replacementLength, keyLength);
        return;
    }
    handOverWritten(replacementLength, keyLength, bucket);
}

void addPaddedSubstitution(std::string_view replacement, std::string_view key) {
    ++tableRevision;
    const std::size_t bytes = replacement.size() + key.size() + 2;
    if (key.empty() || bytes > kRingText) {
        addSubstitutionBytes(replacement, key);
        return;
    }
    makeTable();
    char* const texts = pending.bytes[pending.handed % kRingPairs];
    layOutPair(texts, replacement, key, copyBlocks);
    handOverWritten(static_cast<std::uint32_t>(replacement.size()), static_cast<std::uint32_t>(key.size()),
                    keyBucket(key));
}

std::size_t substitutionCount() {
    storePending();
    return known.count;
}

bool substitutionTableExists() { return table != nullptr; }

std::uint64_t substitutionRevision() { return tableRevision; }

void storeHandedOverSubstitutions() { storePending(); }

const SubstitutionEntry* substitutionChain(unsigned code) {
    return table == nullptr ? nullptr : table[substitutionBucket(code)];
}

const SubstitutionEntry* const* substitutionBuckets() { return table; }

bool keyOccursAt(const SubstitutionEntry& entry, const char* p, std::size_t left) {
    if (entry.keyLength > left) return false;
    // A key of two or more bytes is passed over at once when its second byte differs.
    if (entry.keyLength >= 2 && entryKey(entry)[1] != p[1]) return false;
    return std::memcmp(entryKey(entry), p, entry.keyLength) == 0;
}

void clearSubstitutions() {
    ++tableRevision;
    pending = PendingRing{};
    for (std::size_t i = 0; i < arena.count; ++i) {
        char* allocation = nullptr;
        std::memcpy(&allocation, arena.blocks[i], sizeof(char*));
        freeIfSet(allocation);
    }
    freeIfSet(arena.blocks);
    freeIfSet(arena.spareAllocation);
    arena = EntryArena{};
    freeIfSet(known.block);
    known = PairSet{};
    freeIfSet(table);
    table = nullptr;
}

}  // namespace kanvet
