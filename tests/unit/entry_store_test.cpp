// Unit tests of the entry store and of the entries of dictionary lines.
#include "support/entry_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../support/sjis_literal.h"
#include "check/line_entry.h"
#include "text/quotes.h"
#include "text/split.h"
#include "driver/check_run.h"

using namespace kanvet;
using namespace std::literals;

namespace {

class EntryStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }
};

// Random entries of a few bytes from a small alphabet repeat often; some are long or empty, and
// many differ from another only in their last byte or their length. Each is recorded with a fresh
// origin and compared with a plain map of the first origins.
void checkAgainstReference(unsigned seed, int rounds) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> shape(0, 9);
    std::uniform_int_distribution<int> shortLength(0, 4);
    std::uniform_int_distribution<int> longLength(20, 2100);
    std::uniform_int_distribution<int> alphabet(0, 3);
    std::map<std::string, std::pair<std::uint32_t, std::uint64_t>> reference;
    std::string previous;
    for (int i = 0; i < rounds; ++i) {
        std::string entry;
        int s = shape(rng);
        if (s == 0 && !previous.empty()) {
            entry = previous;
            entry.back() = static_cast<char>(entry.back() ^ 1);
        } else if (s == 1) {
            entry = previous + '\0';
        } else {
            int n = s == 2 ? longLength(rng) : shortLength(rng);
            for (int k = 0; k < n; ++k) entry += "\0a\x82\xa0"[alphabet(rng)];
        }
        EntryOrigin origin{static_cast<std::uint32_t>(i % 7), static_cast<std::uint64_t>(i) * 1000003u};
        EntryFind found = recordEntry(entry, origin);
        auto [it, fresh] = reference.try_emplace(entry, origin.input, origin.line);
        ASSERT_EQ(found.repeated, !fresh) << "round " << i;
        EXPECT_EQ(found.first.input, it->second.first) << "round " << i;
        EXPECT_EQ(found.first.line, it->second.second) << "round " << i;
        previous = entry;
    }
    EXPECT_EQ(entryCount(), reference.size());
}

TEST_F(EntryStoreTest, AgreesWithAPlainMap) {
    checkAgainstReference(1, 20000);
    clearEntryStore();
    checkAgainstReference(2, 20000);
}

// The size an input is said to have sizes the store ahead of its entries; sizes that are right,
// far too small, far too large, none (a pipe) or told again between inputs change nothing kept.
TEST_F(EntryStoreTest, InputSizesRightOrWrongKeepEveryEntry) {
    const std::uint64_t sizes[] = {0, 1, 4096, 150000, std::uint64_t{1} << 28, (std::uint64_t{1} << 32) + 1,
                                   std::uint64_t{1} << 45};
    unsigned seed = 10;
    for (std::uint64_t size : sizes) {
        clearEntryStore();
        expectEntryInput(size);
        checkAgainstReference(seed++, 6000);
    }
}

// Sizes told again as further inputs begin, with entries kept already, make the index anew with
// them: sizes far too small or far too large, or none, lose none and join none.
TEST_F(EntryStoreTest, SizesToldBetweenInputsKeepTheEntriesBefore) {
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> word(0, 40000);
    std::map<std::string, std::uint64_t> reference;
    const std::uint64_t sizes[] = {100, 0, std::uint64_t{1} << 40, 64, 5000000, 1};
    std::uint64_t line = 0;
    for (std::uint32_t input = 0; input < std::size(sizes); ++input) {
        expectEntryInput(sizes[input]);
        for (int i = 0; i < 20000; ++i) {
            const std::string entry = sj(u8"よみ") + std::to_string(word(rng)) + '\t' + sj(u8"漢字:名詞");
            EntryFind found = recordEntry(entry, {input, ++line});
            auto [it, fresh] = reference.try_emplace(entry, line);
            ASSERT_EQ(found.repeated, !fresh) << "input " << input << ", line " << line;
            ASSERT_EQ(found.first.line, it->second) << "input " << input << ", line " << line;
        }
    }
    EXPECT_EQ(entryCount(), reference.size());
}

// An input said to be huge whose lines all repeat one entry keeps the store within the usual
// allowance: the index made ahead of the entries is at most a few megabytes.
TEST_F(EntryStoreTest, AHugeSizeSaidForOneRepeatedEntryTakesOnlyTheAllowance) {
    constexpr std::size_t kAllowance = 4u << 20;
    expectEntryInput(std::uint64_t{1} << 40);
    const std::string entry = sj(u8"あい\t愛:名詞");
    for (int i = 1; i < 10000; ++i) recordEntry(entry, {0, static_cast<std::uint64_t>(i)});
    EXPECT_EQ(entryCount(), 1u);
    EXPECT_LE(entryStoreBytes(), kAllowance);
}

// Whatever size an input is said to have, memory stays within twice the bytes of its entries and
// the usual 4 MiB: a size that says more entries are coming makes the index grow ahead in larger
// steps, and the input's end may come right after one.
TEST_F(EntryStoreTest, MemoryWithinTwiceTheEntriesWhateverTheSizeSaid) {
    constexpr std::size_t kAllowance = 4u << 20;
    for (std::uint64_t size : {std::uint64_t{10} << 20, std::uint64_t{1} << 34}) {
        clearEntryStore();
        expectEntryInput(size);
        std::size_t entryBytes = 0;
        for (int i = 0; i < 300000; ++i) {
            std::string entry = sj(u8"よみがな") + '\0' + sj(u8"漢字") + std::to_string(i) + '\0' + sj(u8"名詞");
            entryBytes += entry.size();
            recordEntry(entry, {0, static_cast<std::uint64_t>(i) + 1});
            if (i > 1000 && i % 997 == 0) {
                ASSERT_LE(entryStoreBytes(), 2 * entryBytes + kAllowance) << i << " entries, size " << size;
            }
        }
        // Entries well past the first megabytes of records, where the block is asked for large
        // pages, are found again whole with their origins.
        for (int i = 0; i < 300000; i += 4999) {
            std::string entry = sj(u8"よみがな") + '\0' + sj(u8"漢字") + std::to_string(i) + '\0' + sj(u8"名詞");
            EntryFind found = recordEntry(entry, {1, 1});
            ASSERT_TRUE(found.repeated) << i;
            EXPECT_EQ(found.first.line, static_cast<std::uint64_t>(i) + 1) << i;
        }
        EXPECT_EQ(entryCount(), 300000u);
    }
}

// Records of entries, inputs and lines on both sides of the bounds of the short records (written
// by fixed steps: 8 to 64 bytes, an input below 0x80, a line below 2^21) and of the groups of every
// number keep their origin, and an entry one byte longer or with another last byte stays apart.
TEST_F(EntryStoreTest, RecordsAtTheBoundsOfTheShortOnesKeepTheirOrigins) {
    const std::size_t lengths[] = {0, 1, 7, 8, 9, 16, 17, 32, 33, 63, 64, 65, 127, 128, 300};
    const std::uint32_t inputs[] = {0, 1, 127, 128, 16384, 4000000000u};
    const std::uint64_t lines[] = {0,       1,           127, 128, 16383, 16384, (1u << 21) - 1, 1u << 21,
                                   1u << 28, 0xFFFFFFFFu, std::uint64_t{1} << 40};
    std::map<std::string, EntryOrigin> kept;
    for (std::size_t length : lengths) {
        for (std::uint32_t input : inputs) {
            for (std::uint64_t line : lines) {
                std::string entry(length, 'x');
                for (std::size_t i = 0; i < length; ++i) entry[i] = static_cast<char>('a' + (i * 7 + length) % 26);
                entry += std::to_string(input) + ':' + std::to_string(line);
                EntryFind found = recordEntry(entry, {input, line});
                ASSERT_FALSE(found.repeated) << entry;
                kept[entry] = {input, line};
            }
        }
    }
    for (const auto& [entry, origin] : kept) {
        EntryFind again = recordEntry(entry, {1, 1});
        ASSERT_TRUE(again.repeated) << entry;
        EXPECT_EQ(again.first.input, origin.input) << entry;
        EXPECT_EQ(again.first.line, origin.line) << entry;
        std::string other = entry;
        other.back() = static_cast<char>(other.back() ^ 0x40);
        EXPECT_FALSE(recordEntry(entry + '#', {2, 2}).repeated) << entry;
        EXPECT_FALSE(recordEntry(other, {2, 2}).repeated) << entry;
        EXPECT_TRUE(recordEntry(other, {3, 3}).repeated) << entry;
    }
}

// The quick route (an entry that meets a free slot before a slot of its tag, with a short record)
// and the whole probe give the same answers: the same stream of entries, of every length around the
// short records' bounds and with many repeats, recorded with whole hashes, which take the quick route
// for most new entries, and with hashes cut to a few bits, which send every entry to the whole probe.
TEST_F(EntryStoreTest, TheQuickRouteAnswersAsTheWholeProbe) {
    std::mt19937 rng(41);
    std::uniform_int_distribution<int> length(0, 80);
    std::uniform_int_distribution<int> pick(0, 2999);
    std::vector<std::string> entries(3000);
    for (std::string& entry : entries)
        for (int n = length(rng); n > 0; --n) entry += static_cast<char>("ab\x82\xa0\t:"[pick(rng) % 6]);
    std::vector<int> stream(30000);
    for (int& k : stream) k = pick(rng);
    auto answers = [&]() {
        std::vector<std::pair<bool, std::uint64_t>> out;
        std::uint64_t line = 0;
        for (int k : stream) {
            ++line;
            EntryFind found = recordEntry(entries[static_cast<std::size_t>(k)], {static_cast<std::uint32_t>(line % 3), line * 97});
            out.emplace_back(found.repeated, found.first.line);
        }
        return out;
    };
    const auto quick = answers();
    const std::size_t quickCount = entryCount();
    limitEntryHashForTesting(3);
    const auto whole = answers();
    EXPECT_EQ(entryCount(), quickCount);
    ASSERT_EQ(quick.size(), whole.size());
    for (std::size_t i = 0; i < quick.size(); ++i) {
        ASSERT_EQ(quick[i], whole[i]) << "entry " << i;
    }
}

// With every hash cut to a few bits, distinct entries share their hash and the index's bits of it:
// only the entries' bytes can tell them apart.
TEST_F(EntryStoreTest, SharedHashesNeverJoinDistinctEntries) {
    limitEntryHashForTesting(3);
    checkAgainstReference(3, 3000);
}

// Every byte of an entry, of any length the hash takes by its own route, changes its hash: entries
// that differ in one byte are spread over the index rather than probed after one another.
TEST_F(EntryStoreTest, EveryByteOfAnEntryCountsInItsHash) {
    for (std::size_t length = 1; length <= 130; ++length) {
        std::string entry(length, 'a');
        for (std::size_t i = 0; i < length; ++i) entry[i] = static_cast<char>('a' + i % 26);
        const std::uint64_t hash = entry_hash::hashBytes(entry);
        for (std::size_t at = 0; at < length; ++at) {
            std::string changed = entry;
            changed[at] = static_cast<char>(changed[at] ^ 0x40);
            ASSERT_NE(entry_hash::hashBytes(changed), hash) << "length " << length << ", byte " << at;
        }
    }
}

TEST_F(EntryStoreTest, KeepsTheFirstOriginAndForgetsOnReset) {
    EXPECT_FALSE(recordEntry("abc", {0, 1}).repeated);
    EXPECT_FALSE(recordEntry("abd", {0, 2}).repeated);
    EntryFind again = recordEntry("abc", {1, 300});
    EXPECT_TRUE(again.repeated);
    EXPECT_EQ(again.first.input, 0u);
    EXPECT_EQ(again.first.line, 1u);
    // Origins beyond 32 bits of line number survive their encoding.
    EXPECT_FALSE(recordEntry("big", {4000000000u, 0x123456789ABCull}).repeated);
    EXPECT_EQ(recordEntry("big", {0, 1}).first.line, 0x123456789ABCull);
    EXPECT_EQ(recordEntry("big", {0, 1}).first.input, 4000000000u);
    EXPECT_EQ(entryCount(), 3u);
    resetProcessState();
    EXPECT_EQ(entryCount(), 0u);
    EXPECT_EQ(entryStoreBytes(), 0u);
    EXPECT_FALSE(recordEntry("abc", {2, 5}).repeated);
}

// One entry repeated keeps the store as it was after its first time.
TEST_F(EntryStoreTest, RepeatsTakeNoMemory) {
    const std::string entry = sj(u8"あい") + '\0' + sj(u8"愛") + '\0' + sj(u8"名詞");
    recordEntry(entry, {0, 1});
    std::size_t bytes = entryStoreBytes();
    for (int i = 2; i < 100000; ++i) ASSERT_TRUE(recordEntry(entry, {0, static_cast<std::uint64_t>(i)}).repeated);
    EXPECT_EQ(entryStoreBytes(), bytes);
}

// Memory stays within twice the bytes of the entries kept, once they are as long as dictionary
// entries are (a reading of a few kana, a notation and a part of speech: 20 bytes and more).
TEST_F(EntryStoreTest, MemoryWithinTwiceTheEntries) {
    std::size_t entryBytes = 0;
    for (int i = 0; i < 300000; ++i) {
        std::string entry = sj(u8"よみがな") + '\0' + sj(u8"漢字") + std::to_string(i) + '\0' + sj(u8"名詞");
        entryBytes += entry.size();
        recordEntry(entry, {0, static_cast<std::uint64_t>(i) + 1});
        if (i > 1000 && i % 997 == 0) {
            ASSERT_LE(entryStoreBytes(), 2 * entryBytes) << i << " entries";
        }
    }
}

// The entry of a line, shown with each NUL as "|" and each TAB as "~".
std::string entryOf(std::string line) {
    TextBuffer entry;
    line += '\0';
    if (!appendLineEntry(line.data(), line.size() - 1, entry)) return "(none)";
    std::string shown(entry.view());
    for (char& c : shown) {
        if (c == '\0') c = '|';
        if (c == '\t') c = '~';
    }
    return showSjis(shown);
}

TEST_F(EntryStoreTest, EntriesOfLines) {
    struct Case {
        std::u8string_view line;
        const char* entry;
    };
    const Case cases[] = {
        {u8"あい\t愛:名詞", "あい~愛:名詞"},                  // the line's own bytes
        {u8"あい\t\"愛\":名詞", "あい~愛:名詞"},              // enclosing quotes removed
        {u8"あい\t\"愛\"\"\":名詞", "あい~愛\":名詞"},        // a doubled quote made single
        {u8"あい\t\"\"\"愛\"\"\":名詞", "あい~\"愛\":名詞"},  // one pair of enclosing quotes only
        {u8"えー\t\"Ａ:Ｂ\":名詞", "えー|Ａ:Ｂ|名詞"},        // a separator inside quotes: NULs part it
        {u8"えー\tＡ:Ｂ:名詞", "えー~Ａ:Ｂ:名詞"},            // ...and the same bytes without
        {u8"\"あ\tい\"\t愛:名詞", "\"あ~い\"|愛|名詞"},      // a quoted reading holding a TAB
        {u8"\"あい\"\t愛:名詞", "\"あい\"~愛:名詞"},          // a quoted reading, kept as it stands
        {u8"\"あい\"\t\"愛\":名詞", "\"あい\"~愛:名詞"},
        {u8"あい\t愛:名詞:動詞", "あい~愛:名詞:動詞"},        // every byte after the ":"
        {u8"あい\t愛:", "あい~愛:"},
        {u8"あい\t\"\":名詞", "あい~:名詞"},                 // a notation read as nothing
        // Quotes found wherever the reading and notation place them: in the first sixteen bytes,
        // past them, near the end of 32, past 32.
        {u8"よみがなよみ\t\"愛\":名詞", "よみがなよみ~愛:名詞"},
        {u8"よみがなよみがな\t\"愛\":名詞", "よみがなよみがな~愛:名詞"},
        {u8"よみがなよみがなよみ\t愛\"\"\":名詞", "よみがなよみがなよみ~愛\"\":名詞"},
        {u8"よみがなよみがなよみがなよみがな\t\"愛\":名詞", "よみがなよみがなよみがなよみがな~愛:名詞"},
        {u8"あい\t愛:名詞\n", "あい~愛:名詞"},  // the line feed is cut
        {u8"あ/い\t亜/胃:名詞\n", "あ/い~亜/胃:名詞"},
        {u8"あい/う\t愛/雨:名詞", "あい/う~愛/雨:名詞"},            // a compound line: its bytes
        {u8"あ|い\t亜:名詞|い:名詞|x", "あ|い~亜:名詞|い:名詞|x"},  // an AI line
        {u8";あい\t愛:名詞", "(none)"},                              // a comment line
        {u8"", "(none)"},
        {u8"あい\t愛:名詞\0x"sv, "(none)"},  // a line that holds a NUL
        {u8"あい愛名詞", "(none)"},          // an invalid line
    };
    for (const Case& c : cases) EXPECT_EQ(entryOf(sj(c.line)), c.entry) << showSjis(sj(c.line));
}

// What makes two lines the same registration, told apart the plain way: the kind, and a standard
// line's reading, notation as the quotes read it and parts of speech, or another line's bytes.
std::string registrationOf(std::string line) {
    line += '\0';
    static FieldTable table;
    const int count = splitFields(line.data(), table);
    const LineKind kind = matchTemplate(table, count);
    const FieldEntry& last = table.rows[count - 1];
    const std::string whole(table.rows[0].start, static_cast<std::size_t>(last.start + last.byteLength - line.data()));
    if (kind == Compound || kind == Ai) return "other " + whole;
    if (kind != Standard) return "(none)";
    std::string notation(table.rows[1].start, static_cast<std::size_t>(table.rows[1].byteLength));
    notation += '\0';
    stripQuotes(notation.data());
    unescapeQuotesInPlace(notation.data());
    const char* partsOfSpeech = table.rows[1].start + table.rows[1].byteLength + 1;
    return "standard " + std::to_string(table.rows[0].byteLength) + " " +
           std::string(table.rows[0].start, static_cast<std::size_t>(table.rows[0].byteLength)) + " " +
           std::to_string(std::strlen(notation.c_str())) + " " + notation.c_str() + " " +
           std::string(partsOfSpeech, static_cast<std::size_t>(last.start + last.byteLength - partsOfSpeech));
}

// Random lines of a few bytes that matter (quotes, the separators, a kana and a kanji): two lines
// have the same entry exactly when they are the same registration, however their quotes place the
// separators.
TEST_F(EntryStoreTest, EntriesAreTheSameExactlyForTheSameRegistration) {
    std::mt19937 rng(7);
    const std::string alphabet[] = {"\"", ":", "\t", "/", "|", sj(u8"あ"), sj(u8"愛"), "\"\""};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(alphabet)) - 1);
    std::uniform_int_distribution<int> length(1, 9);
    std::map<std::string, std::string> registrationOfEntry;
    std::map<std::string, std::string> entryOfRegistration;
    int standard = 0;
    for (int i = 0; i < 40000; ++i) {
        std::string line;
        for (int k = 0, n = length(rng); k < n; ++k) line += alphabet[pick(rng)];
        // Most lines are made to look standard, with a reading, a TAB and a ":" somewhere.
        if (i % 4 != 0) line = sj(u8"あ") + alphabet[pick(rng)] + "\t" + line + ":" + alphabet[pick(rng)];
        std::string registration = registrationOf(line);
        TextBuffer entry;
        std::string copy = line + '\0';
        const bool has = appendLineEntry(copy.data(), line.size(), entry);
        ASSERT_EQ(has, registration != "(none)") << showSjis(line);
        if (!has) continue;
        standard += registration.compare(0, 8, "standard") == 0;
        const std::string bytes(entry.view());
        auto [byEntry, newEntry] = registrationOfEntry.try_emplace(bytes, registration);
        EXPECT_EQ(byEntry->second, registration) << showSjis(line);
        auto [byRegistration, newRegistration] = entryOfRegistration.try_emplace(registration, bytes);
        EXPECT_EQ(byRegistration->second, bytes) << showSjis(line);
    }
    EXPECT_GT(standard, 3000);
}

}  // namespace
