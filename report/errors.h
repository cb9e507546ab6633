// Error codes of a line, their titles and explanations, and the list of a line's faults.
#pragma once

#include <cstdint>
#include <string_view>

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
    ErrorRepeatedEntry = 10,  // 重複した登録！ (under --duplicates)
};

struct ErrorRow {
    ErrorCode code;
    const char* title;
    const char* detail;
};

constexpr int kErrorRowCount = 11;
extern const ErrorRow kErrorTable[kErrorRowCount];

// The faults of one line, in order of first finding, without repeats.
// At most this many codes are kept for a line: one per code that can be found.
constexpr int kMaxListedErrors = 9;

struct ErrorList {
    std::uint16_t count = 0;
    std::uint16_t codes[kMaxListedErrors];  // the first count are the list
};

// Returns the row of a code: the row carrying it, else row 8.
const ErrorRow& errorRow(int code);
// Sets what code 9's detail names for the line being checked: "U+" and a code point, or "0x" and a byte.
void setUnconvertibleWhat(const char* what);
// Returns the detail of a code (Shift-JIS): its row's; code 9's names what stopped the conversion
// ("...があります：U+1F600。") once setUnconvertibleWhat has been told; code 10's names the line that
// gave the entry first, with the input's name as its report header shows it.
const char* errorDetail(int code);
// Sets the line that gave the entry of the line being checked first, for code 10's detail: the
// input's name as its report header shows it (Shift-JIS), as given on the command line ("-" for
// standard input), and the line's number.
void setRepeatedEntryOrigin(std::string_view headerName, std::string_view givenName, unsigned long long line);
// The parts of code 10's detail as the tool formats write it: "BEFORE NAME BETWEEN LINE AFTER" with
// the texts of the row's detail (Shift-JIS) around the name as given and the line number.
struct RepeatedEntryDetail {
    std::string_view before, between, after;  // Shift-JIS
    std::string_view givenName;
    unsigned long long line = 0;
};
// Returns code 10's detail for the tool formats, as setRepeatedEntryOrigin last set it.
RepeatedEntryDetail repeatedEntryDetail();

// Adds code to list (unless -E, a repeat, or the list is full).
void addErrorTo(ErrorList& list, ErrorCode code);

// The checks below the line check record their faults in the list of the check in progress: the
// line check makes its own result's list that list for as long as it runs (FaultRecording), so
// no list outlives the check that filled it. With no check in progress nothing is recorded.
// Sets the list faults are recorded in (nullptr: none); returns the one set before.
ErrorList* recordFaultsIn(ErrorList* list);
// Adds code to the list of the check in progress (see addErrorTo).
void addError(ErrorCode code);
// Adds code as addError does and returns false, for a check that fails with it.
inline bool failWith(ErrorCode code) {
    addError(code);
    return false;
}
// Returns true when addError(code) would change the list of the check in progress; records nothing.
bool errorWouldBeAdded(ErrorCode code);
// Returns the list of the check in progress, or nullptr when none is in progress.
const ErrorList* listInProgress();
// Records no list any more (resetProcessState: a check cut short by the exit path leaves its
// list behind).
void resetFaultRecording();

// The list of the check in progress, or nullptr: the state of this module, named here only so that
// FaultRecording, made and undone for every line, is inlined.
extern ErrorList* recordingList;

// Makes list the one faults are recorded in while it lives, then puts the one before back.
struct FaultRecording {
    explicit FaultRecording(ErrorList& list) : previous(recordingList) { recordingList = &list; }
    ~FaultRecording() { recordingList = previous; }
    FaultRecording(const FaultRecording&) = delete;
    FaultRecording& operator=(const FaultRecording&) = delete;

  private:
    ErrorList* previous;
};

}  // namespace kanvet
