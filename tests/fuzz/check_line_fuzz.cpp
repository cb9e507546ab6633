// Fuzz target: the line check of one dictionary line under fuzzed option flags, lists and substitutions.
//
// Input layout: 3 bytes of flag bits (inverting the defaults), 1 byte of counts (low nibble: list
// entries, high nibble: substitution pairs), the list entries (5 bytes each: list, code, code), the
// substitution pairs (1 length byte, low nibble replacement and high nibble key, then the texts),
// and the line itself, cut as the line reader cuts it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/lists.h"
#include "driver/options.h"
#include "fuzz_input.h"
#include "lines/line_check.h"
#include "match/substitution.h"
#include "report/errors.h"
#include "support/streams.h"

namespace {

SjisChar code(std::uint8_t high, std::uint8_t low) { return static_cast<SjisChar>(high << 8 | low); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in{data, size};
    std::uint32_t bits = in.byte();
    bits |= static_cast<std::uint32_t>(in.byte()) << 8;
    bits |= static_cast<std::uint32_t>(in.byte()) << 16;
    setFlagsFromBits(bits);
    clearErrors();
    clearConfigurationLists();
    clearSubstitutions();

    std::uint8_t counts = in.byte();
    int listEntries = counts & 0x0F;
    int pairs = counts >> 4;
    // Without "-X" every combination of substitutions is tried when none passes, so the search
    // may grow exponentially by design: keep such inputs small enough to finish.
    bool unboundedSearch = optionFlag(FlagSubstitute) != 0 && optionFlag(FlagExactSubstitution) == 0;
    if (unboundedSearch && pairs > 2) pairs = 2;

    for (int i = 0; i < listEntries; ++i) {
        std::uint8_t list = in.byte();
        SjisChar a = code(in.byte(), in.byte());
        SjisChar b = code(in.byte(), in.byte());
        switch (list & 3) {
            case 0: addConversionPair(a, b); break;
            case 1: addSpecialKanji(a); break;
            case 2: addSkipChar(a); break;
            default: addSpecialHiragana(a); break;
        }
    }
    for (int i = 0; i < pairs; ++i) {
        std::uint8_t lengths = in.byte();
        std::string replacement = in.bytes(lengths & 0x0F);
        std::string key = in.bytes(lengths >> 4);
        addSubstitution(replacement.c_str(), key.c_str());
    }

    std::string text = asReadLine(in.rest());
    if (unboundedSearch && text.size() > 12) text.resize(12);
    // The line in a block of exactly its size, so that a read past its end is caught.
    std::vector<char> line(text.begin(), text.end());
    line.push_back('\0');
    bool ok = checkLine(line.data());
    // The line feed is cut and nothing else changes.
    std::size_t lf = text.find('\n');
    if (lf != std::string::npos) text[lf] = '\0';
    if (std::string(line.data(), text.size()) != text) __builtin_trap();
    // A line that passes leaves no fault to write; a faulty one has at least one unless -E is on.
    if (!ok && optionFlag(FlagSuppressErrors) == 0 && errorList().count == 0) __builtin_trap();
    writeAnnotations(!ok);
    if (errorList().count != 0) __builtin_trap();
    flushAllStreams();
    return 0;
}
