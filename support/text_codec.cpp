// CP932 <-> UTF-8 conversion per character through tables built in (glibc's converter's answers, made
// by tools/make_cp932_table.cpp), UTF-8 validation with maximal-subpart replacement, and conversion
// to and from the locale's character set.
#include "support/text_codec.h"

#include "support/byte_scan.h"
#include "support/cp932_table.h"
#include "support/sjis_bytes.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kanvet {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The code point of every CP932 code (single bytes by their value, pairs as lead * 256 + trail), or
// cp932_table::kNone.
struct DecodeTable {
    std::uint16_t codePoint[65536];
};

constexpr DecodeTable makeDecodeTable() {
    DecodeTable t{};
    for (unsigned code = 0; code < 65536; ++code) t.codePoint[code] = cp932_table::kNone;
    for (unsigned b = 0; b < 256; ++b) t.codePoint[b] = cp932_table::kSingles[b];
    unsigned row = 0;
    for (unsigned lead = 0; lead < 256; ++lead) {
        if (!isLeadByte(static_cast<unsigned char>(lead))) continue;
        unsigned column = 0;
        for (unsigned trail = 0; trail < 256; ++trail)
            if (isTrailByte(static_cast<unsigned char>(trail)))
                t.codePoint[lead << 8 | trail] = cp932_table::kPairs[row][column++];
        ++row;
    }
    return t;
}

constexpr DecodeTable kDecodeTable = makeDecodeTable();

// The CP932 form of every code point of the Basic Multilingual Plane, as written: the first byte
// in bits 0-7, the second (if any) in bits 8-15, and the number of bytes in bits 16-17. An entry
// without bytes is rare: kNoCode = none, kNoBytes = the character is taken and written as nothing
// (as for the tag characters U+E0000-U+E007F beyond the plane).
constexpr std::uint32_t kNoCode = 0xFFFF;
constexpr std::uint32_t kNoBytes = 0xFFFE;
constexpr std::uint32_t kFormBytes = 0x10000;  // the entry of a form of one byte is at least this

struct EncodeTable {
    std::uint32_t form[65536];
};

// The encoder writes the first code that decodes to a code point (single bytes first, then the
// pairs in the order of their codes), but where the table of exceptions says otherwise.
constexpr EncodeTable makeEncodeTable() {
    EncodeTable t{};
    for (std::uint32_t cp = 0; cp < 65536; ++cp) t.form[cp] = kNoCode;
    for (unsigned code = 0; code < 65536; ++code) {
        const std::uint16_t cp = kDecodeTable.codePoint[code];
        if (cp == cp932_table::kNone || t.form[cp] != kNoCode) continue;
        t.form[cp] = code <= 0xFF ? kFormBytes | code : 2 * kFormBytes | (code & 0xFF) << 8 | code >> 8;
    }
    for (const cp932_table::Form& e : cp932_table::kEncodeExceptions) t.form[e.codePoint] = e.form;
    return t;
}

constexpr EncodeTable kEncodeTable = makeEncodeTable();

// Returns the entry of a code point as kEncodeTable holds it, kNoCode or kNoBytes.
inline std::uint32_t encodeForm(std::uint32_t cp) {
    if (cp < 65536) return kEncodeTable.form[cp];
    for (const cp932_table::FormRun& run : cp932_table::kAstralForms)
        if (cp >= run.first && cp <= run.last) return run.form;
    return kNoCode;
}

// Writes the form of an entry of kEncodeTable at dst (two bytes, the second needed only for a pair);
// returns the bytes it takes.
inline std::size_t putForm(std::uint32_t entry, char* dst) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(dst, &entry, 2);
    } else {
        dst[0] = static_cast<char>(entry & 0xFF);
        dst[1] = static_cast<char>(entry >> 8 & 0xFF);
    }
    return entry >> 16;
}

// Appends code point cp as UTF-8.
void appendCodePoint(std::uint32_t cp, TextBuffer& out) {
    char* p = out.reserve(4);
    std::size_t n;
    if (cp < 0x80) {
        p[0] = static_cast<char>(cp);
        n = 1;
    } else if (cp < 0x800) {
        p[0] = static_cast<char>(0xC0 | cp >> 6);
        p[1] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        p[0] = static_cast<char>(0xE0 | cp >> 12);
        p[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        p[2] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        p[0] = static_cast<char>(0xF0 | cp >> 18);
        p[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        p[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        p[3] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 4;
    }
    out.length += n;
}

// The range the second byte of a UTF-8 sequence must lie in, and the sequence's length, by lead byte.
struct Utf8Lead {
    unsigned char low;
    unsigned char high;
    int length;  // 0: the byte begins no sequence
};

constexpr Utf8Lead utf8Lead(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {0x80, 0xBF, 2};
    if (b == 0xE0) return {0xA0, 0xBF, 3};
    if (b == 0xED) return {0x80, 0x9F, 3};
    if (b >= 0xE1 && b <= 0xEF) return {0x80, 0xBF, 3};
    if (b == 0xF0) return {0x90, 0xBF, 4};
    if (b >= 0xF1 && b <= 0xF3) return {0x80, 0xBF, 4};
    if (b == 0xF4) return {0x80, 0x8F, 4};
    return {0, 0, 0};
}

// Decodes the UTF-8 sequence at text[i]; returns its length and sets cp, or returns the length of
// its maximal invalid subpart (at least 1) and sets cp to -1.
std::size_t decodeUtf8(std::string_view text, std::size_t i, std::int32_t& cp) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    Utf8Lead lead = utf8Lead(b);
    cp = -1;
    if (lead.length == 0) return 1;
    std::uint32_t value = b & (lead.length == 2 ? 0x1F : lead.length == 3 ? 0x0F : 0x07);
    for (int k = 1; k < lead.length; ++k) {
        if (i + static_cast<std::size_t>(k) >= text.size()) return static_cast<std::size_t>(k);
        auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        unsigned char low = k == 1 ? lead.low : 0x80;
        unsigned char high = k == 1 ? lead.high : 0xBF;
        if (c < low || c > high) return static_cast<std::size_t>(k);
        value = value << 6 | (c & 0x3F);
    }
    cp = static_cast<std::int32_t>(value);
    return static_cast<std::size_t>(lead.length);
}

// Returns true when a codeset name is one of the given names, compared without regard to case.
bool codesetIs(const char* codeset, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (strcasecmp(codeset, n) == 0) return true;
    return false;
}

// The locale's character set, asked of the locale at the first text for it; see resetTextCodecState.
struct LocaleState {
    bool known = false;
    LocaleCharset charset = LocaleCharset::Utf8;
    // Its name for iconv, copied: the text nl_langinfo returns changes with the next setlocale.
    char codeset[64] = "UTF-8";
};

LocaleState localeState;

// Copies name into localeState.codeset (a name too long for it is left empty: no character set has one).
void keepCodeset(const char* name) {
    const std::size_t n = std::strlen(name);
    if (n >= sizeof localeState.codeset) {
        localeState.codeset[0] = '\0';
        return;
    }
    std::memcpy(localeState.codeset, name, n + 1);
}

// Fills localeState from the locale once.
void findLocaleCharset() {
    if (localeState.known) return;
    localeState.known = true;
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || *codeset == '\0' ||
        codesetIs(codeset, {"ANSI_X3.4-1968", "ASCII", "US-ASCII", "UTF-8", "UTF8"})) {
        keepCodeset("UTF-8");
        localeState.charset = LocaleCharset::Utf8;
    } else if (codesetIs(codeset, {"SHIFT_JIS", "SJIS", "CP932", "WINDOWS-31J", "SHIFT-JIS"})) {
        keepCodeset("CP932");
        localeState.charset = LocaleCharset::Cp932;
    } else {
        keepCodeset(codeset);
        localeState.charset = LocaleCharset::Other;
    }
}

// The converters between UTF-8 and a locale's character set that is neither UTF-8 nor CP932, opened
// once; the only texts that need iconv at run time.
iconv_t toLocale = kNoConverter;    // UTF-8 -> locale
iconv_t fromLocale = kNoConverter;  // locale -> UTF-8
bool localeConvertersAsked = false;

// Opens toLocale and fromLocale once.
void openLocaleConverters() {
    if (localeConvertersAsked) return;
    localeConvertersAsked = true;
    toLocale = iconv_open(localeState.codeset, "UTF-8");
    fromLocale = iconv_open("UTF-8", localeState.codeset);
}

// Converts in through cd into out; returns the bytes written, or -1 when cd rejects the input.
long convertOnce(iconv_t cd, const char* in, std::size_t inLength, char* out, std::size_t room) {
    if (cd == kNoConverter) return -1;
    char* src = const_cast<char*>(in);
    char* dst = out;
    std::size_t left = inLength;
    std::size_t r = iconv(cd, &src, &left, &dst, &room);
    bool ok = r != static_cast<std::size_t>(-1) && left == 0;
    if (ok) ok = iconv(cd, nullptr, nullptr, &dst, &room) != static_cast<std::size_t>(-1);
    if (!ok) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return -1;
    }
    return static_cast<long>(dst - out);
}

}  // namespace

LocaleCharset localeCharset() {
    findLocaleCharset();
    return localeState.charset;
}

const char* localeCodeset() {
    findLocaleCharset();
    return localeState.codeset;
}

bool localeConversionReady() {
    if (localeCharset() != LocaleCharset::Other) return true;
    openLocaleConverters();
    return toLocale != kNoConverter && fromLocale != kNoConverter;
}

void appendCp932AsUtf8(std::string_view sjis, TextBuffer& out) {
    std::size_t i = 0;
    const std::size_t n = sjis.size();
    while (i < n) {
        std::size_t plain = i;
        while (plain < n && static_cast<unsigned char>(sjis[plain]) < 0x80) ++plain;
        if (plain > i) {
            // ASCII decodes to itself in CP932, the backslash and the tilde included.
            out.append(sjis.data() + i, plain - i);
            i = plain;
            continue;
        }
        auto b = static_cast<unsigned char>(sjis[i]);
        unsigned code = b;
        std::size_t take = 1;
        if (isLeadByte(b)) {
            if (i + 1 >= n || !isTrailByte(static_cast<unsigned char>(sjis[i + 1]))) {
                out.append(kReplacement);
                ++i;
                continue;
            }
            code = static_cast<unsigned>(b) << 8 | static_cast<unsigned char>(sjis[i + 1]);
            take = 2;
        }
        const std::uint16_t cp = kDecodeTable.codePoint[code];
        if (cp != cp932_table::kNone)
            appendCodePoint(cp, out);
        else
            out.append(kReplacement);
        i += take;
    }
}

void appendSanitisedUtf8(std::string_view utf8, TextBuffer& out) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::int32_t cp;
        std::size_t k = decodeUtf8(utf8, i, cp);
        if (cp < 0)
            out.append(kReplacement);
        else
            out.append(utf8.data() + i, k);
        i += k;
    }
}

namespace {

// Writes the CP932 form of UTF-8 bytes at dst, one character at a time; returns the bytes written
// and sets ok to false at a sequence that is not UTF-8 or a character that CP932 cannot write,
// having written the form up to there. dst has room for the length of utf8 plus one byte.
std::size_t convertCarefully(std::string_view utf8, char* dst, bool& ok) {
    char* const start = dst;
    std::size_t i = 0;
    ok = true;
    while (i < utf8.size()) {
        std::int32_t cp;
        std::size_t k = decodeUtf8(utf8, i, cp);
        std::uint32_t form = cp < 0 ? kNoCode : encodeForm(static_cast<std::uint32_t>(cp));
        if (form == kNoCode) {
            ok = false;
            break;
        }
        if (form != kNoBytes) dst += putForm(form, dst);
        i += k;
    }
    return static_cast<std::size_t>(dst - start);
}

#if defined(__SSE2__)

// Reads the sixteen bytes at p (and the two after them): sets the bits of the first bytes of
// ASCII other than the zero byte and of three-byte characters of U+1000-U+FFFF (E1-EF; the
// surrogates that ED may begin reach the table, which has no form for them), of the continuation
// bytes (80-BF) and of the three-byte first bytes alone, and stores at cps the code point of the
// character that would begin at each byte.
inline void readQuickBlock(const unsigned char* p, unsigned& firsts, unsigned& continuations, unsigned& threes,
                           std::uint16_t* cps) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    // As signed bytes: 01-7F lie above 0, 80-BF below -64 (C0), E1-EF above -32 (E0) and below -16 (F0).
    const __m128i isThree =
        _mm_and_si128(_mm_cmpgt_epi8(v0, _mm_set1_epi8(-32)), _mm_cmplt_epi8(v0, _mm_set1_epi8(-16)));
    threes = static_cast<unsigned>(_mm_movemask_epi8(isThree));
    firsts = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi8(v0, _mm_setzero_si128()), isThree)));
    continuations = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v0, _mm_set1_epi8(-64))));
    // A three-byte character's code point: high byte (b0 & 0x0F) << 4 | (b1 & 0x3C) >> 2, low byte
    // (b1 & 0x03) << 6 | (b2 & 0x3F); ASCII's is its byte. The 16-bit shifts move no bits that
    // the masks keep across a byte.
    const __m128i threeLow = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v1, 6), _mm_set1_epi8(static_cast<char>(0xC0))),
                                          _mm_and_si128(v2, _mm_set1_epi8(0x3F)));
    const __m128i threeHigh = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v0, 4), _mm_set1_epi8(static_cast<char>(0xF0))),
                                           _mm_and_si128(_mm_srli_epi16(v1, 2), _mm_set1_epi8(0x0F)));
    const __m128i low = _mm_or_si128(_mm_and_si128(isThree, threeLow), _mm_andnot_si128(isThree, v0));
    const __m128i high = _mm_and_si128(isThree, threeHigh);
    _mm_store_si128(reinterpret_cast<__m128i*>(cps), _mm_unpacklo_epi8(low, high));
    _mm_store_si128(reinterpret_cast<__m128i*>(cps + 8), _mm_unpackhi_epi8(low, high));
}

// Checks and converts one stretch of 64 bytes of a text, given the kinds of its bytes and the code
// point of a character beginning at each (cps): length is the bytes of the text from the stretch on
// (those past the end count for nothing; a call for a continuation byte there is a character cut
// short), carried the continuation bytes that the stretch before called for. Writes the forms at dst
// and moves it on; returns false when the stretch holds anything the quick route does not take.
__attribute__((always_inline)) inline bool finishStretch(std::uint64_t firsts, std::uint64_t continuations,
                                                         std::uint64_t threes, std::size_t length,
                                                         std::uint64_t& carried, const std::uint16_t* cps, char*& dst) {
    const std::uint64_t lanes = length < 64 ? (std::uint64_t{1} << length) - 1 : ~std::uint64_t{0};
    firsts &= lanes;
    continuations &= lanes;
    threes &= lanes;
    const std::uint64_t calls = threes << 1 | threes << 2 | carried;
    carried = (threes >> 62 & 1) | (threes >> 63) * 3;
    if ((firsts | continuations) != lanes || continuations != calls) return false;
    while (firsts != 0) {
        const std::uint16_t cp = cps[byte_scan::lowestBit(firsts)];
        firsts &= firsts - 1;
        const std::uint32_t entry = kEncodeTable.form[cp];
        // One test for both rare entries: no form and no bytes.
        if (entry < kFormBytes) [[unlikely]]
            return false;
        dst += putForm(entry, dst);
    }
    return true;
}

// The bytes that readQuickBlock reads.
constexpr std::size_t kQuickRead = byte_scan::kBlock + 2;

// Returns where the block at offset block of a text of n bytes that is not padded is read from: the
// text itself, or where fewer than kQuickRead bytes are left, tail (room for 2 * kQuickRead bytes)
// holding the text's last bytes with the block at its place in them.
__attribute__((always_inline)) inline const unsigned char* unpaddedBlock(const unsigned char* bytes, std::size_t n,
                                                                         std::size_t block, unsigned char* tail) {
    const std::size_t left = n - block;
    if (left >= kQuickRead) return bytes + block;
    if (n < kQuickRead) {
        std::memcpy(tail, bytes + block, left);
        return tail;
    }
    // The last kQuickRead bytes of the text, copied in two loads.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tail),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n - kQuickRead)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tail + 2),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n - byte_scan::kBlock)));
    return tail + (kQuickRead - left);
}

// Writes the CP932 form of UTF-8 bytes made of ASCII other than the zero byte and of three-byte
// characters of U+1000-U+FFFF at dst (room for the length of utf8 plus one byte); returns the bytes
// written, or -1 when utf8 holds anything else (convertCarefully decides about those) or a
// character that CP932 cannot write (dst then holds bytes of no meaning). Sixteen bytes at a time,
// the kinds of bytes and the code point of a character beginning at each byte are found at once;
// the continuation bytes must be exactly those that the first bytes call for. Then, 64 bytes at a
// time, each character is looked up without a branch on its length, so the walk neither waits for
// one character's length to find the next nor pays a mispredicted jump where ASCII and kana
// alternate. Padded: kUtf8ReadPast bytes after utf8 may be read (their values do not matter);
// otherwise a block that would read past the end reads a copy of the text's last bytes.
template <bool Padded>
long convertQuickly(std::string_view utf8, char* dst) {
    static_assert(kUtf8ReadPast >= 64 + 2);
    const auto* const bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    char* const start = dst;
    std::uint64_t carried = 0;  // the continuation bytes called for past the last stretch (bits 0 and 1)
    alignas(16) unsigned char tail[2 * kQuickRead] = {};
    alignas(16) std::uint16_t cps[64];
    for (std::size_t chunk = 0; chunk < n; chunk += 64) {
        std::uint64_t firsts = 0;
        std::uint64_t continuations = 0;
        std::uint64_t threes = 0;
        // Padded, a stretch is read whole: four blocks without a test for the end of the text.
#pragma GCC unroll 4
        for (unsigned offset = 0; offset < 64; offset += byte_scan::kBlock) {
            const std::size_t block = chunk + offset;
            if constexpr (!Padded) {
                if (block >= n) break;
            }
            const unsigned char* src = bytes + block;
            if constexpr (!Padded) src = unpaddedBlock(bytes, n, block, tail);
            unsigned blockFirsts;
            unsigned blockContinuations;
            unsigned blockThrees;
            readQuickBlock(src, blockFirsts, blockContinuations, blockThrees, cps + offset);
            firsts |= static_cast<std::uint64_t>(blockFirsts) << offset;
            continuations |= static_cast<std::uint64_t>(blockContinuations) << offset;
            threes |= static_cast<std::uint64_t>(blockThrees) << offset;
        }
        if (!finishStretch(firsts, continuations, threes, n - chunk, carried, cps, dst)) return -1;
    }
    return carried != 0 ? -1 : static_cast<long>(dst - start);
}

#else

// Without the sixteen-byte blocks every text is converted by convertCarefully.
template <bool Padded>
long convertQuickly(std::string_view, char*) {
    return -1;
}

#endif

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

// Reads the 32 bytes at p (and the two after them) as readQuickBlock reads sixteen.
__attribute__((target("avx2"), always_inline)) inline void readWideQuickBlock(const unsigned char* p,
                                                                              std::uint32_t& firsts,
                                                                              std::uint32_t& continuations,
                                                                              std::uint32_t& threes,
                                                                              std::uint16_t* cps) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
    const __m256i isThree =
        _mm256_and_si256(_mm256_cmpgt_epi8(v0, _mm256_set1_epi8(-32)), _mm256_cmpgt_epi8(_mm256_set1_epi8(-16), v0));
    threes = static_cast<std::uint32_t>(_mm256_movemask_epi8(isThree));
    firsts = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpgt_epi8(v0, _mm256_setzero_si256()), isThree)));
    continuations = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), v0)));
    const __m256i threeLow =
        _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(v1, 6), _mm256_set1_epi8(static_cast<char>(0xC0))),
                        _mm256_and_si256(v2, _mm256_set1_epi8(0x3F)));
    const __m256i threeHigh =
        _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(v0, 4), _mm256_set1_epi8(static_cast<char>(0xF0))),
                        _mm256_and_si256(_mm256_srli_epi16(v1, 2), _mm256_set1_epi8(0x0F)));
    const __m256i low = _mm256_blendv_epi8(v0, threeLow, isThree);
    const __m256i high = _mm256_and_si256(isThree, threeHigh);
    // The interleaving works within each half of sixteen bytes; the halves are put back in order.
    const __m256i first = _mm256_unpacklo_epi8(low, high);   // code points 0-7 and 16-23
    const __m256i second = _mm256_unpackhi_epi8(low, high);  // 8-15 and 24-31
    _mm256_store_si256(reinterpret_cast<__m256i*>(cps), _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_store_si256(reinterpret_cast<__m256i*>(cps + 16), _mm256_permute2x128_si256(first, second, 0x31));
}

// Returns what convertQuickly<true> returns, reading 32 bytes a block: for processors with AVX2.
__attribute__((target("avx2"))) long convertPaddedQuicklyWide(std::string_view utf8, char* dst) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    char* const start = dst;
    std::uint64_t carried = 0;
    alignas(32) std::uint16_t cps[64];
    for (std::size_t chunk = 0; chunk < n; chunk += 64) {
        std::uint32_t firstsLow, continuationsLow, threesLow;
        std::uint32_t firstsHigh, continuationsHigh, threesHigh;
        readWideQuickBlock(bytes + chunk, firstsLow, continuationsLow, threesLow, cps);
        readWideQuickBlock(bytes + chunk + 32, firstsHigh, continuationsHigh, threesHigh, cps + 32);
        const std::uint64_t firsts = std::uint64_t{firstsHigh} << 32 | firstsLow;
        const std::uint64_t continuations = std::uint64_t{continuationsHigh} << 32 | continuationsLow;
        const std::uint64_t threes = std::uint64_t{threesHigh} << 32 | threesLow;
        if (!finishStretch(firsts, continuations, threes, n - chunk, carried, cps, dst)) return -1;
    }
    return carried != 0 ? -1 : static_cast<long>(dst - start);
}

// Returns true when the processor has AVX2.
bool hasWideBlocks() { return __builtin_cpu_supports("avx2") != 0; }

#else

long convertPaddedQuicklyWide(std::string_view utf8, char* dst) { return convertQuickly<true>(utf8, dst); }

bool hasWideBlocks() { return false; }

#endif

// Whether the quick route reads 32 bytes a block: where the processor can (the default, asked at the
// first conversion) and not chosen otherwise; sixteen else. -1: not asked yet.
int wideBlocksChosen = -1;

// Returns true when the quick route reads 32 bytes a block.
bool wideBlocksInUse() {
    if (wideBlocksChosen < 0) wideBlocksChosen = hasWideBlocks() ? 1 : 0;
    return wideBlocksChosen != 0;
}

}  // namespace

bool appendUtf8AsCp932(std::string_view utf8, TextBuffer& out) {
    // The CP932 form is never longer than the UTF-8 form: every character is written in place,
    // with one byte of room for the spare byte written after a single-byte form.
    char* dst = out.reserve(utf8.size() + 1);
    long quick = convertQuickly<false>(utf8, dst);
    if (quick >= 0) {
        out.length += static_cast<std::size_t>(quick);
        return true;
    }
    bool ok;
    out.length += convertCarefully(utf8, dst, ok);
    return ok;
}

Cp932Obstacle findCp932Obstacle(std::string_view utf8) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::int32_t cp;
        std::size_t k = decodeUtf8(utf8, i, cp);
        if (cp < 0) return {Cp932Obstacle::InvalidByte, static_cast<unsigned char>(utf8[i])};
        if (encodeForm(static_cast<std::uint32_t>(cp)) == kNoCode)
            return {Cp932Obstacle::Unwritable, static_cast<unsigned>(cp)};
        i += k;
    }
    return {};
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        std::int32_t cp;
        i += decodeUtf8(text, i, cp);
        if (cp < 0) return false;
    }
    return true;
}

bool decodesAsCp932(std::string_view sjis) {
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        auto b = static_cast<unsigned char>(sjis[i]);
        if (b < 0x80) continue;
        unsigned code = b;
        if (isLeadByte(b)) {
            if (i + 1 >= sjis.size() || !isTrailByte(static_cast<unsigned char>(sjis[i + 1]))) return false;
            code = static_cast<unsigned>(b) << 8 | static_cast<unsigned char>(sjis[++i]);
        }
        if (kDecodeTable.codePoint[code] == cp932_table::kNone) return false;
    }
    return true;
}

bool appendPaddedUtf8AsCp932Quickly(std::string_view utf8, TextBuffer& out) {
    char* dst = out.reserve(utf8.size() + 1);
    long quick = wideBlocksInUse() ? convertPaddedQuicklyWide(utf8, dst) : convertQuickly<true>(utf8, dst);
    if (quick < 0) return false;
    out.length += static_cast<std::size_t>(quick);
    return true;
}

bool appendUtf8LinesAsCp932(std::string_view utf8, TextBuffer& out) {
    // The lines up to the last line feed that leaves kUtf8ReadPast bytes after it are read padded by
    // the rest; a line feed begins no character, so the two parts convert as the whole does.
    if (utf8.size() > kUtf8ReadPast) {
        const std::string_view head = utf8.substr(0, utf8.size() - kUtf8ReadPast);
        const std::size_t lf = head.rfind('\n');
        if (lf != std::string_view::npos && appendPaddedUtf8AsCp932Quickly(utf8.substr(0, lf + 1), out))
            return appendUtf8AsCp932(utf8.substr(lf + 1), out);
    }
    return appendUtf8AsCp932(utf8, out);
}

bool chooseWideUtf8Blocks(bool wide) {
    wideBlocksChosen = wide && hasWideBlocks() ? 1 : 0;
    return wideBlocksChosen != 0;
}

std::size_t incompleteUtf8Tail(std::string_view text) {
    std::size_t n = text.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        auto b = static_cast<unsigned char>(text[n - back]);
        if (b >= 0x80 && b <= 0xBF) continue;
        std::size_t need = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        return need > back ? back : 0;
    }
    return 0;
}

void appendCp932ForLocale(std::string_view sjis, TextBuffer& out) {
    switch (localeCharset()) {
    case LocaleCharset::Cp932:
        out.append(sjis);
        return;
    case LocaleCharset::Utf8:
        appendCp932AsUtf8(sjis, out);
        return;
    case LocaleCharset::Other: {
        TextBuffer utf8;
        appendCp932AsUtf8(sjis, utf8);
        appendUtf8ForLocale(utf8.view(), out);
        return;
    }
    }
}

void appendUtf8ForLocale(std::string_view utf8, TextBuffer& out) {
    LocaleCharset charset = localeCharset();
    if (charset == LocaleCharset::Utf8) {
        appendSanitisedUtf8(utf8, out);
        return;
    }
    openLocaleConverters();
    iconv_t cd = toLocale;
    char replacement[8];
    long rn = convertOnce(cd, kReplacement.data(), kReplacement.size(), replacement, sizeof replacement);
    std::string_view fallback = rn > 0 ? std::string_view(replacement, static_cast<std::size_t>(rn)) : "?";
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::int32_t cp;
        std::size_t k = decodeUtf8(utf8, i, cp);
        char buf[16];
        long w = cp < 0 ? -1 : convertOnce(cd, utf8.data() + i, k, buf, sizeof buf);
        if (w >= 0)
            out.append(buf, static_cast<std::size_t>(w));
        else
            out.append(fallback);
        i += k;
    }
}

void appendLocaleAsUtf8(std::string_view text, TextBuffer& out) {
    switch (localeCharset()) {
    case LocaleCharset::Utf8:
        appendSanitisedUtf8(text, out);
        return;
    case LocaleCharset::Cp932:
        appendCp932AsUtf8(text, out);
        return;
    case LocaleCharset::Other:
        break;
    }
    openLocaleConverters();
    iconv_t cd = fromLocale;
    if (cd == kNoConverter) {
        appendSanitisedUtf8(text, out);
        return;
    }
    char* src = const_cast<char*>(text.data());
    std::size_t left = text.size();
    while (left > 0) {
        char buf[256];
        char* dst = buf;
        std::size_t room = sizeof buf;
        std::size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A byte that does not decode in the locale's set.
            out.append(kReplacement);
            ++src;
            --left;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

void resetTextCodecState() {
    localeState = LocaleState{};
    for (iconv_t* cd : {&toLocale, &fromLocale}) {
        if (*cd != kNoConverter) iconv_close(*cd);
        *cd = kNoConverter;
    }
    localeConvertersAsked = false;
    wideBlocksChosen = -1;
}

}  // namespace kanvet
