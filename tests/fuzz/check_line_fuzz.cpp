// Fuzz target: the line check of one dictionary line under fuzzed option flags, lists and substitutions.
//
// Input layout: 3 bytes of flag bits (inverting the defaults), 1 byte of counts (low nibble: list
// entries, high nibble: substitution pairs), the list entries (5 bytes each: list, code, code), the
// substitution pairs (1 length byte, low nibble replacement and high nibble key, then the texts),
// and the line itself, cut as the line reader cuts it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "text/lists.h"
#include "driver/check_run.h"
#include "driver/options.h"
#include "fuzz_input.h"
#include "check/line_check.h"
#include "match/substitution.h"
#include "report/errors.h"
#include "report/report_format.h"
#include "support/streams.h"

using namespace kanvet;

namespace {

SjisChar code(std::uint8_t high, std::uint8_t low) { return static_cast<SjisChar>(high << 8 | low); }

// Lines of other kinds and lengths, checked between two checks of the fuzzed line.
const char* const kOtherLines[] = {
    "\x82\xbf\x82\xe5\x82\xa4\x82\xbf\x82\xe5\x82\xa4\t\x92\xb4\x92\xb7\x82\xbf\x82\xe5\x82\xa4:x\n",  // ちょうちょう	超長ちょう:x
    "\x82\xd0\x82\xab/\x82\xbe\x82\xb5\t\x88\xf8\x82\xab/\x8f\x6f\x82\xb5:x\n",  // ひき/だし	引き/出し:x
    "\x82\xa0|\x82\xa2\t\"\x88\xa4\"\":x|\x88\xe4:y|\n",                         // あ|い	"愛"":x|井:y|
    "\x82\xa0\x82\xa2\x82\xa4\t\x82\xa0\x82\xa2\x82\xa6:x\n",                    // あいう	あいえ:x
};

struct Outcome {
    bool ok;
    ErrorList faults;
};

// Checks a copy of text, in a block of exactly its size so that a read past its end is caught,
// given its length as the line reader gives it or left to be measured; returns the answer and
// the faults, and writes the annotations as the check run does.
Outcome check(const std::string& text, bool givenLength) {
    std::unique_ptr<char[]> owner(new char[text.size() + 1]);
    char* line = owner.get();
    std::memcpy(line, text.data(), text.size());
    line[text.size()] = '\0';
    const LineResult result = givenLength ? checkLine(line, text.size()) : checkLine(line);
    Outcome out{result.ok, result.faults};
    // The line feed is cut and nothing else changes.
    std::string expected = text;
    std::size_t lf = expected.find('\n');
    if (lf != std::string::npos) expected[lf] = '\0';
    if (std::string(line, expected.size()) != expected) __builtin_trap();
    // A passing line carries no fault; a failing one carries one at least, unless -E holds them back.
    if (out.ok && out.faults.count != 0) __builtin_trap();
    if (!out.ok) writeAnnotations(out.faults);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in{data, size};
    std::uint32_t bits = in.byte();
    bits |= static_cast<std::uint32_t>(in.byte()) << 8;
    bits |= static_cast<std::uint32_t>(in.byte()) << 16;
    resetProcessState();
    setFlagsFromBits(bits);

    std::uint8_t counts = in.byte();
    int listEntries = counts & 0x0F;
    int pairs = counts >> 4;
    // Under "-D" every combination of substitutions is tried (each one writes its debug line), so
    // that search grows exponentially by design: keep such inputs small enough to finish. Every
    // other search settles what it cannot pass and takes polynomial time.
    bool unboundedSearch = optionFlag(FlagSubstitute) != 0 && optionFlag(FlagExactSubstitution) == 0 &&
                           optionFlag(FlagDebug) != 0;
    if (unboundedSearch && pairs > 2) pairs = 2;

    for (int i = 0; i < listEntries; ++i) {
        std::uint8_t list = in.byte();
        SjisChar a = code(in.byte(), in.byte());
        SjisChar b = code(in.byte(), in.byte());
        switch (list & 3) {
        case 0:
            addConversionPair(a, b);
            break;
        case 1:
            addSpecialKanji(a);
            break;
        case 2:
            addSkipChar(a);
            break;
        default:
            addSpecialHiragana(a);
            break;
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
    Outcome first = check(text, true);
    // A line that fails has at least one fault to write, unless -E records none.
    if (!first.ok && optionFlag(FlagSuppressErrors) == 0 && first.faults.count == 0) __builtin_trap();
    // Nothing of one line may reach the check of the next: after other lines, the same line gets
    // the same answer and the same faults.
    for (const char* other : kOtherLines) check(other, true);
    Outcome again = check(text, false);
    if (again.ok != first.ok || again.faults.count != first.faults.count ||
        std::memcmp(again.faults.codes, first.faults.codes, first.faults.count * sizeof first.faults.codes[0]) != 0)
        __builtin_trap();
    flushAllStreams();
    return 0;
}
