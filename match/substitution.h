// Reading substitution: the table of substitution pairs and the depth-first search over notation variants.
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
// Returns true when the entry's key occurs at p, which has left bytes before its terminator.
bool keyOccursAt(const SubstitutionEntry& entry, const char* p, std::size_t left);
// Releases the table and every entry: before an input that names its configuration (--config,
// --no-config), and when a run starts again in the same process.
void clearSubstitutions();
// Returns a number that changes whenever the table may have changed (a pair added or handed over,
// the table released): the same number twice means the table was not touched in between.
std::uint64_t substitutionRevision();
// Returns true when the pair is consistent: checkPair directly, or under -Y any variant.
bool matchEntry(const char* reading, const char* notation);

// One candidate notation of the substitution search.
struct Variant {
    char* text;          // NUL-terminated, a checkedTableMalloc block owned by whoever made the variant
    std::size_t length;  // bytes of text
    std::size_t scan;    // byte offset from which further substitutions may be applied
};

// Returns true when the variant or one of the variants made from it passes (depth first,
// the unchanged variant first, then every key occurrence from the scan position on; under -X
// through expandExactly). Without -D, subtrees in which no variant can pass are not walked: the
// answer and the codes added are those of trying every variant.
bool expandVariants(Variant variant);
// Sets how many variants a search tries before it asks whether whole subtrees can be passed over
// (16; tests set 0 so that the bound is asked from the first variant on).
void setVariantsBeforeBound(long count);
// Returns what expandVariants returns, trying every variant one by one (the plain search).
bool expandEveryVariant(Variant variant);
// Returns what matchEntry returns, with the plain search under -Y.
bool matchEntryByEnumeration(const char* reading, const char* notation);
// Under -X: returns true when the variant or one made from it equals the reading of the current
// search byte for byte; adds error 1 when the variant itself does not.
bool expandExactly(const Variant& variant);
// Returns a new variant: the key of entry at variant's scan position replaced by the entry's
// replacement, scanning on after it. The caller owns the new text.
Variant makeVariant(const Variant& variant, const SubstitutionEntry& entry);
// Returns the reading that the variants of the current search are checked against.
const char* currentVariantReading();
// Polls the keyboard (unless the input is standard input) and acts on a recorded interrupt;
// called after every failed variant, so a long search stays interruptible.
void pollBetweenVariants();
// Returns true when the variant passes against the reading of the current search: exactly
// equal under -X, else through checkPair.
bool checkVariant(const Variant& variant);

}  // namespace kanvet
