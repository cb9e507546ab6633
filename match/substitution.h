// Reading substitution: the table of substitution pairs (the search over notation variants is match/variant_search).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kanvet {

// One substitution pair. The texts follow the record in the same block: the replacement, a NUL,
// the key, a NUL.
struct SubstitutionEntry {
    const SubstitutionEntry* next;    // next entry of the same bucket
    std::uint32_t replacementLength;  // bytes, may be 0
    std::uint32_t keyLength;          // bytes, at least 1
};

// Returns the entry's replacement, NUL-terminated.
inline const char* entryReplacement(const SubstitutionEntry& entry) {
    return reinterpret_cast<const char*>(&entry + 1);
}
// Returns the entry's key, NUL-terminated.
inline const char* entryKey(const SubstitutionEntry& entry) {
    return entryReplacement(entry) + entry.replacementLength + 1;
}

constexpr int kSubstitutionBuckets = 11898;

// Returns the bucket of a first-character code.
int substitutionBucket(unsigned code);
// Returns the first-character code of a text (lead byte * 256 + next byte, or the first byte).
unsigned firstCharCode(const char* text);
// Stores a substitution pair unless the key is empty or the same pair is already stored (after
// every pair handed over before it).
void addSubstitution(const char* replacement, const char* key);
// Hands a pair over to be stored as addSubstitution stores it, for texts given as byte ranges that
// hold no NUL. Pairs handed over are stored in batches: the table shows them (to every question
// but substitutionCount) only after storeHandedOverSubstitutions.
void addSubstitutionBytes(std::string_view replacement, std::string_view key);
// The bytes after each text that addPaddedSubstitution may read (their values do not matter).
constexpr std::size_t kSubstitutionReadPast = 16;
// Hands a pair over as addSubstitutionBytes does, for texts after each of which
// kSubstitutionReadPast more bytes may be read: they are copied sixteen bytes at a time.
void addPaddedSubstitution(std::string_view replacement, std::string_view key);
// Stores every pair handed over and not stored yet, in the order they came.
void storeHandedOverSubstitutions();
// Returns the number of pairs stored (each distinct pair once).
std::size_t substitutionCount();
// Returns true when the table has been created (a pair was stored).
bool substitutionTableExists();
// Returns the first entry whose key may start with the character code, or nullptr (no table, or
// none); the chain holds the entries of the code's bucket in insertion order.
const SubstitutionEntry* substitutionChain(unsigned code);
// Returns the bucket heads of the table (index substitutionBucket), or nullptr when there is no table:
// for a walk that looks up many codes.
const SubstitutionEntry* const* substitutionBuckets();
// Returns true when the entry's key occurs at p, which has left bytes before its terminator.
bool keyOccursAt(const SubstitutionEntry& entry, const char* p, std::size_t left);
// Releases the table and every entry: before an input that names its configuration (--config,
// --no-config), and when a run starts again in the same process.
void clearSubstitutions();
// Returns a number that changes whenever the table may have changed (a pair added or handed over,
// the table released): the same number twice means the table was not touched in between.
std::uint64_t substitutionRevision();

}  // namespace kanvet
