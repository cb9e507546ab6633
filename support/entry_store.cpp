// The entry store: every distinct entry's bytes in one growing block of records, found again through an
// open-addressing index of record offsets, each slot carrying eight bits of its entry's hash.
#include "support/entry_store.h"

#include <sys/mman.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/memory.h"

namespace kanvet {

EntryIndex entryIndex;

namespace {

// A record in the block: the entry's length (7 bits a byte, low bits first), its bytes, then the
// origin's input and line in the same form. Records are not aligned: small entries stay small.
//
// An index slot is six bytes: 0 when empty, else the record's offset + 1 in its low kOffsetBits
// bits and the top eight bits of the entry's hash above them, so that most probes are settled
// without reading the record. Slots are probed one after the other from the one the hash's low
// bits name; at most four in five are taken.
constexpr std::size_t kSlotBytes = kEntrySlotBytes;
// The bytes an index has past its last slot, so that the last slot can be read as eight bytes.
constexpr std::size_t kSlotReadPast = 8 - kSlotBytes;
constexpr std::size_t kFirstSlots = 256;
// The most slots an index is made with ahead of its entries: 3 MiB.
constexpr std::size_t kMostSlotsAhead = std::size_t{1} << 19;
constexpr std::size_t kFirstBlock = 64 * 1024;

// The rest of the store's state, beside entryIndex.
struct EntryStore {
    std::size_t capacity = 0;  // of entryIndex.block
    // What the current input's size tells of the entries to come: its bytes, and the bytes of
    // records there were when it was told (0 and 0: nothing told, as for a pipe).
    std::uint64_t inputBytes = 0;
    std::size_t usedAtInput = 0;
    std::size_t largePagesAsked = 0;  // the capacity at which the block was last asked for large pages
};

EntryStore store;

using entry_hash::hashBytes;
using namespace entry_records;

// Asks for the large pages of the whole 2 MiB stretches of a block that is still untouched: the
// index is read at random, so fewer pages mean fewer page faults and address translations. A
// refusal changes nothing but the speed.
void preferLargePages(void* block, std::size_t size) {
    constexpr std::uintptr_t kLargePage = 2u << 20;
    auto start = (reinterpret_cast<std::uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kLargePage - 1);
#ifdef MADV_HUGEPAGE
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}

// Writes v at p in 7-bit groups; returns the end. The one, two and three groups of the lengths,
// input numbers and line numbers of most records are written without a loop.
inline char* putNumber(char* p, std::uint64_t v) {
    auto group = [](std::uint64_t bits, bool more) {
        return static_cast<char>(static_cast<unsigned char>((bits & 0x7F) | (more ? 0x80 : 0)));
    };
    if (v < 0x80) [[likely]] {
        p[0] = group(v, false);
        return p + 1;
    }
    if (v < (std::uint64_t{1} << 21)) {
        p[0] = group(v, true);
        if (v < (std::uint64_t{1} << 14)) {
            p[1] = group(v >> 7, false);
            return p + 2;
        }
        p[1] = group(v >> 7, true);
        p[2] = group(v >> 14, false);
        return p + 3;
    }
    while (v >= 0x80) {
        *p++ = group(v, true);
        v >>= 7;
    }
    *p++ = group(v, false);
    return p;
}

// Reads a number written by putNumber at p; advances p.
std::uint64_t getNumber(const char*& p) {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        auto b = static_cast<unsigned char>(*p++);
        v |= std::uint64_t{b & 0x7Fu} << shift;
        if (b < 0x80) return v;
    }
}

// Returns the entry of the record at offset.
std::string_view recordEntryBytes(std::size_t offset) {
    const char* p = entryIndex.block + offset;
    std::size_t n = static_cast<std::size_t>(getNumber(p));
    return {p, n};
}

// Returns the origin of the record at offset.
EntryOrigin recordOrigin(std::size_t offset) {
    std::string_view entry = recordEntryBytes(offset);
    const char* p = entry.data() + entry.size();
    EntryOrigin origin;
    origin.input = static_cast<std::uint32_t>(getNumber(p));
    origin.line = getNumber(p);
    return origin;
}

// Puts a slot into an index that has a free slot and does not hold it.
void placeSlot(unsigned char* slots, std::size_t slotCount, std::uint64_t hash, std::uint64_t slot) {
    std::size_t mask = slotCount - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    while (slotAt(slots, i) != 0) i = (i + 1) & mask;
    setSlot(slots, i, slot);
}

// Returns the slots the index grows to: twice as many as now (or the first few), or four times as
// many when the current input's size says that enough entries are still to come to fill them.
// Every growth reads every record again, so fewer of them save time; a larger step than four
// could leave most of a large index unused when the input turns out to repeat its entries.
std::size_t nextSlotCount() {
    if (entryIndex.slotCount == 0) return kFirstSlots;
    const std::size_t doubled = entryIndex.slotCount * 2;
    // The size of a record so far stands for the bytes of input each new entry takes; repeats take
    // input without records, so the estimate errs on the side of more entries, which the cap bounds.
    constexpr std::size_t kEstimateFrom = 1024;
    if (entryIndex.count < kEstimateFrom || store.inputBytes == 0) return doubled;
    const std::uint64_t taken = entryIndex.used - store.usedAtInput;
    if (store.inputBytes <= taken) return doubled;
    const std::uint64_t perEntry = entryIndex.used / entryIndex.count + 1;
    const std::uint64_t expected = entryIndex.count + (store.inputBytes - taken) / perEntry;
    // At most four slots in five are taken.
    return expected * 5 > doubled * 4 ? entryIndex.slotCount * 4 : doubled;
}

// Makes the index anew with slotCount slots (large pages asked for when largePages). The records
// are read in the order they were written, which the processor streams, and each entry's hash is
// computed again; the slots of a batch of records are asked for before any of them is placed, so
// that their reads from memory overlap.
void rebuildIndex(std::size_t slotCount, bool largePages) {
    auto* slots = static_cast<unsigned char*>(checkedCalloc(slotCount * kSlotBytes + kSlotReadPast));
    if (largePages) preferLargePages(slots, slotCount * kSlotBytes);
    constexpr int kBatch = 16;
    std::uint64_t hashes[kBatch];
    std::size_t offsets[kBatch];
    for (std::size_t offset = 0; offset < entryIndex.used;) {
        int n = 0;
        for (; n < kBatch && offset < entryIndex.used; ++n) {
            std::string_view entry = recordEntryBytes(offset);
            hashes[n] = hashBytes(entry);
            offsets[n] = offset;
            __builtin_prefetch(slots + (static_cast<std::size_t>(hashes[n]) & (slotCount - 1)) * kSlotBytes, 1);
            const char* p = entry.data() + entry.size();
            getNumber(p);
            getNumber(p);
            offset = static_cast<std::size_t>(p - entryIndex.block);
        }
        for (int k = 0; k < n; ++k)
            placeSlot(slots, slotCount, hashes[k], slotTag(hashes[k]) | (static_cast<std::uint64_t>(offsets[k]) + 1));
    }
    freeIfSet(entryIndex.slots);
    entryIndex.slots = slots;
    entryIndex.slotCount = slotCount;
    // At most four slots in five are taken, so that a probe soon meets a free one: (count + 1) * 5
    // may not pass slotCount * 4.
    entryIndex.growAt = slotCount * 4 / 5;
}

// Grows the index (or makes the first one).
[[gnu::noinline, gnu::cold]] void growIndex() { rebuildIndex(nextSlotCount(), true); }

// Makes the index as large as the entries an input of that many bytes could add need, up to
// kMostSlotsAhead slots, unless it is that large already: the steps of an index growing from its
// first few slots, each reading every record again, are skipped. Its few megabytes are within the
// memory every run is allowed beyond its entries, so that an input that turns out to repeat its
// entries costs no more than that; for the same reason it is not asked for large pages, one of
// which would be taken whole by a single entry.
void sizeIndexFor(std::uint64_t bytes) {
    // A dictionary line is hardly shorter than this.
    constexpr std::uint64_t kFewestBytesPerEntry = 16;
    const std::uint64_t entries = entryIndex.count + bytes / kFewestBytesPerEntry;
    std::size_t slotCount = kFirstSlots;
    // At most four slots in five are taken.
    while (slotCount < kMostSlotsAhead && slotCount * 4 < entries * 5) slotCount *= 2;
    if (slotCount > entryIndex.slotCount) rebuildIndex(slotCount, false);
}

// The records past which the rest of the block is asked for large pages.
constexpr std::size_t kLargePagesAfter = 4u << 20;

// Sets the bytes of records up to which records are appended with no look at the block.
void notePlainRoom() {
    entryIndex.plainUpTo = store.largePagesAsked == store.capacity || store.capacity < kLargePagesAfter
                          ? store.capacity
                          : kLargePagesAfter;
}

// Makes the block of records hold most bytes more.
void growBlock(std::size_t most) {
    std::size_t want = store.capacity < kFirstBlock ? kFirstBlock : store.capacity * 2;
    while (want < entryIndex.used + most) want *= 2;
    // An offset the index cannot hold ends the run as memory running out would.
    if (want > kOffsetMask) want = SIZE_MAX;
    entryIndex.block = static_cast<char*>(checkedRealloc(entryIndex.block, want));
    store.capacity = want;
    store.largePagesAsked = 0;
}

// Makes the block hold most bytes more, and asks for large pages for its untouched rest once the
// records are many (about to pass kLargePagesAfter): fewer page faults as it fills and fewer address
// translations when a repeat reads its record. A store of a few entries never takes a large page's
// memory for them.
[[gnu::noinline, gnu::cold]] void makeRoomFor(std::size_t most) {
    if (entryIndex.used + most > store.capacity) growBlock(most);
    if (entryIndex.used + most > kLargePagesAfter && store.largePagesAsked != store.capacity) {
        preferLargePages(entryIndex.block + entryIndex.used, store.capacity - entryIndex.used);
        store.largePagesAsked = store.capacity;
    }
    notePlainRoom();
}

// Appends a record; returns its offset.
std::size_t appendRecord(std::string_view entry, EntryOrigin origin) {
    // Three numbers of at most ten bytes each.
    const std::size_t most = entry.size() + 30;
    if (entryIndex.used + most > entryIndex.plainUpTo) [[unlikely]]
        makeRoomFor(most);
    const std::size_t offset = entryIndex.used;
    char* p = putNumber(entryIndex.block + offset, entry.size());
    copyEntryBytes(p, entry);
    p += entry.size();
    p = putNumber(p, origin.input);
    p = putNumber(p, origin.line);
    entryIndex.used = static_cast<std::size_t>(p - entryIndex.block);
    return offset;
}

}  // namespace

void expectEntryInput(std::uint64_t bytes) {
    store.inputBytes = bytes;
    store.usedAtInput = entryIndex.used;
    if (bytes != 0) sizeIndexFor(bytes);
    // The records of an input take about its bytes: the block is made that large at once, so that
    // it is not moved again and again as it fills. Only the pages written to take memory; a block
    // that cannot be had so large is left as it is and grows as it fills.
    constexpr std::uint64_t kMostAhead = std::uint64_t{1} << 32;
    if (bytes == 0 || bytes > kMostAhead) return;
    std::size_t want = entryIndex.used + static_cast<std::size_t>(bytes + bytes / 8) + kFirstBlock;
    if (want <= store.capacity || want > kOffsetMask) return;
    if (void* block = std::realloc(entryIndex.block, want)) {
        entryIndex.block = static_cast<char*>(block);
        store.capacity = want;
        notePlainRoom();
    }
}

EntryFind recordEntry(std::string_view entry, EntryOrigin origin) {
    return recordHashedEntry(entry, hashBytes(entry), origin);
}

EntryFind recordHashedEntry(std::string_view entry, std::uint64_t hash, EntryOrigin origin) {
    EntryFind found;
    found.repeated = !keepNewHashedEntry(entry, hash, origin, found.first);
    if (!found.repeated) found.first = origin;
    return found;
}

// keepNewHashedEntry by the whole probe: every slot whose tag is the entry's has its record's
// bytes compared with the entry's, until the entry is found or a free slot ends the probe.
bool keepNewHashedEntryByProbe(std::string_view entry, std::uint64_t hash, EntryOrigin origin, EntryOrigin& first) {
    if (entryIndex.count >= entryIndex.growAt) [[unlikely]]
        growIndex();
    const std::uint64_t tag = slotTag(hash);
    const std::size_t mask = entryIndex.slotCount - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    for (;; i = (i + 1) & mask) {
        const std::uint64_t slot = slotAt(entryIndex.slots, i);
        if (slot == 0) break;
        if ((slot & ~kOffsetMask) != tag) continue;
        const auto offset = static_cast<std::size_t>((slot & kOffsetMask) - 1);
        const std::string_view kept = recordEntryBytes(offset);
        if (kept.size() == entry.size() && (entry.empty() || std::memcmp(kept.data(), entry.data(), entry.size()) == 0)) {
            first = recordOrigin(offset);
            return false;
        }
    }
    const std::size_t offset = appendRecord(entry, origin);
    setSlot(entryIndex.slots, i, tag | (static_cast<std::uint64_t>(offset) + 1));
    ++entryIndex.count;
    return true;
}


std::size_t entryCount() { return entryIndex.count; }

std::size_t entryStoreBytes() {
    return entryIndex.used + entryIndex.slotCount * kSlotBytes + (entryIndex.slotCount != 0 ? kSlotReadPast : 0);
}

void limitEntryHashForTesting(int bits) {
    clearEntryStore();
    entryIndex.hashMask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

void clearEntryStore() {
    freeIfSet(entryIndex.block);
    freeIfSet(entryIndex.slots);
    store = EntryStore{};
    entryIndex = EntryIndex{};
}

}  // namespace kanvet
