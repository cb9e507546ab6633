// The progress texts on standard error: how far the check of the input and the load of the
// configuration file have come, and the last percentage each has shown.
#pragma once

#include "support/writer.h"

namespace kanvet {

// The line whose line-count text the writer counts next (countProgress): part of the progress state
// (reset by resetProgress), declared here so that showLineProgress's step is inline.
extern long long nextCountedLine;
// showLineProgress of a line whose text the writer does not count: formatted here.
void showLineProgressAnew(long long n);
// Writes the line-count progress of the input's line n: "ESC[80D   検査行", n right-aligned in ten
// columns, "ESC[0K" (the text of consecutive lines is counted up in place, on a file or pipe by the
// writer).
inline void showLineProgress(long long n) {
    if (n == nextCountedLine && countProgress()) [[likely]] {
        ++nextCountedLine;
        return;
    }
    showLineProgressAnew(n);
}
// Writes the input's progress as the percentage read, "ESC[80D   検査中", percent in four columns,
// " ％ESC[0K", unless it is the percentage the input's progress showed last.
void showInputPercent(int percent);
// Writes the progress of the configuration file's line number (or, when percent, of the percentage of
// the file read, unless it is the one the configuration progress showed last): "ESC[80Dコンフィグファイル（"
// name "）", the number in five columns, " 行目" or " ％", "読み込みESC[0K".
void showConfigurationProgress(const char* name, long number, bool percent);
// Forgets the percentages shown last (each lasts for a whole run) and the line-count text.
void resetProgress();

}  // namespace kanvet
