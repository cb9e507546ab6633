// Error codes of a line, their titles and explanations, and the list of a line's faults.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/text_buffer.h"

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

// The line that gave an entry first, which code 10's detail names: the input's name as its report
// header shows it (Shift-JIS), as given on the command line ("-" for standard input), and the line's
// number. The names are views of the run's record of its inputs.
struct RepeatedEntryOrigin {
    std::string_view headerName;
    std::string_view givenName;
    unsigned long long line;
};

// What code 9's detail names: "U+" and a code point, or "0x" and a byte, terminated.
constexpr int kUnconvertibleWhatSize = 12;

// The faults of one line, in order of first finding, without repeats, with what the details of
// codes 9 and 10 name for this line.
// At most this many codes are kept for a line: one per code that can be found.
constexpr int kMaxListedErrors = 9;

struct ErrorList {
    std::uint16_t count = 0;
    // Whether unconvertibleWhat and origin were set; each is read only when it was. They lie next
    // to count so that a new list is made in one store.
    bool hasUnconvertibleWhat = false;
    bool hasOrigin = false;
    std::uint16_t codes[kMaxListedErrors];  // the first count are the list
    char unconvertibleWhat[kUnconvertibleWhatSize];
    RepeatedEntryOrigin origin;
};

// Returns the row of a code: the row carrying it, else row 8.
const ErrorRow& errorRow(int code);
// Returns true when the detail of code in faults names something of the line (what stopped the
// conversion, the line that gave the entry first), so that it is not its row's alone.
bool hasLineDetail(const ErrorList& faults, int code);
// Appends the detail of code as the report writes it (Shift-JIS): its row's; code 9's names what
// stopped the conversion ("...があります：U+1F600。") when faults holds it; code 10's names the line
// that gave the entry first, with the input's name as its report header shows it.
void appendErrorDetail(const ErrorList& faults, int code, TextBuffer& out);
// The parts of code 10's detail as the tool formats write it: "BEFORE NAME BETWEEN LINE AFTER" with
// the texts of the row's detail (Shift-JIS) around the name as given and the line number.
struct RepeatedEntryDetail {
    std::string_view before, between, after;  // Shift-JIS
    std::string_view givenName;
    unsigned long long line = 0;
};
// Returns code 10's detail for the tool formats, with the origin faults holds (none: no name, line 0).
RepeatedEntryDetail repeatedEntryDetail(const ErrorList& faults);

// Adds code to list (unless -E, a repeat, or the list is full).
void addErrorTo(ErrorList& list, ErrorCode code);
// Adds code 9 to list as addErrorTo does, with what stopped the conversion ("U+1F600", "0x80"; cut
// to kUnconvertibleWhatSize - 1 bytes).
void addUnconvertibleTo(ErrorList& list, std::string_view what);
// Adds code 10 to list as addErrorTo does, with the line that gave the entry first.
void addRepeatedEntryTo(ErrorList& list, const RepeatedEntryOrigin& origin);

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
// Adds code 10 with its origin to the list of the check in progress (see addRepeatedEntryTo).
void addRepeatedEntry(const RepeatedEntryOrigin& origin);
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
