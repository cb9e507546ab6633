// Fuzz target: the conversions between UTF-8, CP932 and a terminal's text, on any bytes.
//
// Input layout: 1 byte (the place, modulo the text's length plus one, where the text is cut in two
// for the terminal), the text.
//
// The quick routes of the UTF-8 to CP932 conversion (sixteen and 32 bytes a block, padded) give what
// the whole conversion gives or decline; the careful route (which a two-byte character sends the
// text to) gives the same form; a text converts exactly when nothing stops its conversion. Every
// output is valid: CP932 forms decode without a replacement and encode back to themselves, decoded
// and sanitised texts are UTF-8, and a text shown on a terminal in two writes is shown as in one.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "support/terminal_text.h"
#include "support/text_buffer.h"
#include "support/text_codec.h"

using namespace kanvet;

namespace {

// Returns the CP932 form of utf8, or sets ok to false.
std::string toCp932(std::string_view utf8, bool& ok) {
    TextBuffer out;
    ok = appendUtf8AsCp932(utf8, out);
    return std::string(out.view());
}

std::string toUtf8(std::string_view sjis) {
    TextBuffer out;
    appendCp932AsUtf8(sjis, out);
    return std::string(out.view());
}

bool appendTo(void* context, const char* bytes, std::size_t n) {
    static_cast<std::string*>(context)->append(bytes, n);
    return true;
}

// Returns what a UTF-8 terminal shows of the pieces written one after the other.
std::string shown(std::string_view first, std::string_view second) {
    TerminalConversion c;
    if (!openTerminalConversion(c)) __builtin_trap();
    std::string out;
    if (!convertForTerminal(c, first, false, appendTo, &out) || !convertForTerminal(c, second, true, appendTo, &out))
        __builtin_trap();
    closeTerminalConversion(c);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Texts for people in UTF-8, as in the C locale.
    std::setlocale(LC_CTYPE, "C");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in{data, size};
    const std::size_t cutByte = in.byte();
    const std::string text = in.rest();

    // UTF-8 to CP932: the whole conversion, and nothing stops it exactly when it succeeds.
    bool ok;
    const std::string form = toCp932(text, ok);
    if (ok != (findCp932Obstacle(text).kind == Cp932Obstacle::None)) __builtin_trap();
    if (ok && !isValidUtf8(text)) __builtin_trap();
    // The quick routes, padded with bytes of every kind after the text.
    for (bool wide : {false, true}) {
        chooseWideUtf8Blocks(wide);
        for (char pad : {'\0', '\x80', '\xE3', 'a'}) {
            std::string padded = text + std::string(kUtf8ReadPast, pad);
            TextBuffer quick;
            if (appendPaddedUtf8AsCp932Quickly(std::string_view(padded.data(), text.size()), quick) &&
                (!ok || quick.view() != form))
                __builtin_trap();
        }
    }
    chooseWideUtf8Blocks(true);
    if (ok) {
        // A two-byte character (U+00A2, 0x8191) after the text sends it to the careful route.
        bool carefulOk;
        const std::string careful = toCp932(text + "\xC2\xA2", carefulOk);
        if (!carefulOk || careful != form + "\x81\x91") __builtin_trap();
        // The form is CP932 that decodes without a replacement and encodes back to itself (a text
        // that holds U+FFFD itself has no form).
        const std::string decoded = toUtf8(form);
        if (decoded.find("\xEF\xBF\xBD") != std::string::npos || !isValidUtf8(decoded)) __builtin_trap();
        bool again;
        if (toCp932(decoded, again) != form || !again) __builtin_trap();
    }

    // CP932 to UTF-8 and sanitising: valid UTF-8 always; a valid text is left as it is.
    if (!isValidUtf8(toUtf8(text))) __builtin_trap();
    TextBuffer clean;
    appendSanitisedUtf8(text, clean);
    if (!isValidUtf8(clean.view()) || (isValidUtf8(text) && clean.view() != text)) __builtin_trap();
    if (incompleteUtf8Tail(text) > 3) __builtin_trap();

    // A terminal shows the text cut anywhere in two writes as it shows it in one, and that is the
    // text decoded.
    const std::size_t cut = cutByte % (text.size() + 1);
    const std::string whole = shown(text, "");
    if (shown(std::string_view(text).substr(0, cut), std::string_view(text).substr(cut)) != whole) __builtin_trap();
    if (whole != toUtf8(text)) __builtin_trap();
    return 0;
}
