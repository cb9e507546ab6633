// The entries seen so far in a run, each kept whole with the place it was first seen, for finding an
// entry given a second time.
#pragma once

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

// The store's index as far as hashAndPrefetchEntry reads it: the state of this module, named here
// only so that the hash of every line and the request for its slot are inlined.
struct EntryIndex {
    unsigned char* slots = nullptr;  // slotCount slots of kEntrySlotBytes bytes
    std::size_t slotCount = 0;       // a power of two, or 0 before the first entry
    // The bits of every hash that count; fewer only in tests, so that distinct entries share hashes.
    std::uint64_t hashMask = ~std::uint64_t{0};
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
// recordHashedEntry that returns true when the entry is new (kept with origin), else false with the
// first origin in first.
bool keepNewHashedEntry(std::string_view entry, std::uint64_t hash, EntryOrigin origin, EntryOrigin& first);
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
