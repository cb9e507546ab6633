// Writes support/cp932_table.h to standard output: glibc's CP932 converter asked once for every code
// and every code point, so that the program converts without opening a converter at run time.
//
//   c++ -std=c++20 -O2 tools/make_cp932_table.cpp -o make_cp932_table
//   ./make_cp932_table > support/cp932_table.h
//
// (the build's `cp932_table` target runs it the same way; ctest `Cp932TableIsCurrent` compares its
// output with the committed header). The header holds what decoding needs whole (the code point of
// every single byte and of every lead byte and trail byte pair), and for encoding only where the
// encoder does not simply write the first code that decodes to a code point; the program derives
// the rest at compile time.
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

constexpr std::uint32_t kNone = 0xFFFF;  // the code decodes to nothing

bool isLead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isTrail(unsigned b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "make_cp932_table: %s\n", what);
    std::exit(1);
}

// Converts n bytes through cd; returns the bytes written, or -1 when cd rejects them.
long convert(iconv_t cd, const unsigned char* in, std::size_t n, unsigned char* out, std::size_t room) {
    char* src = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
    char* dst = reinterpret_cast<char*>(out);
    std::size_t left = n;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    bool ok = iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1) && left == 0 &&
              iconv(cd, nullptr, nullptr, &dst, &room) != static_cast<std::size_t>(-1);
    return ok ? static_cast<long>(dst - reinterpret_cast<char*>(out)) : -1;
}

// Returns the code point that the code (one byte, or lead * 256 + trail) decodes to, or kNone.
std::uint32_t decode(iconv_t cd, unsigned code) {
    unsigned char in[2];
    std::size_t n = 0;
    if (code > 0xFF) in[n++] = static_cast<unsigned char>(code >> 8);
    in[n++] = static_cast<unsigned char>(code & 0xFF);
    unsigned char out[16];
    if (convert(cd, in, n, out, sizeof out) != 4) return kNone;
    std::uint32_t cp = out[0] | out[1] << 8 | out[2] << 16 | static_cast<std::uint32_t>(out[3]) << 24;
    if (cp >= 0xFFFF) fail("a code decodes outside the Basic Multilingual Plane");
    return cp;
}

// The form of a code point in the encoding the header uses: the first byte in bits 0-7, the second
// in bits 8-15, the number of bytes in bits 16-17; 0xFFFF = none, 0xFFFE = taken and written as
// nothing.
std::uint32_t encode(iconv_t cd, std::uint32_t cp) {
    unsigned char in[4] = {static_cast<unsigned char>(cp), static_cast<unsigned char>(cp >> 8),
                           static_cast<unsigned char>(cp >> 16), static_cast<unsigned char>(cp >> 24)};
    unsigned char out[16];
    long w = convert(cd, in, 4, out, sizeof out);
    if (w == 0) return 0xFFFE;
    if (w == 1) return 0x10000u | out[0];
    if (w == 2) return 0x20000u | static_cast<std::uint32_t>(out[1]) << 8 | out[0];
    if (w > 2) fail("a code point encodes as more than two bytes");
    return 0xFFFF;
}

// Returns the form of a code, as encode gives it.
std::uint32_t formOfCode(unsigned code) {
    if (code <= 0xFF) return 0x10000u | code;
    return 0x20000u | (code & 0xFF) << 8 | code >> 8;
}

}  // namespace

int main() {
    iconv_t decoder = iconv_open("UTF-32LE", "CP932");
    iconv_t encoder = iconv_open("CP932", "UTF-32LE");
    if (decoder == reinterpret_cast<iconv_t>(-1) || encoder == reinterpret_cast<iconv_t>(-1))
        fail("iconv has no CP932 converter");

    std::uint32_t singles[256];
    for (unsigned b = 0; b < 256; ++b) singles[b] = isLead(b) ? kNone : decode(decoder, b);
    std::vector<unsigned> leads;
    for (unsigned b = 0; b < 256; ++b)
        if (isLead(b)) leads.push_back(b);
    std::vector<unsigned> trails;
    for (unsigned b = 0; b < 256; ++b)
        if (isTrail(b)) trails.push_back(b);
    std::vector<std::vector<std::uint32_t>> pairs;
    for (unsigned lead : leads) {
        std::vector<std::uint32_t> row;
        for (unsigned trail : trails) row.push_back(decode(decoder, lead << 8 | trail));
        pairs.push_back(row);
    }

    // The form the program derives: the first code that decodes to the code point, singles first.
    std::map<std::uint32_t, std::uint32_t> derived;
    for (unsigned b = 0; b < 256; ++b)
        if (singles[b] != kNone) derived.emplace(singles[b], formOfCode(b));
    for (std::size_t r = 0; r < leads.size(); ++r)
        for (std::size_t t = 0; t < trails.size(); ++t)
            if (pairs[r][t] != kNone) derived.emplace(pairs[r][t], formOfCode(leads[r] << 8 | trails[t]));

    std::vector<std::pair<std::uint32_t, std::uint32_t>> exceptions;
    for (std::uint32_t cp = 0; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::uint32_t form = encode(encoder, cp);
        auto it = derived.find(cp);
        std::uint32_t expected = it == derived.end() ? 0xFFFF : it->second;
        if (form != expected) exceptions.emplace_back(cp, form);
    }
    // Beyond the Basic Multilingual Plane: runs of code points with one form.
    struct Run {
        std::uint32_t first, last, form;
    };
    std::vector<Run> astral;
    for (std::uint32_t cp = 0x10000; cp <= 0x10FFFF; ++cp) {
        std::uint32_t form = encode(encoder, cp);
        if (form == 0xFFFF) continue;
        if (!astral.empty() && astral.back().last + 1 == cp && astral.back().form == form)
            astral.back().last = cp;
        else
            astral.push_back({cp, cp, form});
    }

    std::printf(
        "// Generated by tools/make_cp932_table.cpp from glibc's CP932 converter: do not edit, run it again.\n"
        "// What CP932 decodes every code to and, for encoding, where the encoder does not write the first\n"
        "// code that decodes to a code point (support/text_codec.cpp derives the rest).\n"
        "#pragma once\n\n#include <cstdint>\n\nnamespace kanvet::cp932_table {\n\n"
        "// The code point of nothing: the code does not decode.\n"
        "inline constexpr std::uint16_t kNone = 0xFFFF;\n\n");
    std::printf("// The code point of every single byte (the lead bytes decode to nothing alone).\n");
    std::printf("inline constexpr std::uint16_t kSingles[256] = {");
    for (unsigned b = 0; b < 256; ++b) std::printf("%s0x%04X,", b % 12 == 0 ? "\n    " : " ", singles[b]);
    std::printf("\n};\n\n");
    std::printf(
        "// The code point of every pair: a row per lead byte (0x81-0x9F, 0xE0-0xFC), a column per trail\n"
        "// byte (0x40-0x7E, 0x80-0xFC).\n");
    std::printf("inline constexpr std::uint16_t kPairs[%zu][%zu] = {\n", leads.size(), trails.size());
    for (std::size_t r = 0; r < leads.size(); ++r) {
        std::printf("    {  // 0x%02X", leads[r]);
        for (std::size_t t = 0; t < trails.size(); ++t)
            std::printf("%s0x%04X,", t % 12 == 0 ? "\n        " : " ", pairs[r][t]);
        std::printf("\n    },\n");
    }
    std::printf("};\n\n");
    std::printf(
        "// A code point and its form: the first byte in bits 0-7, the second in bits 8-15, the number of\n"
        "// bytes in bits 16-17; 0xFFFF: none; 0xFFFE: taken and written as nothing.\n"
        "struct Form {\n    std::uint32_t codePoint;\n    std::uint32_t form;\n};\n\n");
    std::printf("// The code points of the Basic Multilingual Plane whose form is not the first code that decodes\n"
                "// to them.\n");
    std::printf("inline constexpr Form kEncodeExceptions[] = {\n");
    for (auto [cp, form] : exceptions) std::printf("    {0x%04X, 0x%05X},\n", cp, form);
    std::printf("};\n\n");
    std::printf("// Runs of code points beyond the Basic Multilingual Plane that have a form (all others have none).\n");
    std::printf("struct FormRun {\n    std::uint32_t first;\n    std::uint32_t last;\n    std::uint32_t form;\n};\n\n");
    std::printf("inline constexpr FormRun kAstralForms[] = {\n");
    for (const Run& run : astral) std::printf("    {0x%05X, 0x%05X, 0x%05X},\n", run.first, run.last, run.form);
    std::printf("};\n\n}  // namespace kanvet::cp932_table\n");
    iconv_close(decoder);
    iconv_close(encoder);
    return 0;
}
