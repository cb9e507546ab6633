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
    if (raw)
        writeRawOutput(text);
    else
        writeText(text);
    if (!ok) writeAnnotations(faults);
    writeText("\n");
}

void writeAnnotations(const ErrorList& faults) {
    for (int i = 0; i < faults.count; ++i) {
        writeText(kTitlePrefix);
        writeText(errorRow(faults.codes[i]).title);
    }
    if (optionFlag(FlagExplain) != 0) {
        for (int i = 0; i < faults.count; ++i) {
            writeText(kDetailPrefix);
            const int code = faults.codes[i];
            if (!hasLineDetail(faults, code)) {
                writeText(errorRow(code).detail);
                continue;
            }
            TextBuffer detail;
            appendErrorDetail(faults, code, detail);
            writeText(detail.view());
        }
    }
}

}  // namespace kanvet
