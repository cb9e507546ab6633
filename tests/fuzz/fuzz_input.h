// Fuzz-harness helpers: a cursor over the fuzzer's bytes, option flags from bits, a private scratch directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Takes structured values off the front of the fuzzer's input; past the end every value is 0.
struct FuzzInput {
    const std::uint8_t* data;
    std::size_t size;

    // Returns the next byte (0 when the input is exhausted).
    std::uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    // Returns the next n bytes (fewer when the input is shorter).
    std::string bytes(std::size_t n) {
        if (n > size) n = size;
        std::string s(reinterpret_cast<const char*>(data), n);
        data += n;
        size -= n;
        return s;
    }
    // Returns everything that is left.
    std::string rest() { return bytes(size); }
};

// Sets the option flags to their defaults, then inverts every flag whose bit is set in bits
// (bit n for flag number n; bit 14 belongs to no option and is ignored).
void setFlagsFromBits(std::uint32_t bits);

// Returns the text as the line reader would deliver it: carriage returns dropped, cut at the first
// zero byte or 0x1A, after the first line feed, and at 2047 bytes.
std::string asReadLine(std::string_view bytes);

// Returns a directory private to this process (created on first use, removed at exit).
const std::string& scratchDirectory();

// Writes bytes to path, replacing it; aborts when that fails.
void writeWholeFile(const std::string& path, std::string_view bytes);
