// Fuzz target: the configuration loader over fuzzed file contents, then a few lines checked with
// what it loaded.
//
// Input layout: 2 bytes of flag bits (bit 0 -L, 1 -Q, 2 -q, 3 -Y, 4 -z, 5 -X, 6 -G, 7 -P, 8 -K,
// 9 -N, 10 -u; bit 15: the report goes to a file, so that progress is shown), then the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "text/lists.h"
#include "check/loader.h"
#include "driver/check_run.h"
#include "driver/options.h"
#include "fuzz_input.h"
#include "check/line_check.h"
#include "match/substitution.h"
#include "report/errors.h"
#include "report/report_format.h"
#include "support/sjis.h"
#include "support/streams.h"

using namespace kanvet;

namespace {

constexpr int kFlagOfBit[] = {
    FlagConvertOldKana,   FlagQuiet,     FlagPercent,       FlagSubstitute,    FlagFoldCase,   FlagExactSubstitution,
    FlagJoinSpecialKanji, FlagSkipChars, FlagStrictSymbols, FlagArabicAsKanji, FlagConvertKana};

// Lines that reach every list and the substitution search once something is loaded.
const char* const kLines[] = {
    "\x82\xa9\x82\xf1\x82\xb6\t\x8a\xbf\x8e\x9a:\x96\xbc\x8e\x8c\n",           // かんじ	漢字:名詞
    "\x82\xa6\x82\xa2\t\x81\x45\x82\xef\x83\x94\x83\x96:x\n",                  // えい	・ゑヴヶ:x
    "\x82\xb3\x82\xf1\x82\xa9\x82\xb0\x82\xc2\t\x8e\x4f\x83\x96\x8c\x8e:x\n",  // さんかげつ	三ヶ月:x
    "\x82\xa0\t\x82\x60\x82\x50\xb1\x83\x41\"\":x\n",                          // あ	Ａ１ｱア"":x
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in{data, size};
    unsigned bits = in.byte();
    bits |= static_cast<unsigned>(in.byte()) << 8;
    resetProcessState();
    for (unsigned b = 0; b < sizeof kFlagOfBit / sizeof kFlagOfBit[0]; ++b)
        if ((bits & (1u << b)) != 0) setOptionFlag(kFlagOfBit[b], optionFlag(kFlagOfBit[b]) != 0 ? 0 : 1);
    if ((bits & 0x8000) != 0) openOutput("/dev/null");

    std::string path = scratchDirectory() + "/kanvet.cfg";
    writeWholeFile(path, in.rest());
    if (!loadConfiguration(path.c_str())) __builtin_trap();

    // The loaded table is exercised by the lines under every flag set here ("-D", whose search
    // tries every variant, is never set).
    {
        for (const char* text : kLines) {
            std::string copy(text);
            std::vector<char> line(copy.begin(), copy.end());
            line.push_back('\0');
            const LineResult result = checkLine(line.data());
            if (!result.ok) writeAnnotations(result.faults);
        }
    }
    // Loading the same file again adds nothing that changes an answer, and reports the same.
    std::uint16_t sample[] = {0x82a6, 0x8183, 0x8145, 0x8396, 0x82, 0x41};
    SjisChar before[6];
    for (int i = 0; i < 6; ++i) before[i] = convertChar(sample[i]);
    if (!loadConfiguration(path.c_str())) __builtin_trap();
    for (int i = 0; i < 6; ++i)
        if (convertChar(sample[i]) != before[i]) __builtin_trap();
    resetProcessState();
    return 0;
}
