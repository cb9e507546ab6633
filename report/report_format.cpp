// The report made for people: the header above an input's lines, the lines it shows and the
// annotations and explanations behind a faulty one.
#include "report/report_format.h"

#include "support/flags.h"
#include "support/streams.h"
#include "support/text_buffer.h"

namespace kanvet {

namespace {

// "\t; エラー：" in front of each title, "\n; エラー：  " in front of each explanation.
constexpr const char* kTitlePrefix =
    "\t; \x83G\x83\x89\x81[\x81"
    "F";
constexpr const char* kDetailPrefix =
    "\n; \x83G\x83\x89\x81[\x81"
    "F  ";

// A faulty line's report as one text, its contents replaced for every line; kept, so memory stays flat.
TextBuffer faultyLine;

// Appends the annotations of a faulty line to out (see writeAnnotations).
void appendAnnotations(const ErrorList& faults, TextBuffer& out) {
    for (int i = 0; i < faults.count; ++i) {
        out.append(std::string_view(kTitlePrefix));
        out.append(std::string_view(errorRow(faults.codes[i]).title));
    }
    if (optionFlag(FlagExplain) == 0) return;
    for (int i = 0; i < faults.count; ++i) {
        out.append(std::string_view(kDetailPrefix));
        const int code = faults.codes[i];
        if (hasLineDetail(faults, code))
            appendErrorDetail(faults, code, out);
        else
            out.append(std::string_view(errorRow(code).detail));
    }
}

}  // namespace

void writeReportHeader(const ReportHeader& header) {
    writeText(";\n;");
    writeText(header.title);
    writeText(" ");
    writeText(header.version);
    writeText("         ");
    writeText(header.notice);
    writeText("\n;[ ");
    writeName(header.inputName);
    writeText(" ] {");
    writeText(header.optionText);
    writeText("}  ");
    writeText(header.date);
    writeText("\x81i");
    writeText(header.weekday);
    writeText("\x81j");
    writeText(header.time);
    writeText("\n;\n");
}

void writeReportLine(std::string_view text, bool raw, bool ok, const ErrorList& faults) {
    // A line that passes is its text and the line end, written in one step.
    if (ok && !raw) {
        writeTextLine(text);
        return;
    }
    if (raw) {
        writeRawOutput(text);
        if (!ok) writeAnnotations(faults);
        writeText("\n");
        return;
    }
    // The text, the annotations and the line end made into one text and written in one step: the
    // writer puts it as it puts the parts one after another.
    TextBuffer& line = faultyLine;
    line.clear();
    line.append(text);
    if (!ok) appendAnnotations(faults, line);
    line.push('\n');
    writeText(line.view());
}

void writeAnnotations(const ErrorList& faults) {
    TextBuffer text;
    appendAnnotations(faults, text);
    writeText(text.view());
}

}  // namespace kanvet
