// The progress texts and the percentages they showed last.
#include "report/progress.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/terminal_text.h"
#include "support/text_buffer.h"
#include "support/writer.h"

namespace kanvet {

namespace {

// Writes n right-aligned in width columns, padded with blanks, at out; returns the end.
char* formatRightAligned(char* out, long long n, int width) {
    char digits[24];
    int count = 0;
    bool negative = n < 0;
    unsigned long long v = negative ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    do {
        digits[count++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) digits[count++] = '-';
    for (int i = count; i < width; ++i) *out++ = ' ';
    while (count > 0) *out++ = digits[--count];
    return out;
}

// The line-count progress text, kept between lines: "ESC[80D   検査行" and the line number
// right-aligned in ten columns, then "ESC[0K". Consecutive numbers are counted up in place.
struct LineProgressText {
    static constexpr char kHead[] = "\x1b[80D   \x8c\x9f\x8d\xb8\x8ds";
    static constexpr std::size_t kHeadLength = sizeof kHead - 1;
    static constexpr int kWidth = 10;
    static constexpr std::size_t kTailLength = 4;
    char text[kHeadLength + 24 + kTailLength] = {};
    std::size_t length = 0;
    long long number = -1;  // the line text shows (the writer may have counted further)

    // Returns the text for line n.
    const char* format(long long n) {
        if (number >= 0 && n == number + 1 && countUpNumber(text + kHeadLength, length - kHeadLength - kTailLength)) {
            number = n;
            return text;
        }
        char* p = std::copy(kHead, kHead + kHeadLength, text);
        p = formatRightAligned(p, n, kWidth);
        p = std::copy(kTail, kTail + kTailLength, p);
        *p = '\0';
        length = static_cast<std::size_t>(p - text);
        number = n;
        return text;
    }

  private:
    static constexpr char kTail[] = "\x1b[0K";
};

// Configuration progress: ESC "[80Dコンフィグファイル（" name "）" number " 行目" or " ％" "読み込み" ESC "[0K".
constexpr const char* kConfigurationHead =
    "\x1b[80D\x83\x52\x83\x93\x83\x74\x83\x42\x83\x4f\x83\x74\x83\x40\x83\x43\x83\x8b";
constexpr const char* kOpenParen = "\x81\x69";          // （
constexpr const char* kCloseParen = "\x81\x6a";         // ）
constexpr const char* kLineUnit = " \x8d\x73\x96\xda";  // " 行目"
constexpr const char* kPercentUnit = " \x81\x93";       // " ％"
constexpr const char* kConfigurationTail = "\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x1b[0K";
// The cursor return at the start of a progress text and the erasure at its end, which take no column.
constexpr std::size_t kCursorReturnLength = 5;  // ESC "[80D"
constexpr std::size_t kEraseLength = 4;         // ESC "[0K"
// "…": in front of a name that lost characters from its start.
constexpr std::string_view kEllipsis = "\x81\x63";

// The state of the progress texts; see resetProgress.
struct ProgressState {
    // The percentages shown last, for the whole run (-1: none yet): the input's and the configuration's.
    int inputPercent = -1;
    int configurationPercent = -1;
    LineProgressText line;
    TextBuffer configurationText;  // room for one configuration progress text
    TextBuffer fittedName;         // "…" and the end of a name too long for the terminal
};

ProgressState progress;

}  // namespace

long long nextCountedLine = -1;

void showLineProgressAnew(long long n) {
    LineProgressText& line = progress.line;
    line.format(n);
    writeCountedProgress({line.text, line.length}, LineProgressText::kHeadLength,
                         line.length - LineProgressText::kTailLength);
    nextCountedLine = n + 1;
}

void showInputPercent(int percent) {
    // ESC[80D   検査中%4d ％ESC[0K
    static constexpr char kPercentHead[] = "\x1b[80D   \x8c\x9f\x8d\xb8\x92\x86";
    static constexpr char kPercentTail[] = " \x81\x93\x1b[0K";
    if (percent == progress.inputPercent) return;
    progress.inputPercent = percent;
    char text[96];
    char* p = std::copy(kPercentHead, kPercentHead + sizeof kPercentHead - 1, text);
    p = formatRightAligned(p, percent, 4);
    p = std::copy(kPercentTail, kPercentTail + sizeof kPercentTail - 1, p);
    *p = '\0';
    writeProgress({text, static_cast<std::size_t>(p - text)});
}

namespace {

// Returns the name as the configuration's progress text shows it: whole, or on a terminal too narrow
// for the whole text "…" and as much of the name's end as fits, so that the count stays whole and the
// text never wraps (what is still too wide the writer cuts at the end).
const char* nameThatFits(const char* name, long number, const char* unit) {
    std::size_t width = progressColumns();
    if (width == 0) return name;
    char count[24];
    int digits = std::snprintf(count, sizeof count, "%5ld", number);
    std::string_view tail(kConfigurationTail);
    std::size_t fixed = terminalColumns(std::string_view(kConfigurationHead).substr(kCursorReturnLength)) +
                        terminalColumns(kOpenParen) + terminalColumns(kCloseParen) +
                        static_cast<std::size_t>(digits > 0 ? digits : 0) + terminalColumns(unit) +
                        terminalColumns(tail.substr(0, tail.size() - kEraseLength));
    if (fixed + terminalColumns(name) <= width) return name;
    std::size_t room = width > fixed + kEllipsis.size() ? width - fixed - kEllipsis.size() : 0;
    TextBuffer& out = progress.fittedName;
    out.clear();
    out.append(kEllipsis);
    out.append(lastColumns(name, room));
    out.push('\0');
    return out.view().data();
}

}  // namespace

void showConfigurationProgress(const char* name, long number, bool percent) {
    if (percent) {
        if (number == progress.configurationPercent) return;
        progress.configurationPercent = static_cast<int>(number);
    }
    TextBuffer& out = progress.configurationText;
    const char* unit = percent ? kPercentUnit : kLineUnit;
    const char* shown = nameThatFits(name, number, unit);
    const std::size_t room = std::strlen(kConfigurationHead) + std::strlen(shown) + std::strlen(kConfigurationTail) + 64;
    out.clear();
    char* text = out.reserve(room);
    std::snprintf(text, room, "%s%s%s%s%5ld%s%s", kConfigurationHead, kOpenParen, shown, kCloseParen, number, unit,
                  kConfigurationTail);
    writeProgress(text);
}

void resetProgress() {
    progress.inputPercent = -1;
    progress.configurationPercent = -1;
    progress.line = LineProgressText{};
    nextCountedLine = -1;
    progress.configurationText.clear();
    progress.fittedName.clear();
}

}  // namespace kanvet
