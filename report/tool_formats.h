// The output formats for tools: one "NAME:LINE: TITLE" line per fault, and one JSON object per line.
#pragma once

#include <string_view>

#include "report/errors.h"
#include "support/text_buffer.h"

namespace kanvet {

// Appends text (UTF-8) as a JSON string with its quotes: \" \\ \b \f \n \r \t, other control
// characters as \u00xx, everything else as it is.
void appendJsonString(std::string_view utf8, TextBuffer& out);

// Appends the lines of a faulty line in the editors' format, each ending in LF: for every fault
// "NAME:LINE: TITLE", under explain followed by "NAME:LINE: note: DETAIL"; for a line without
// recorded faults (under -E) one "NAME:LINE: エラー". Texts are in the locale's character set.
void appendGnuLines(std::string_view name, unsigned long long line, const ErrorList& faults, bool explain,
                    TextBuffer& out);

// Appends one JSON Lines record and its LF: {"file": F, "line": N, "kind": K, "text": T, "faults": [...]}.
// file and text are UTF-8 already; kind is written as given.
void appendJsonLine(std::string_view fileUtf8, unsigned long long line, std::string_view kind,
                    std::string_view textUtf8, const ErrorList& faults, TextBuffer& out);

}  // namespace kanvet
