// The 256-entry byte-class table of Shift-JIS: lead and trail bytes, half-width kana and the ASCII classes;
// the one place the lead and trail byte ranges are written.
#pragma once

#include <array>
#include <cstdint>

namespace kanvet {

namespace sjis_bytes {

// ---- Byte classes: one bit per class, a byte can carry several ----

constexpr std::uint16_t kLeadBit = 1 << 0;
constexpr std::uint16_t kTrailBit = 1 << 1;
constexpr std::uint16_t kHalfKanaPunctBit = 1 << 2;
constexpr std::uint16_t kHalfKatakanaBit = 1 << 3;
constexpr std::uint16_t kCapitalBit = 1 << 4;
constexpr std::uint16_t kSmallLetterBit = 1 << 5;
constexpr std::uint16_t kDigitBit = 1 << 6;
constexpr std::uint16_t kSymbolBit = 1 << 7;
constexpr std::uint16_t kPrintableBit = 1 << 8;

struct ByteRange {
    unsigned char first;
    unsigned char last;
    std::uint16_t bit;
};

// The two ranges of lead bytes (the first byte of a double-byte character) and the two ranges of
// trail bytes (its second byte). Every test of a lead or trail byte, scalar or vector, uses these.
constexpr ByteRange kLeadRanges[] = {{0x81, 0x9F, kLeadBit}, {0xE0, 0xFC, kLeadBit}};
constexpr ByteRange kTrailRanges[] = {{0x40, 0x7E, kTrailBit}, {0x80, 0xFC, kTrailBit}};

constexpr ByteRange kByteRanges[] = {
    kLeadRanges[0],
    kLeadRanges[1],
    kTrailRanges[0],
    kTrailRanges[1],
    {0xA1, 0xA5, kHalfKanaPunctBit},
    {0xA6, 0xDF, kHalfKatakanaBit},
    {0x41, 0x5A, kCapitalBit},
    {0x61, 0x7A, kSmallLetterBit},
    {0x30, 0x39, kDigitBit},
    {0x21, 0x2F, kSymbolBit},
    {0x3A, 0x40, kSymbolBit},
    {0x5B, 0x60, kSymbolBit},
    {0x7B, 0x7E, kSymbolBit},
    {0x20, 0x7E, kPrintableBit},
};

// Returns the 256-entry table of class bits built from kByteRanges.
constexpr std::array<std::uint16_t, 256> makeByteClass() {
    std::array<std::uint16_t, 256> t{};
    for (const ByteRange& r : kByteRanges)
        for (unsigned b = r.first; b <= r.last; ++b) t[b] |= r.bit;
    return t;
}

constexpr std::array<std::uint16_t, 256> kByteClass = makeByteClass();

}  // namespace sjis_bytes

// Returns true for a lead byte (the ranges of sjis_bytes::kLeadRanges: 0x81-0x9F and 0xE0-0xFC).
constexpr bool isLeadByte(unsigned char b) { return (sjis_bytes::kByteClass[b] & sjis_bytes::kLeadBit) != 0; }
// Returns true for a trail byte (the ranges of sjis_bytes::kTrailRanges: 0x40-0x7E and 0x80-0xFC).
constexpr bool isTrailByte(unsigned char b) { return (sjis_bytes::kByteClass[b] & sjis_bytes::kTrailBit) != 0; }

}  // namespace kanvet
