// The line front end: the buffer's masks made once per fill, each line split from them.
#include "text/line_front.h"

#include <array>
#include <cstring>

#include "support/byte_scan.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kanvet {

namespace {

using Stops = byte_scan::AnyOf<'\r', 0x1A, 0, '"'>;
using LineFeeds = byte_scan::AnyOf<'\n'>;

// The four masks of one word of 64 bytes: line feeds, separators (second bytes of pairs not yet
// taken out), stops and lead bytes.
struct WordMasks {
    std::uint64_t lineFeeds = 0, separators = 0, stops = 0, leads = 0;
};

// Returns the masks of the 64 bytes at word, sixteen at a time.
WordMasks wordMasks(const char* word) {
    WordMasks m;
    for (int j = 0; j < 4; ++j) {
        const char* block = word + j * byte_scan::kBlock;
        const int shift = j * static_cast<int>(byte_scan::kBlock);
        m.lineFeeds |= std::uint64_t{byte_scan::blockMask<LineFeeds>(block)} << shift;
        m.separators |= std::uint64_t{byte_scan::blockMask<FieldSeparatorBytes>(block)} << shift;
        m.stops |= std::uint64_t{byte_scan::blockMask<Stops>(block)} << shift;
        m.leads |= std::uint64_t{byte_scan::blockMask<LeadByteSet>(block)} << shift;
    }
    return m;
}

// Sets the masks of the whole words [0, whole) of the bytes at first, made by masksOf, and carries
// the pairing of lead bytes from word to word in *carry.
template <WordMasks (*masksOf)(const char*)>
[[gnu::always_inline]] inline void markWholeWords(const char* first, std::size_t whole, LineMarks& marks, bool* carry) {
    for (std::size_t w = 0; w < whole; ++w) {
        const WordMasks m = masksOf(first + 64 * w);
        marks.lineFeeds.get()[w] = m.lineFeeds;
        marks.separators.get()[w] = m.separators & ~byte_scan::pairSecondBytes(m.leads, carry);
        marks.stops.get()[w] = m.stops;
    }
}

// Sets the masks of the whole words sixteen bytes at a time.
void markWholeWordsNarrow(const char* first, std::size_t whole, LineMarks& marks, bool* carry) {
    markWholeWords<wordMasks>(first, whole, marks, carry);
}

#if defined(__x86_64__) && defined(__GNUC__)

// The 32-byte lanes of a byte set of byte_scan: 0xFF in every lane whose byte is in the set.
template <typename Set>
struct WideLanes;

template <unsigned char... Bytes>
struct WideLanes<byte_scan::AnyOf<Bytes...>> {
    __attribute__((target("avx2"))) static __m256i of(__m256i v) {
        return (_mm256_setzero_si256() | ... | _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(Bytes))));
    }
};

// The 16-entry table of a set of bytes below 0x80 whose low four bits all differ: entry n holds
// the set's byte whose low four bits are n, 0xFF where there is none. A byte is in the set when
// the entry its low four bits pick is that byte (a byte from 0x80 up picks 0: never itself).
template <typename Set>
struct NibbleTable;

template <unsigned char... Bytes>
struct NibbleTable<byte_scan::AnyOf<Bytes...>> {
    static constexpr bool kFits = [] {
        unsigned seen = 0;
        for (unsigned char b : {Bytes...}) {
            if (b >= 0x80 || (seen >> (b & 0x0F) & 1) != 0) return false;
            seen |= 1u << (b & 0x0F);
        }
        return true;
    }();
    static_assert(kFits, "a byte of the set is 0x80 or above, or two share their low four bits");
    static constexpr auto kEntries = [] {
        std::array<unsigned char, 16> entries{};
        entries.fill(0xFF);
        for (unsigned char b : {Bytes...}) entries[b & 0x0F] = b;
        return entries;
    }();
};

// 0xFF in every 32-byte lane whose byte is in the set, by one table lookup and one comparison.
template <typename Set>
__attribute__((target("avx2"), always_inline)) inline __m256i lookedUpLanes(__m256i v) {
    constexpr auto& e = NibbleTable<Set>::kEntries;
    const __m256i table = _mm256_setr_epi8(
        static_cast<char>(e[0]), static_cast<char>(e[1]), static_cast<char>(e[2]), static_cast<char>(e[3]),
        static_cast<char>(e[4]), static_cast<char>(e[5]), static_cast<char>(e[6]), static_cast<char>(e[7]),
        static_cast<char>(e[8]), static_cast<char>(e[9]), static_cast<char>(e[10]), static_cast<char>(e[11]),
        static_cast<char>(e[12]), static_cast<char>(e[13]), static_cast<char>(e[14]), static_cast<char>(e[15]),
        static_cast<char>(e[0]), static_cast<char>(e[1]), static_cast<char>(e[2]), static_cast<char>(e[3]),
        static_cast<char>(e[4]), static_cast<char>(e[5]), static_cast<char>(e[6]), static_cast<char>(e[7]),
        static_cast<char>(e[8]), static_cast<char>(e[9]), static_cast<char>(e[10]), static_cast<char>(e[11]),
        static_cast<char>(e[12]), static_cast<char>(e[13]), static_cast<char>(e[14]), static_cast<char>(e[15]));
    return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, v), v);
}

// The lead bytes' two ranges, flipped in bit 5, make one range: 0xFF in every 32-byte lane whose
// byte is a lead byte, by one flip and one range test.
__attribute__((target("avx2"), always_inline)) inline __m256i leadLanes(__m256i v) {
    constexpr unsigned char kFlip = 0x20;
    constexpr auto first = sjis_bytes::kLeadRanges[0], second = sjis_bytes::kLeadRanges[1];
    constexpr unsigned char kLow = first.first ^ kFlip, kHigh = second.last ^ kFlip;
    // Each range lies within one block of 32 codes, so that the flip keeps it whole, and the
    // flipped ranges meet.
    static_assert((first.first & ~0x1F) == (first.last & ~0x1F) && (second.first & ~0x1F) == (second.last & ~0x1F));
    static_assert((first.last ^ kFlip) + 1 == (second.first ^ kFlip) && kLow < kHigh);
    const __m256i shifted =
        _mm256_sub_epi8(_mm256_xor_si256(v, _mm256_set1_epi8(static_cast<char>(kFlip))), _mm256_set1_epi8(static_cast<char>(kLow)));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, _mm256_set1_epi8(static_cast<char>(kHigh - kLow))), shifted);
}

// Returns the mask of the 64 lanes of two halves of 32 that lanes of makes 0xFF.
template <__m256i (*lanesOf)(__m256i)>
__attribute__((target("avx2"), always_inline)) inline std::uint64_t wideMaskOf(__m256i low, __m256i high) {
    const auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(lanesOf(low)));
    const auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(lanesOf(high)));
    return std::uint64_t{lowBits} | std::uint64_t{highBits} << 32;
}

// Returns the mask of the set's bytes among the 64 at word, from two halves of 32.
template <typename Set>
__attribute__((target("avx2"), always_inline)) inline std::uint64_t wideMask(__m256i low, __m256i high) {
    const auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(WideLanes<Set>::of(low)));
    const auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(WideLanes<Set>::of(high)));
    return std::uint64_t{lowBits} | std::uint64_t{highBits} << 32;
}

// Returns the masks of the 64 bytes at word, 32 at a time.
__attribute__((target("avx2"))) WordMasks wordMasksWide(const char* word) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(word));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(word + 32));
    return {wideMask<LineFeeds>(low, high), wideMaskOf<lookedUpLanes<FieldSeparatorBytes>>(low, high),
            wideMaskOf<lookedUpLanes<Stops>>(low, high), wideMaskOf<leadLanes>(low, high)};
}

// Sets the masks of the whole words 32 bytes at a time.
__attribute__((target("avx2"))) void markWholeWordsWide(const char* first, std::size_t whole, LineMarks& marks,
                                                        bool* carry) {
    markWholeWords<wordMasksWide>(first, whole, marks, carry);
}

// Returns true when the processor has AVX2.
bool hasWideWords() { return __builtin_cpu_supports("avx2") != 0; }

#else

void markWholeWordsWide(const char* first, std::size_t whole, LineMarks& marks, bool* carry) {
    markWholeWordsNarrow(first, whole, marks, carry);
}

bool hasWideWords() { return false; }

#endif

// Whether the whole words are classified 32 bytes at a time: where the processor can (the default,
// asked at the first classification) and not chosen otherwise; sixteen else. -1: not asked yet.
int wideWordsChosen = -1;

// Returns true when the whole words are classified 32 bytes at a time.
bool wideWordsInUse() {
    if (wideWordsChosen < 0) wideWordsChosen = hasWideWords() ? 1 : 0;
    return wideWordsChosen != 0;
}

// Makes the masks of the bytes in holds from in.begin on. Pairs are counted from in.begin, which
// is the start of a line: a line feed is never a lead byte, so every later line starts unpaired too.
void classify(const InputStream& in, LineMarks& marks) {
    const std::size_t bytes = in.end - in.begin;
    const std::size_t words = (bytes + 63) / 64;
    // Two words more than the bytes need, left 0: a window of 64 bits may start anywhere up to the
    // end of the bytes, and the short window reads eight bytes of the mask from there.
    if (words + 2 > marks.words) {
        const std::size_t size = (words + 2) * sizeof(std::uint64_t);
        marks.lineFeeds.reset(static_cast<std::uint64_t*>(checkedMalloc(size)));
        marks.separators.reset(static_cast<std::uint64_t*>(checkedMalloc(size)));
        marks.stops.reset(static_cast<std::uint64_t*>(checkedMalloc(size)));
        marks.words = words + 2;
    }
    for (std::size_t w = words; w < words + 2; ++w)
        marks.lineFeeds.get()[w] = marks.separators.get()[w] = marks.stops.get()[w] = 0;
    const char* const first = reinterpret_cast<const char*>(in.buffer + in.begin);
    const char* const end = first + bytes;
    bool carry = false;
    // Whole words of 64 bytes, then the last part of one, read within the bytes held.
    const std::size_t whole = bytes / 64;
    if (wideWordsInUse())
        markWholeWordsWide(first, whole, marks, &carry);
    else
        markWholeWordsNarrow(first, whole, marks, &carry);
    for (std::size_t w = whole; w < words; ++w) {
        std::uint64_t lineFeeds = 0, separators = 0, stops = 0, leads = 0;
        const char* word = first + 64 * w;
        for (int j = 0; j < 4 && word + j * byte_scan::kBlock < end; ++j) {
            const char* block = word + j * byte_scan::kBlock;
            const int shift = j * static_cast<int>(byte_scan::kBlock);
            lineFeeds |= std::uint64_t{byte_scan::maskAt<LineFeeds>(first, block, end)} << shift;
            separators |= std::uint64_t{byte_scan::maskAt<FieldSeparatorBytes>(first, block, end)} << shift;
            stops |= std::uint64_t{byte_scan::maskAt<Stops>(first, block, end)} << shift;
            leads |= std::uint64_t{byte_scan::maskAt<LeadByteSet>(first, block, end)} << shift;
        }
        marks.lineFeeds.get()[w] = lineFeeds;
        marks.separators.get()[w] = separators & ~byte_scan::pairSecondBytes(leads, &carry);
        marks.stops.get()[w] = stops;
    }
    marks.stream = &in;
    marks.fill = in.fill;
    marks.base = in.begin;
    marks.end = in.end;
}

// Returns the mask's bits of [from, to) (offsets from bit 0) in the word at index w.
inline std::uint64_t bitsOfWord(const std::uint64_t* mask, std::size_t w, std::size_t from, std::size_t to) {
    std::uint64_t bits = mask[w];
    const std::size_t low = 64 * w;
    if (from > low) bits &= ~std::uint64_t{0} << (from - low);
    if (to < low + 64) bits &= (std::uint64_t{1} << (to - low)) - 1;
    return bits;
}

// Returns the offset (from bit 0) of the first set bit of [from, to), or to when there is none.
std::size_t firstBit(const std::uint64_t* mask, std::size_t from, std::size_t to) {
    for (std::size_t w = from / 64; 64 * w < to; ++w) {
        const std::uint64_t bits = bitsOfWord(mask, w, from, to);
        if (bits != 0) return 64 * w + static_cast<std::size_t>(byte_scan::lowestBit(bits));
    }
    return to;
}

// Splits the bytes [from, to) (offsets from bit 0 of marks, the line without its end) into table
// at the separators marked; returns the field count, or 0 when they are too many for the table.
int splitMarked(const LineMarks& marks, char* text, std::size_t from, std::size_t to, FieldTable& table) {
    const std::uint64_t* separators = marks.separators.get();
    int k = 0;
    table.rows[0].start = text;
    for (std::size_t w = from / 64; 64 * w < to; ++w) {
        for (std::uint64_t bits = bitsOfWord(separators, w, from, to); bits != 0; bits &= bits - 1) {
            if (k + 2 >= kFieldTableRows) return 0;
            const std::size_t at = 64 * w + static_cast<std::size_t>(byte_scan::lowestBit(bits));
            char* c = text + (at - from);
            FieldEntry& row = table.rows[k];
            row.charCount = -1;
            row.byteLength = static_cast<std::int32_t>(c - row.start);
            row.separator = static_cast<std::uint8_t>(*c);
            ++k;
            table.rows[k].start = c + 1;
        }
    }
    FieldEntry& last = table.rows[k];
    last.charCount = -1;
    last.separator = 0;
    last.byteLength = static_cast<std::int32_t>(text + (to - from) - last.start);
    return k + 1;
}

// Returns true when the byte at text[at] is the second byte of a pair: an odd run of lead bytes
// stands right before it (pairs are counted from the line's start, text[0]).
bool secondOfPair(const char* text, std::size_t at) {
    std::size_t leads = 0;
    while (leads < at && isLeadByte(static_cast<unsigned char>(text[at - leads - 1]))) ++leads;
    return leads % 2 != 0;
}

// Splits the bytes [from, to) (offsets from bit 0 of marks, the line without its end) that hold
// double quotes and no other stop into table as splitFields does (a quote that begins a field opens
// it, a separator within it is its text until a quote that is not doubled closes it), from the
// separators and quotes marked; returns the field count, or 0 when the fields are too many for the
// table. The line is left as it lies; every character count is -1.
int splitQuoted(const LineMarks& marks, char* text, std::size_t from, std::size_t to, FieldTable& table) {
    int k = 0;
    std::size_t start = 0;                   // where the field being read begins, in the line
    bool inQuotes = false;                   // it began with a quote, not closed yet
    std::size_t closedAt = ~std::size_t{0};  // where a quote closed it, right before the next character
    std::size_t skipAt = ~std::size_t{0};    // the second quote of a doubled one
    for (std::size_t w = from / 64; 64 * w < to; ++w) {
        const std::uint64_t separators = bitsOfWord(marks.separators.get(), w, from, to);
        const std::uint64_t quotes = bitsOfWord(marks.stops.get(), w, from, to);
        for (std::uint64_t bits = separators | quotes; bits != 0; bits &= bits - 1) {
            const auto bit = static_cast<unsigned>(byte_scan::lowestBit(bits));
            const std::size_t at = 64 * w + bit - from;
            if ((quotes >> bit & 1) != 0) {
                if (at == skipAt || secondOfPair(text, at)) continue;
                closedAt = ~std::size_t{0};
                if (at == start)
                    inQuotes = true;
                else if (text[at + 1] == '"')
                    skipAt = at + 1;  // a doubled quote is field text and never closes the field
                else
                    closedAt = at;
                continue;
            }
            // A separator inside quotes is field text.
            if (inQuotes && closedAt + 1 != at) continue;
            if (k + 2 >= kFieldTableRows) return 0;
            FieldEntry& row = table.rows[k];
            row.start = text + start;
            row.charCount = -1;
            row.byteLength = static_cast<std::int32_t>(at - start);
            row.separator = static_cast<std::uint8_t>(text[at]);
            ++k;
            start = at + 1;
            inQuotes = false;
            closedAt = ~std::size_t{0};
        }
    }
    FieldEntry& last = table.rows[k];
    last.start = text + start;
    last.charCount = -1;
    last.separator = 0;
    last.byteLength = static_cast<std::int32_t>(to - from - start);
    return k + 1;
}

// Splits the line text[0, to - from) that lies in the read buffer at from, when of the marked bytes it
// holds double quotes only; returns its field count, or 0 when it holds another marked byte and must
// take the full route. A line with quotes is split by splitQuoted, or where its fields are too many
// for that by the full walk, made where the line lies: its line end becomes the line feed that walk
// stops at.
int splitInPlace(const LineMarks& marks, char* text, std::size_t from, std::size_t to, FieldTable& table) {
    bool quotes = false;
    for (std::size_t at = firstBit(marks.stops.get(), from, to); at < to; at = firstBit(marks.stops.get(), at + 1, to)) {
        if (text[at - from] != '"') return 0;
        quotes = true;
    }
    if (!quotes) return splitMarked(marks, text, from, to, table);
    const int count = splitQuoted(marks, text, from, to, table);
    if (count > 0) return count;
    text[to - from] = '\n';
    return splitFields(text, table);
}

// Takes the line split in place at text (taken bytes with its line end) out of the stream and
// describes it in out; out.length is already set.
void takeLineInPlace(InputStream& in, char* text, std::size_t taken, int count, FrontLine& out) {
    in.begin += taken;
    in.consumed += taken;
    in.zeroInLine = false;  // a zero byte is a stop: a line split in place holds none
    out.text = text;
    out.pieceLength = out.length + 1;
    out.endsLine = true;
    out.inPlace = true;
    out.fieldCount = count;
}

}  // namespace

bool readSplitLineFully(InputStream& in, char* line, std::size_t limit, FieldTable& table, FrontLine& out) {
    const long n = readLineInto(in, line, limit);
    if (n < 0) return false;
    const auto length = static_cast<std::size_t>(n);
    out.text = line;
    out.pieceLength = length;
    out.endsLine = length > 0 && line[length - 1] == '\n';
    out.length = out.endsLine ? length - 1 : length;
    out.inPlace = false;
    out.crCut = false;
    out.fieldCount = splitFieldsForCheck(line, length, table);
    return true;
}

namespace {

// Notes whether the next line of in may be taken from the masks as they stand: they were made for
// the bytes it holds and the last piece ended its line.
void noteLiveFill(const InputStream& in, LineMarks& marks) {
    const bool live = !marks.midLine && marks.stream == &in && marks.fill == in.fill && in.begin >= marks.base &&
                      in.end == marks.end;
    marks.liveFill = live ? in.fill : LineMarks::kNoFill;
}

// Does what readSplitLineAnyway does but for noting the live fill.
bool readSplitLineWhole(InputStream& in, LineMarks& marks, char* line, std::size_t limit, FieldTable& table,
                        FrontLine& out) {
    if (!marks.midLine && (in.begin != in.end || fillEmptyStream(in))) {
        if (marks.fill != in.fill || marks.stream != &in || in.begin < marks.base || in.end != marks.end)
            classify(in, marks);
        const std::size_t from = in.begin - marks.base;
        const std::size_t held = in.end - marks.base;
        // A line feed before reach ends a line that fits the limit with its line end (limit - 1
        // bytes at most, a CR before the line feed counted): readLineInto would deliver it whole.
        const std::size_t reach = from + limit - 1 < held ? from + limit - 1 : held;
        char* const text = reinterpret_cast<char*>(in.buffer + in.begin);
        const std::size_t lf = firstBit(marks.lineFeeds.get(), from, reach);
        int count = 0;
        if (lf < reach) {
            // A CR right before the line feed is part of the line end.
            const std::size_t to = lf > from && text[lf - from - 1] == '\r' ? lf - 1 : lf;
            count = splitInPlace(marks, text, from, to, table);
            out.length = to - from;
            out.crCut = to != lf && text[to - from] != '\r';
        }
        if (count > 0) {
            takeLineInPlace(in, text, lf + 1 - from, count, out);
            return true;
        }
    }
    if (!readSplitLineFully(in, line, limit, table, out)) return false;
    marks.midLine = !out.endsLine;
    return true;
}

}  // namespace

bool readSplitLineAnyway(InputStream& in, LineMarks& marks, char* line, std::size_t limit, FieldTable& table,
                         FrontLine& out) {
    const bool more = readSplitLineWhole(in, marks, line, limit, table, out);
    noteLiveFill(in, marks);
    return more;
}

bool chooseWideLineMarks(bool wide) {
    wideWordsChosen = wide && hasWideWords() ? 1 : 0;
    return wideWordsChosen != 0;
}

void resetLineFrontState() { wideWordsChosen = -1; }

}  // namespace kanvet
