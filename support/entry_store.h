// The entries seen so far in a run, each kept whole with the place it was first seen, for finding an
// entry given a second time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kanvet {

// Where an entry was first seen: an input's number in the run and a line number in it.
struct EntryOrigin {
    std::uint32_t input = 0;
    std::uint64_t line = 0;
};

// What recordEntry found: whether the entry was kept before, and where it was first seen (the
// origin just given when it is new).
struct EntryFind {
    bool repeated = false;
    EntryOrigin first;
};

// The store's index and records as far as hashAndPrefetchEntry and keepNewHashedEntry read them:
// the state of this module, named here only so that the hash of every line, the request for its
// slot and the quick route of its record are inlined.
struct EntryIndex {
    unsigned char* slots = nullptr;  // slotCount slots of kEntrySlotBytes bytes
    std::size_t slotCount = 0;       // a power of two, or 0 before the first entry
    // The bits of every hash that count; fewer only in tests, so that distinct entries share hashes.
    std::uint64_t hashMask = ~std::uint64_t{0};
    char* block = nullptr;  // the records
    std::size_t used = 0;   // the bytes of records
    // The bytes of records up to which a record is appended with no look at the block's room or
    // pages: the capacity once its large pages were asked for, else up to where they are asked for.
    std::size_t plainUpTo = 0;
    std::size_t count = 0;   // distinct entries kept
    std::size_t growAt = 0;  // the count of entries at which the index grows: four in five slots
};
extern EntryIndex entryIndex;
constexpr std::size_t kEntrySlotBytes = 6;

namespace entry_hash {

// Returns the 8 bytes at p as a number.
inline std::uint64_t load64(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Returns the 4 bytes at p as a number.
inline std::uint64_t load32(const char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// Returns the two halves of a times b folded into one: every bit of either reaches many of the
// result's, at the cost of one multiplication.
inline std::uint64_t foldedProduct(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// Returns a hash of bytes, read eight at a time. Up to sixteen bytes take one multiplication, up to
// 32 two and up to 64, as nearly all dictionary entries are, four that do not wait for each other;
// a longer entry's first sixteen-byte blocks are chained before the last 32 bytes' two. The last
// words overlap the ones before them rather than being read byte by byte.
inline std::uint64_t hashBytes(std::string_view bytes) {
    constexpr std::uint64_t k1 = 0x9E3779B185EBCA87ull;
    constexpr std::uint64_t k2 = 0xC2B2AE3D27D4EB4Full;
    constexpr std::uint64_t k3 = 0x165667B19E3779F9ull;
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    std::uint64_t h = k3 ^ (n * k1);
    if (n > 16) {
        if (n > 32 && n <= 64) {
            const std::uint64_t first = foldedProduct(load64(p) ^ k1, load64(p + 8) ^ h);
            const std::uint64_t second = foldedProduct(load64(p + 16) ^ k2, load64(p + 24) ^ k1);
            const std::uint64_t third = foldedProduct(load64(p + n - 32) ^ k3, load64(p + n - 24) ^ k2);
            const std::uint64_t fourth = foldedProduct(load64(p + n - 16) ^ k2, load64(p + n - 8) ^ k3);
            return (first ^ second ^ third ^ fourth) & entryIndex.hashMask;
        }
        for (; n > 32; n -= 16, p += 16) h = foldedProduct(load64(p) ^ k1, load64(p + 8) ^ h);
        const std::uint64_t front = foldedProduct(load64(p) ^ k1, load64(p + 8) ^ h);
        const std::uint64_t back = foldedProduct(load64(p + n - 16) ^ k2, load64(p + n - 8) ^ k3);
        return (front ^ back) & entryIndex.hashMask;
    }
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (n >= 8) {
        a = load64(p);
        b = load64(p + n - 8);
    } else if (n >= 4) {
        a = load32(p) << 32 | load32(p + n - 4);
    } else if (n > 0) {
        auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
        a = byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1);
    }
    return foldedProduct(a ^ k2, b ^ h) & entryIndex.hashMask;
}

}  // namespace entry_hash

// Returns what the store knows of entry and keeps it with origin when it is new. Entries are byte
// strings compared whole (a hash only narrows the search); the first origin of an entry stays.
EntryFind recordEntry(std::string_view entry, EntryOrigin origin);
// Tells the store that an input of about bytes bytes follows (0: its size is not known, as for a
// pipe), so that its records and index are made large enough at once rather than grown step by
// step. A size that is wrong costs only time or unused room: what is kept stays the same.
void expectEntryInput(std::uint64_t bytes);
// Returns the hash the store looks entry up by, and asks the processor for the part of the index
// where entry is looked up, so that a recordHashedEntry soon after finds it in the cache.
inline std::uint64_t hashAndPrefetchEntry(std::string_view entry) {
    const std::uint64_t hash = entry_hash::hashBytes(entry);
    if (entryIndex.slotCount != 0) {
        // The slot and the two after it, which a probe may go on to: they may lie in the next line.
        const unsigned char* slot =
            entryIndex.slots + (static_cast<std::size_t>(hash) & (entryIndex.slotCount - 1)) * kEntrySlotBytes;
        __builtin_prefetch(slot);
        __builtin_prefetch(slot + 3 * kEntrySlotBytes - 1);
    }
    return hash;
}
// recordEntry for an entry whose hash hashAndPrefetchEntry has given.
EntryFind recordHashedEntry(std::string_view entry, std::uint64_t hash, EntryOrigin origin);
// keepNewHashedEntry by the whole probe: every slot whose tag is the entry's has its record's
// bytes compared with the entry's, until the entry is found or a free slot ends the probe.
[[gnu::noinline]] bool keepNewHashedEntryByProbe(std::string_view entry, std::uint64_t hash, EntryOrigin origin,
                                                 EntryOrigin& first);

namespace entry_records {

// A record in the block: the entry's length (7 bits a byte, low bits first), its bytes, then the
// origin's input and line in the same form. Records are not aligned: small entries stay small.
//
// An index slot is six bytes: 0 when empty, else the record's offset + 1 in its low kOffsetBits
// bits and the top eight bits of the entry's hash above them, so that most probes are settled
// without reading the record. Slots are probed one after the other from the one the hash's low
// bits name; at most four in five are taken.
constexpr int kOffsetBits = 40;
constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kOffsetBits) - 1;

// The hash bits a slot carries, where the slot carries them.
inline std::uint64_t slotTag(std::uint64_t hash) { return (hash >> 56) << kOffsetBits; }

// Returns slot i of an index. Where the processor stores numbers low byte first, the slot is read
// as the eight bytes from its start (the index has room for the two bytes past its last slot).
inline std::uint64_t slotAt(const unsigned char* slots, std::size_t i) {
    const unsigned char* p = slots + i * kEntrySlotBytes;
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, 8);
        return v & ((std::uint64_t{1} << (8 * kEntrySlotBytes)) - 1);
    }
    for (std::size_t k = 0; k < kEntrySlotBytes; ++k) v |= std::uint64_t{p[k]} << (8 * k);
    return v;
}

// Sets slot i of an index.
inline void setSlot(unsigned char* slots, std::size_t i, std::uint64_t v) {
    unsigned char* p = slots + i * kEntrySlotBytes;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, kEntrySlotBytes);
        return;
    }
    for (std::size_t k = 0; k < kEntrySlotBytes; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
}

// Copies the bytes of entry to p: those of 8 to 64 bytes, as most entries are, as two words or
// blocks that overlap rather than through a call.
inline void copyEntryBytes(char* p, std::string_view entry) {
    const char* from = entry.data();
    const std::size_t n = entry.size();
    if (n >= 16 && n <= 32) {
        std::memcpy(p, from, 16);
        std::memcpy(p + n - 16, from + n - 16, 16);
    } else if (n > 32 && n <= 64) {
        std::memcpy(p, from, 32);
        std::memcpy(p + n - 32, from + n - 32, 32);
    } else if (n >= 8 && n < 16) {
        std::memcpy(p, from, 8);
        std::memcpy(p + n - 8, from + n - 8, 8);
    } else if (n != 0) {
        std::memcpy(p, from, n);
    }
}

// The longest entry appendShortRecord takes, and the lines below which it takes an origin.
constexpr std::size_t kShortEntry = 64;
constexpr std::uint64_t kShortLines = std::uint64_t{1} << 21;

// Returns true when appendShortRecord takes the record of entry and origin: an entry of 8 to 64
// bytes, an input below 0x80 and a line below 2^21, as nearly all are, in the block's plain room.
inline bool takesShortRecord(std::string_view entry, EntryOrigin origin) {
    return std::endian::native == std::endian::little && entry.size() - 8 <= kShortEntry - 8 && origin.input < 0x80 &&
           origin.line < kShortLines && entryIndex.used + entry.size() + 30 <= entryIndex.plainUpTo;
}

// appendRecord for a record takesShortRecord takes, written by fixed steps: the length's one group,
// the bytes, the input's one group and the line's three groups (the line's top groups 0 where it is
// smaller, which getNumber reads as the same number), with no call and no loop.
inline std::size_t appendShortRecord(std::string_view entry, EntryOrigin origin) {
    const std::size_t offset = entryIndex.used;
    const std::size_t n = entry.size();
    char* p = entryIndex.block + offset;
    p[0] = static_cast<char>(n);
    copyEntryBytes(p + 1, entry);
    const auto line = static_cast<std::uint32_t>(origin.line);
    const std::uint32_t tail = origin.input | ((line << 8) & 0x7F00u) | ((line << 9) & 0x7F0000u) |
                               ((line << 10) & 0xFF000000u) | 0x808000u;
    std::memcpy(p + 1 + n, &tail, 4);
    entryIndex.used = offset + n + 5;
    return offset;
}

}  // namespace entry_records

// recordHashedEntry that returns true when the entry is new (kept with origin), else false with the
// first origin in first.
inline bool keepNewHashedEntry(std::string_view entry, std::uint64_t hash, EntryOrigin origin, EntryOrigin& first) {
    using namespace entry_records;
    // Most entries are new and meet a free slot before any slot of their tag, and their record is
    // a short one: they are appended with no record read and no call. Any other entry is handed to
    // the whole probe, which compares the bytes, grows the index and the block, and writes records
    // of every size.
    if (entryIndex.count >= entryIndex.growAt) [[unlikely]]
        return keepNewHashedEntryByProbe(entry, hash, origin, first);
    const std::uint64_t tag = slotTag(hash);
    const std::size_t mask = entryIndex.slotCount - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    for (;; i = (i + 1) & mask) {
        const std::uint64_t slot = slotAt(entryIndex.slots, i);
        if (slot == 0) break;
        if ((slot & ~kOffsetMask) == tag) [[unlikely]]
            return keepNewHashedEntryByProbe(entry, hash, origin, first);
    }
    if (!takesShortRecord(entry, origin)) [[unlikely]]
        return keepNewHashedEntryByProbe(entry, hash, origin, first);
    const std::size_t offset = appendShortRecord(entry, origin);
    setSlot(entryIndex.slots, i, tag | (static_cast<std::uint64_t>(offset) + 1));
    ++entryIndex.count;
    return true;
}

// Returns the number of distinct entries kept.
std::size_t entryCount();
// Returns the bytes the store has in use: its records (each entry's bytes, their length and origin)
// and its index.
std::size_t entryStoreBytes();
// Forgets every entry and gives the memory back; hashes count whole again.
void clearEntryStore();
// Forgets every entry and keeps only the low bits of every hash from now on, so that a test can
// make distinct entries share their hash and the index's bits of it.
void limitEntryHashForTesting(int bits);

}  // namespace kanvet
