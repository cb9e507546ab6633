// The progress texts on standard error: how far the check of the input and the load of the
// configuration file have come, and the last percentage each has shown.
#pragma once

namespace kanvet {

// Writes the line-count progress of the input's line n: "ESC[80D   検査行", n right-aligned in ten
// columns, "ESC[0K" (the text of consecutive lines is counted up in place).
void showLineProgress(long long n);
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
