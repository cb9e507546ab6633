// The report made for people: the header above an input's lines, the lines it shows and the
// annotations and explanations behind a faulty one.
#pragma once

#include <string_view>

#include "report/errors.h"
#include "support/flags.h"
#include "support/writer.h"

namespace kanvet {

// The texts of the report's header (Shift-JIS, as the report writes its own texts).
struct ReportHeader {
    std::string_view title;
    std::string_view version;
    std::string_view notice;
    std::string_view inputName;
    std::string_view optionText;  // the options in force, as the command line gave them
    std::string_view date;
    std::string_view weekday;
    std::string_view time;
};

// Writes the four header lines to the current output:
// ";", ";TITLE VERSION         NOTICE", ";[ INPUT ] {OPTIONS}  DATE（WEEKDAY）TIME", ";".
void writeReportHeader(const ReportHeader& header);

// Returns true when the report shows a checked line: a faulty one, or every one under -A.
inline bool reportShowsLine(bool ok) { return !ok || optionFlag(FlagWriteAll) != 0; }

// Writes a line the report shows: its text, a faulty line's annotations and the line end. The text is
// Shift-JIS, written as the report's own texts are, or under raw the input's bytes written as they are;
// it holds no line feed.
void writeReportLine(std::string_view text, bool raw, bool ok, const ErrorList& faults);

// Writes a line that passes and that the report shows to out, the current output's writer, as
// writeReportLine does, for Shift-JIS text that lies in an input's read buffer with its CR LF right
// after it: a run of such lines is copied into the output in one step.
inline void writeReportLineInPlace(OutputStream& out, std::string_view text) {
    putLineInPlace(out, text);
}

// Writes the annotations of a faulty line to the current output: "\t; エラー：TITLE" for each fault,
// then under -M "\n; エラー：  DETAIL" for each.
void writeAnnotations(const ErrorList& faults);

}  // namespace kanvet
