// CP932 <-> UTF-8 conversion per character through cached iconv answers, UTF-8 validation with
// maximal-subpart replacement, and conversion to and from the locale's character set.
#include "support/text_codec.h"

#include "support/byte_scan.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kanvet {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Cache entries: 0 = not asked yet; kKnown alone = does not convert; kKnown | kConverts | value.
constexpr std::uint32_t kKnown = 0x80000000u;
constexpr std::uint32_t kConverts = 0x40000000u;
constexpr std::uint32_t kValueMask = 0x001FFFFFu;

// Code point of every CP932 code (single bytes by their value, pairs as lead * 256 + trail).
std::uint32_t decodeCache[65536];

iconv_t decoder = kNoConverter;  // CP932 -> UTF-32LE
iconv_t encoder = kNoConverter;  // UTF-32LE -> CP932

constexpr bool isLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool isTrail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Returns the converter, opened on first use (kNoConverter when iconv lacks it).
iconv_t converter(iconv_t& cd, const char* to, const char* from) {
    if (cd == kNoConverter) cd = iconv_open(to, from);
    return cd;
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

// Returns the cache entry of CP932 code (one or two bytes), asking iconv the first time.
std::uint32_t decodeEntry(unsigned code) {
    std::uint32_t& e = decodeCache[code];
    if (e != 0) return e;
    char in[2];
    std::size_t n = 0;
    if (code > 0xFF) in[n++] = static_cast<char>(code >> 8);
    in[n++] = static_cast<char>(code & 0xFF);
    unsigned char out[8];
    long w = convertOnce(converter(decoder, "UTF-32LE", "CP932"), in, n, reinterpret_cast<char*>(out), sizeof out);
    if (w == 4) {
        std::uint32_t cp = static_cast<std::uint32_t>(out[0]) | static_cast<std::uint32_t>(out[1]) << 8 |
                           static_cast<std::uint32_t>(out[2]) << 16 | static_cast<std::uint32_t>(out[3]) << 24;
        e = kKnown | kConverts | (cp & kValueMask);
    } else {
        e = kKnown;
    }
    return e;
}

// The CP932 code of every code point of the Basic Multilingual Plane: 0 = not asked yet,
// kNoCode = none, else the code (a single byte below 0x100, else lead * 256 + trail).
constexpr std::uint16_t kNoCode = 0xFFFF;
std::uint16_t encodeCache[65536];

// Returns the CP932 code of a code point, or kNoCode, asking iconv the first time.
std::uint16_t askEncoding(std::uint32_t cp) {
    char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>(cp >> 8 & 0xFF), static_cast<char>(cp >> 16 & 0xFF),
                  static_cast<char>(cp >> 24)};
    unsigned char out[8];
    long w = convertOnce(converter(encoder, "CP932", "UTF-32LE"), in, 4, reinterpret_cast<char*>(out), sizeof out);
    std::uint16_t code = kNoCode;
    if (w == 1 && out[0] != 0)
        code = out[0];
    else if (w == 2)
        code = static_cast<std::uint16_t>(out[0] << 8 | out[1]);
    if (cp < 65536) encodeCache[cp] = code;
    return code;
}

// Returns the CP932 code of a code point, or kNoCode.
inline std::uint16_t encodeCode(std::uint32_t cp) {
    if (cp < 65536) {
        std::uint16_t code = encodeCache[cp];
        if (code != 0) return code;
    }
    return askEncoding(cp);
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

const char* theCodeset = nullptr;
LocaleCharset theCharset = LocaleCharset::Utf8;

// Sets theCodeset and theCharset from the locale.
void findLocaleCharset() {
    if (theCodeset != nullptr) return;
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || *codeset == '\0' ||
        codesetIs(codeset, {"ANSI_X3.4-1968", "ASCII", "US-ASCII", "UTF-8", "UTF8"})) {
        theCodeset = "UTF-8";
        theCharset = LocaleCharset::Utf8;
    } else if (codesetIs(codeset, {"SHIFT_JIS", "SJIS", "CP932", "WINDOWS-31J", "SHIFT-JIS"})) {
        theCodeset = "CP932";
        theCharset = LocaleCharset::Cp932;
    } else {
        theCodeset = codeset;
        theCharset = LocaleCharset::Other;
    }
}

iconv_t toLocale = kNoConverter;    // UTF-8 -> locale
iconv_t fromLocale = kNoConverter;  // locale -> UTF-8

}  // namespace

LocaleCharset localeCharset() {
    findLocaleCharset();
    return theCharset;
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
        if (isLead(b)) {
            if (i + 1 >= n || !isTrail(static_cast<unsigned char>(sjis[i + 1]))) {
                out.append(kReplacement);
                ++i;
                continue;
            }
            code = static_cast<unsigned>(b) << 8 | static_cast<unsigned char>(sjis[i + 1]);
            take = 2;
        }
        std::uint32_t e = decodeEntry(code);
        if ((e & kConverts) != 0)
            appendCodePoint(e & kValueMask, out);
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

bool appendUtf8AsCp932(std::string_view utf8, TextBuffer& out) {
    // The characters are found sixteen bytes at a time by their first bytes (ASCII or C0-FF), so the
    // walk does not wait for each character's length; a continuation byte that no first byte
    // claims shows as a gap between where a character ended and where the next begins.
    using FirstBytes = byte_scan::InRanges<0x00, 0x7F, 0xC0, 0xFF>;
    const char* const first = utf8.data();
    const char* const end = first + utf8.size();
    const char* next = first;  // where the next character must begin
    // The CP932 form is never longer than the UTF-8 form: every character is written in place.
    char* dst = out.reserve(utf8.size());
    char* const start = dst;
    bool ok = true;
    for (const char* block = first; ok && block < end; block += byte_scan::kBlock) {
        unsigned mask = byte_scan::maskAt<FirstBytes>(first, block, end);
        while (mask != 0) {
            const char* at = block + byte_scan::lowestBit(mask);
            mask &= mask - 1;
            const auto* p = reinterpret_cast<const unsigned char*>(at);
            unsigned b = *p;
            if (at != next) {
                ok = false;
                break;
            }
            if (b < 0x80) {
                *dst++ = static_cast<char>(b);
                next = at + 1;
                continue;
            }
            std::uint32_t cp;
            if (b >= 0xE1 && b <= 0xEF && b != 0xED && end - at >= 3 && ((p[1] ^ 0x80u) | (p[2] ^ 0x80u)) < 0x40) {
                // The three-byte characters of kana, kanji and full-width forms, whose second byte
                // may be any continuation byte.
                cp = (b & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
                next = at + 3;
            } else {
                std::int32_t decoded;
                std::size_t k = decodeUtf8(utf8, static_cast<std::size_t>(at - first), decoded);
                if (decoded < 0) {
                    ok = false;
                    break;
                }
                cp = static_cast<std::uint32_t>(decoded);
                next = at + k;
            }
            std::uint16_t code = encodeCode(cp);
            if (code == kNoCode) {
                ok = false;
                break;
            }
            if (code > 0xFF) *dst++ = static_cast<char>(code >> 8);
            *dst++ = static_cast<char>(code & 0xFF);
        }
    }
    out.length += static_cast<std::size_t>(dst - start);
    return ok && next == end;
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
    iconv_t cd = converter(toLocale, theCodeset, "UTF-8");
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
    iconv_t cd = converter(fromLocale, "UTF-8", theCodeset);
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

}  // namespace kanvet
