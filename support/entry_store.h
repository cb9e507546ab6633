// The entries seen so far in a run, each kept whole with the place it was first seen, for finding an
// entry given a second time.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Returns what the store knows of entry and keeps it with origin when it is new. Entries are byte
// strings compared whole (a hash only narrows the search); the first origin of an entry stays.
EntryFind recordEntry(std::string_view entry, EntryOrigin origin);
// Tells the store that an input of about bytes bytes follows (0: its size is not known, as for a
// pipe), so that its records and index are made large enough at once rather than grown step by
// step. A size that is wrong costs only time or unused room: what is kept stays the same.
void expectEntryInput(std::uint64_t bytes);
// Returns the hash the store looks entry up by, and asks the processor for the part of the index
// where entry is looked up, so that a recordHashedEntry soon after finds it in the cache.
std::uint64_t hashAndPrefetchEntry(std::string_view entry);
// recordEntry for an entry whose hash hashAndPrefetchEntry has given.
EntryFind recordHashedEntry(std::string_view entry, std::uint64_t hash, EntryOrigin origin);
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
