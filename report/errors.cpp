// The error table, the details of its codes and the recording of a line's faults.
#include "report/errors.h"

#include <cstring>
#include <string_view>

#include "support/flags.h"

namespace kanvet {

// Titles and details are Shift-JIS; row n carries code n, row 8 also serves every unknown code.
// Row 9 belongs to UTF-8 input only: a piece that does not convert to CP932.
const ErrorRow kErrorTable[kErrorRowCount] = {
    // 正常行 / このメッセージが出るとは・・・・。バグが残っているのでしょうね？
    {0, "\x90\xb3\x8f\xed\x8ds",
     "\x82\xb1\x82\xcc\x83\x81\x83"
     "b\x83Z\x81[\x83W\x82\xaa\x8fo\x82\xe9\x82\xc6\x82\xcd\x81"
     "E\x81"
     "E\x81"
     "E\x81"
     "E\x81"
     "B\x83o\x83O\x82\xaa\x8e"
     "c\x82\xc1\x82\xc4\x82\xa2\x82\xe9\x82\xcc\x82\xc5\x82\xb5\x82\xe5\x82\xa4\x82\xcb\x81H"},
    // 見出しと漢字が不一致！ / 平仮名と片仮名が合っていないのでは？
    {1, "\x8c\xa9\x8fo\x82\xb5\x82\xc6\x8a\xbf\x8e\x9a\x82\xaa\x95s\x88\xea\x92v\x81I",
     "\x95\xbd\x89\xbc\x96\xbc\x82\xc6\x95\xd0\x89\xbc\x96\xbc\x82\xaa\x8d\x87\x82\xc1\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x82\xcc\x82\xc5\x82\xcd\x81H"},
    // 見出しが不正！ / <見出し>に漢字や半角文字が入っているのでは？
    {2, "\x8c\xa9\x8fo\x82\xb5\x82\xaa\x95s\x90\xb3\x81I",
     "<\x8c\xa9\x8fo\x82\xb5>\x82\xc9\x8a\xbf\x8e\x9a\x82\xe2\x94\xbc\x8ap\x95\xb6\x8e\x9a\x82\xaa\x93\xfc\x82\xc1\x82\xc4\x82\xa2\x82\xe9\x82\xcc\x82\xc5\x82\xcd\x81H"},
    // 漢字が"で囲まれてない。 / <漢字>をダブルクォーテーションで囲んで下さい。
    {3,
     "\x8a\xbf\x8e\x9a\x82\xaa\"\x82\xc5\x88\xcd\x82\xdc\x82\xea\x82\xc4\x82\xc8\x82\xa2\x81"
     "B",
     "<\x8a\xbf\x8e\x9a>\x82\xf0\x83_\x83u\x83\x8b\x83N\x83H\x81[\x83"
     "e\x81[\x83V\x83\x87\x83\x93\x82\xc5\x88\xcd\x82\xf1\x82\xc5\x89\xba\x82\xb3\x82\xa2\x81"
     "B"},
    // 見出し・漢字の文字数不正！ / 文字数が、0か最大30文字を越えています。
    {4,
     "\x8c\xa9\x8fo\x82\xb5\x81"
     "E\x8a\xbf\x8e\x9a\x82\xcc\x95\xb6\x8e\x9a\x90\x94\x95s\x90\xb3\x81I",
     "\x95\xb6\x8e\x9a\x90\x94\x82\xaa\x81"
     "A0\x82\xa9\x8d\xc5\x91\xe5"
     "30\x95\xb6\x8e\x9a\x82\xf0\x89z\x82\xa6\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81"
     "B"},
    // 不正行！ / 行の構造が、<見出し><TAB><漢字>:<品詞>[:<品詞>]<CR><LF>ですか？
    {5, "\x95s\x90\xb3\x8ds\x81I",
     "\x8ds\x82\xcc\x8d\\\x91\xa2\x82\xaa\x81"
     "A<\x8c\xa9\x8fo\x82\xb5><TAB><\x8a\xbf\x8e\x9a>:<\x95i\x8e\x8c>[:<\x95i\x8e\x8c>]<CR><LF>\x82\xc5\x82\xb7\x82\xa9\x81H"},
    // ーや－の使い方が異常 / <漢字>の平仮名・片仮名と‘－’、漢字と‘ー’が混合して使われている。
    {6, "\x81[\x82\xe2\x81|\x82\xcc\x8eg\x82\xa2\x95\xfb\x82\xaa\x88\xd9\x8f\xed",
     "<\x8a\xbf\x8e\x9a>\x82\xcc\x95\xbd\x89\xbc\x96\xbc\x81"
     "E\x95\xd0\x89\xbc\x96\xbc\x82\xc6\x81"
     "e\x81|\x81"
     "f\x81"
     "A\x8a\xbf\x8e\x9a\x82\xc6\x81"
     "e\x81[\x81"
     "f\x82\xaa\x8d\xac\x8d\x87\x82\xb5\x82\xc4\x8eg\x82\xed\x82\xea\x82\xc4\x82\xa2\x82\xe9\x81"
     "B"},
    // <漢字>が<見出し>より文字数が多い / <漢字>の文字数が、<見出し>の文字数より多くなっています。
    {7,
     "<\x8a\xbf\x8e\x9a>\x82\xaa<\x8c\xa9\x8fo\x82\xb5>\x82\xe6\x82\xe8\x95\xb6\x8e\x9a\x90\x94\x82\xaa\x91\xbd\x82\xa2",
     "<\x8a\xbf\x8e\x9a>\x82\xcc\x95\xb6\x8e\x9a\x90\x94\x82\xaa\x81"
     "A<\x8c\xa9\x8fo\x82\xb5>\x82\xcc\x95\xb6\x8e\x9a\x90\x94\x82\xe6\x82\xe8\x91\xbd\x82\xad\x82\xc8\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81"
     "B"},
    // プログラム・エラー！ / バグが残っているようですな・・・・。ハ、ハ、ハ、ハ、ハ！
    {8,
     "\x83v\x83\x8d\x83O\x83\x89\x83\x80\x81"
     "E\x83G\x83\x89\x81[\x81I",
     "\x83o\x83O\x82\xaa\x8e"
     "c\x82\xc1\x82\xc4\x82\xa2\x82\xe9\x82\xe6\x82\xa4\x82\xc5\x82\xb7\x82\xc8\x81"
     "E\x81"
     "E\x81"
     "E\x81"
     "E\x81"
     "B\x83n\x81"
     "A\x83n\x81"
     "A\x83n\x81"
     "A\x83n\x81"
     "A\x83n\x81I"},
    // Shift-JIS で書けない文字！ / UTF-8 でない文字か、Shift-JIS（CP932）にない文字があります。
    {9, "Shift-JIS \x82\xc5\x8f\x91\x82\xaf\x82\xc8\x82\xa2\x95\xb6\x8e\x9a\x81\x49",
     "UTF-8 \x82\xc5\x82\xc8\x82\xa2\x95\xb6\x8e\x9a\x82\xa9\x81\x41Shift-JIS\x81\x69"
     "CP932\x81\x6a\x82\xc9\x82\xc8\x82\xa2\x95\xb6\x8e\x9a\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42"},
    // 重複した登録！ / NAME の LINE 行目と同じ登録です。 (NAME and LINE name the line that gave the entry first)
    {10, "\x8f\x64\x95\xa1\x82\xb5\x82\xbd\x93o\x98^\x81I",
     "NAME \x82\xcc LINE \x8ds\x96\xda\x82\xc6\x93\xaf\x82\xb6\x93o\x98^\x82\xc5\x82\xb7\x81\x42"},
};

// Holds a borrowed pointer: the list belongs to whoever set it, here or through FaultRecording,
// which writes this variable directly. It must be put back before that list goes away, or the next
// addError writes into a dead object.
ErrorList* recordingList = nullptr;

namespace {

// Returns code 10's row detail split at its NAME and LINE.
RepeatedEntryDetail repeatedDetailParts() {
    // Indexing by the code works because row n carries code n. The parts returned are views into
    // this literal, so they stay valid for the whole run. The results of find are used unchecked:
    // a reworded row must keep both marker words, NAME before LINE.
    std::string_view row = kErrorTable[ErrorRepeatedEntry].detail;
    std::size_t name = row.find("NAME");
    std::size_t line = row.find("LINE");
    RepeatedEntryDetail parts;
    parts.before = row.substr(0, name);
    // Both markers are 4 bytes long. With NAME at 0 and LINE at 8, before is empty, between is the
    // 4 bytes from 4 on, and after starts at 12.
    parts.between = row.substr(name + 4, line - name - 4);
    parts.after = row.substr(line + 4);
    return parts;
}

// Returns true when adding code to list would change it.
bool addsTo(const ErrorList& list, ErrorCode code) {
    // Under this flag the answer is no for every code, so errorWouldBeAdded is false too and the
    // variant search need not work out which codes a subtree would add.
    if (optionFlag(FlagSuppressErrors) != 0) return false;
    for (int i = 0; i < list.count; ++i)
        if (list.codes[i] == code) return false;
    // Keeps the write at codes[count] inside the array. Codes 1 to 7, 9 and 10 just fill the 9
    // places; a further one would be dropped silently.
    return list.count < kMaxListedErrors;
}

}  // namespace

const ErrorRow& errorRow(int code) {
    // Row 8 is left out of the search because it is the fallback anyway: code 8 and a code such as
    // 42 both run through the loop and end at the return below it.
    for (int i = 0; i < kErrorRowCount; ++i)
        if (i != 8 && kErrorTable[i].code == code) return kErrorTable[i];
    return kErrorTable[8];
}

bool hasLineDetail(const ErrorList& faults, int code) {
    // These are the conditions on which appendErrorDetail leaves the plain row, so a new detail of
    // this kind has to be added in both places.
    return (code == ErrorUnconvertible && faults.hasUnconvertibleWhat) || (code == ErrorRepeatedEntry && faults.hasOrigin);
}

void appendErrorDetail(const ErrorList& faults, int code, TextBuffer& out) {
    if (code == ErrorUnconvertible && faults.hasUnconvertibleWhat) {
        // The row's detail ends in "。": the name goes before it, after "：".
        std::string_view row = errorRow(ErrorUnconvertible).detail;
        std::string_view stop = "\x81\x42";
        // A row without the final stop is kept whole; the stop is still written once, after the
        // name.
        if (row.ends_with(stop)) row.remove_suffix(stop.size());
        out.append(row);
        out.append("\x81\x46");
        out.append(faults.unconvertibleWhat);
        out.append(stop);
        return;
    }
    if (code == ErrorRepeatedEntry && faults.hasOrigin) {
        RepeatedEntryDetail parts = repeatedDetailParts();
        out.append(parts.before);
        out.append(faults.origin.headerName);
        out.append(parts.between);
        out.appendNumber(faults.origin.line);
        out.append(parts.after);
        return;
    }
    out.append(errorRow(code).detail);
}

RepeatedEntryDetail repeatedEntryDetail(const ErrorList& faults) {
    RepeatedEntryDetail parts = repeatedDetailParts();
    // The code itself is not looked at, only the flag, since origin has no value until it is set.
    if (faults.hasOrigin) {
        parts.givenName = faults.origin.givenName;
        parts.line = faults.origin.line;
    }
    return parts;
}

void addErrorTo(ErrorList& list, ErrorCode code) {
    // Codes are only ever appended, never moved or removed. The variant search relies on this: it
    // notes count before a node and later takes the codes from that index on as the ones the node
    // added.
    if (addsTo(list, code)) list.codes[list.count++] = static_cast<std::uint16_t>(code);
}

void addUnconvertibleTo(ErrorList& list, std::string_view what) {
    // Asked before anything is written, so a second piece that fails in the same line leaves the
    // first one's name in place.
    if (!addsTo(list, ErrorUnconvertible)) return;
    // At most 11 bytes are copied, which leaves the twelfth for the terminator: "U+1F600" goes in
    // whole with n = 7, while a text of 15 bytes is cut to 11.
    std::size_t n = what.size() < kUnconvertibleWhatSize - 1 ? what.size() : kUnconvertibleWhatSize - 1;
    std::memcpy(list.unconvertibleWhat, what.data(), n);
    // The array has no initial value, so the end has to be written here.
    list.unconvertibleWhat[n] = '\0';
    list.hasUnconvertibleWhat = true;
    list.codes[list.count++] = static_cast<std::uint16_t>(ErrorUnconvertible);
}

void addRepeatedEntryTo(ErrorList& list, const RepeatedEntryOrigin& origin) {
    if (!addsTo(list, ErrorRepeatedEntry)) return;
    // Copies the views, not the names behind them, so those texts must outlive the list. As with
    // code 9, the first origin stays when the code comes again.
    list.origin = origin;
    list.hasOrigin = true;
    list.codes[list.count++] = static_cast<std::uint16_t>(ErrorRepeatedEntry);
}

ErrorList* recordFaultsIn(ErrorList* list) {
    ErrorList* previous = recordingList;
    recordingList = list;
    return previous;
}

void addError(ErrorCode code) {
    // Without a list the code is dropped, yet failWith still returns false, so a check's answer
    // does not depend on whether faults are recorded.
    if (recordingList != nullptr) addErrorTo(*recordingList, code);
}

void addRepeatedEntry(const RepeatedEntryOrigin& origin) {
    if (recordingList != nullptr) addRepeatedEntryTo(*recordingList, origin);
}

// Shares addsTo with the functions that add, so the forecast and the real adding cannot disagree.
bool errorWouldBeAdded(ErrorCode code) { return recordingList != nullptr && addsTo(*recordingList, code); }

const ErrorList* listInProgress() { return recordingList; }

// Clears only the pointer and does not touch the list, whose owner may be gone by then.
void resetFaultRecording() { recordingList = nullptr; }

}  // namespace kanvet
