// Error codes of a line, the line's error list and its annotations in the report.
#pragma once

#include <cstdint>

namespace kanvet {

using ErrorCode = int;

enum : ErrorCode {
    ErrorNone = 0,            // 正常行 (never added)
    ErrorMismatch = 1,        // 見出しと漢字が不一致！
    ErrorBadReading = 2,      // 見出しが不正！
    ErrorNotQuoted = 3,       // notation not enclosed in double quotes
    ErrorLength = 4,          // 見出し・漢字の文字数不正！
    ErrorInvalidLine = 5,     // 不正行！
    ErrorDashes = 6,          // ーや－の使い方が異常
    ErrorNotationLonger = 7,  // notation longer than reading
    ErrorProgram = 8,         // プログラム・エラー！
    ErrorUnconvertible = 9,   // a UTF-8 piece with no CP932 form
};

struct ErrorRow {
    ErrorCode code;
    const char* title;
    const char* detail;
};

constexpr int kErrorRowCount = 10;
extern const ErrorRow kErrorTable[kErrorRowCount];

// The faults of the line being checked, in order of first finding, without repeats.
// At most this many codes are kept for a line: one per code that can be found.
constexpr int kMaxListedErrors = 9;

struct ErrorList {
    std::uint16_t count = 0;
    std::uint16_t codes[kMaxListedErrors] = {};
};

// Returns the row of a code: the row carrying it, else row 8.
const ErrorRow& errorRow(int code);
// Sets what code 9's detail names for the line being checked: "U+" and a code point, or "0x" and a byte.
void setUnconvertibleWhat(const char* what);
// Returns the detail of a code (Shift-JIS): its row's; code 9's names what stopped the conversion
// ("...があります：U+1F600。") once setUnconvertibleWhat has been told.
const char* errorDetail(int code);
// Returns the process-wide error list.
ErrorList& errorList();
// Adds code to the list (unless -E, a repeat, or the list is full).
void addError(ErrorCode code);
// Adds code to the list as addError does and returns false, for a check that fails with it.
inline bool failWith(ErrorCode code) {
    addError(code);
    return false;
}
// Writes the annotations of a faulty line (titles, and explanations under -M), then empties the list.
void writeAnnotations(bool faulty);
// Empties the list.
void clearErrors();

}  // namespace kanvet
