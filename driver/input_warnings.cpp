// The warnings of what a check did not see, each written as one line on standard error in the
// locale's character set, under -Q and under every format too.
#include "driver/input_warnings.h"

#include <cstring>

#include "support/memory.h"
#include "support/streams.h"
#include "support/text_codec.h"
#include "support/writer.h"

namespace kanvet {

namespace {

// "<標準入力>"
constexpr std::string_view kStdinSjis = "<\x95W\x8f\x80\x93\xfc\x97\xcd>";

// The module's state: the tally of the input being checked and the arguments after the last input,
// joined by blanks ("" when none).
InputTally tally;
TextBuffer trailingArguments;

// Starts a warning: "kanvet: " and the input's name.
void beginWarning(TextBuffer& text) {
    text.clear();
    text.append("kanvet: ");
    appendWarningName(text);
}

void appendLine(TextBuffer& text, unsigned long long line) {
    text.push(':');
    text.appendNumber(line);
}

// Returns true when arg acts where it stands and so counts as no option after the last input.
bool actsWhereItStands(const char* arg) {
    return std::strcmp(arg, "-?") == 0 || std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0;
}

}  // namespace

void appendWarningName(TextBuffer& out) {
    if (inputIsStdin())
        appendCp932ForLocale(kStdinSjis, out);
    else
        out.append(inputNameAsGiven());
}

InputTally& inputTally() { return tally; }

void beginInputTally(bool utf8) {
    tally = InputTally{};
    tally.utf8 = utf8;
}

void warnZeroByte() {
    if (++tally.zeroPieces > kZeroByteWarnings) return;
    TextBuffer text;
    beginWarning(text);
    appendLine(text, tally.line);
    text.append(": a zero byte cuts this line; the bytes after it are not checked\n");
    writeRawStderr(text.view());
}

void tallyFaultyBytes(InputTally& t, std::string_view bytes, bool unconvertible) {
    if (t.utf8) {
        if (!unconvertible) return;
        ++t.unconvertible;
        if (t.unconvertibleAllCp932 && !decodesAsCp932(bytes)) t.unconvertibleAllCp932 = false;
        return;
    }
    bool high = false;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) > 0x7F) {
            high = true;
            break;
        }
    if (!high) return;
    t.faultyHighByte = true;
    if (t.faultyHighAllUtf8 && !isValidUtf8(bytes)) t.faultyHighAllUtf8 = false;
}

bool looksLikeUtf8(const InputTally& t) {
    return !t.utf8 && t.faulty * 2 >= t.pieces && t.faultyHighByte && t.faultyHighAllUtf8;
}

bool looksLikeShiftJis(const InputTally& t) {
    return t.utf8 && t.unconvertible > 0 && t.unconvertible * 2 >= t.pieces && t.unconvertibleAllCp932;
}

bool warnAtInputEnd(InputStream& in) {
    TextBuffer text;
    bool cutShort = tally.zeroPieces > 0;
    if (bytesFollowEndMark(in)) {
        cutShort = true;
        beginWarning(text);
        appendLine(text, tally.line);
        text.append(": the input ends at a 0x1A byte; the bytes after it are not checked\n");
        writeRawStderr(text.view());
    }
    if (tally.zeroPieces > kZeroByteWarnings) {
        unsigned long long more = tally.zeroPieces - kZeroByteWarnings;
        beginWarning(text);
        text.append(": ");
        text.appendNumber(more);
        text.append(more == 1 ? " more line holds a zero byte\n" : " more lines hold a zero byte\n");
        writeRawStderr(text.view());
    }
    if (looksLikeUtf8(tally) || looksLikeShiftJis(tally)) {
        beginWarning(text);
        text.append(tally.utf8 ? " looks like Shift-JIS: check it without --encoding=utf-8\n"
                               : " looks like UTF-8: check it with --encoding=utf-8\n");
        writeRawStderr(text.view());
    }
    return cutShort;
}

void noteTrailingArguments(int argc, char** argv) {
    trailingArguments.clear();
    int last = 0;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-') {
            last = i;
        } else if (std::strcmp(argv[i], "-o") == 0) {
            ++i;  // the name after "-o" is no input
        }
    }
    if (last == 0) return;
    for (int i = last + 1; i < argc; ++i) {
        if (actsWhereItStands(argv[i])) continue;
        if (trailingArguments.length != 0) trailingArguments.push(' ');
        trailingArguments.append(argv[i]);
    }
}

void warnTrailingArguments() {
    if (trailingArguments.length == 0) return;
    TextBuffer text;
    text.append("kanvet: options after the last input act on no input: ");
    text.append(trailingArguments.view());
    text.push('\n');
    writeRawStderr(text.view());
}

void resetInputWarnings() {
    tally = InputTally{};
    trailingArguments.clear();
}

}  // namespace kanvet
