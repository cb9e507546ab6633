// The warnings that say what a check did not see: the bytes after a 0x1A, a line cut at a zero byte,
// options after the last input, and an input that looks like it is in the other encoding.
#pragma once

#include <cstddef>
#include <string_view>

#include "support/line_reader.h"
#include "support/text_buffer.h"

namespace kanvet {

// At most this many lines of an input get a zero-byte warning of their own; the rest are counted.
constexpr unsigned long long kZeroByteWarnings = 10;

// What the pieces of one input told so far.
struct InputTally {
    bool utf8 = false;                  // the input is read as UTF-8
    unsigned long long line = 1;        // 1 plus the line feeds before the next piece
    unsigned long long pieces = 0;      // pieces checked
    unsigned long long faulty = 0;      // pieces the check answered false for
    unsigned long long zeroPieces = 0;  // pieces that hold a zero byte
    // A Shift-JIS input: a faulty piece holds a byte above 0x7F, and every such piece is valid UTF-8.
    bool faultyHighByte = false;
    bool faultyHighAllUtf8 = true;
    // A UTF-8 input: pieces that do not convert (code 9), and whether each decodes as CP932.
    unsigned long long unconvertible = 0;
    bool unconvertibleAllCp932 = true;
};

// Returns the tally of the input being checked.
InputTally& inputTally();
// Starts the tally of the current input.
void beginInputTally(bool utf8);
// Counts a piece that holds a zero byte, which the check cuts there, and writes its warning when it is
// one of the first ten of the input (before the piece's progress text).
void warnZeroByte();
// Counts a checked piece; endsLine tells that a line feed ended it.
inline void tallyPiece(InputTally& tally, bool passed, bool endsLine) {
    tally.line += endsLine ? 1 : 0;
    ++tally.pieces;
    tally.faulty += passed ? 0 : 1;
}
// Notes what a faulty piece holds, for the encoding hints: bytes are the piece as the check got it
// (cut at its first zero byte), unconvertible tells that it is code 9.
void tallyFaultyBytes(InputTally& tally, std::string_view bytes, bool unconvertible);
// Returns true when a tally says a Shift-JIS input looks like UTF-8: at least half its pieces faulty,
// at least one faulty piece with a byte above 0x7F, every such piece valid UTF-8.
bool looksLikeUtf8(const InputTally& tally);
// Returns true when a tally says a UTF-8 input looks like Shift-JIS: at least half its pieces code 9
// (at least one), every code-9 piece decoding as CP932.
bool looksLikeShiftJis(const InputTally& tally);
// Writes the warnings of the current input's end (after the line end that closes its progress): the
// 0x1A warning, the zero-byte summary and the encoding hint. Returns true when the check did not see
// all of the input (a 0x1A with bytes after it, or a zero byte).
bool warnAtInputEnd(InputStream& in);

// Appends the warning's name of the current input: its bytes as given, "<標準入力>" (in the locale's
// character set) for standard input.
void appendWarningName(TextBuffer& out);

// Notes the arguments after the last input of the command line (the last argument that does not begin
// with "-", not the name after "-o"), without "-?", "--help" and "--version".
void noteTrailingArguments(int argc, char** argv);
// Writes "kanvet: options after the last input act on no input: ARGS" when there were such arguments
// (at a normal end).
void warnTrailingArguments();
// Forgets the arguments noted and the tally.
void resetInputWarnings();

}  // namespace kanvet
