// The loop over an input's pieces for every format and encoding (reading, checking, writing), the byte
// order mark warning, and the long options in the run: settings per input, the configuration choice
// and the exit code.
#include "driver/input_loop.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "check/line_check.h"
#include "check/loader.h"
#include "driver/config_search.h"
#include "driver/duplicates.h"
#include "driver/identity.h"
#include "driver/input_warnings.h"
#include "driver/options.h"
#include "match/substitution.h"
#include "report/errors.h"
#include "report/progress.h"
#include "report/report_format.h"
#include "report/tool_formats.h"
#include "support/memory.h"
#include "support/process.h"
#include "support/streams.h"
#include "support/terminal_text.h"
#include "support/text_codec.h"
#include "support/terminal.h"
#include "support/writer.h"
#include "text/line_front.h"
#include "text/lists.h"

namespace kanvet {

namespace {

LongSettings settingsInForce;
// An input checked under --exit-code had a faulty line.
bool faultUnderExitCode = false;
// The line front end's state for the Shift-JIS input being read: its masks of the read buffer, the
// fields of the line just split and that line as delivered. Namespace-level, so that the loop reaches
// them with no pointer to reload after the front end's stores.
LineMarks frontMarks;
FieldTable frontFields;
FrontLine frontLine;
// The whole lines of the UTF-8 input being read that are converted in one go and then read as a
// Shift-JIS input's lines are (by the same front end, masks and fields); and whether UTF-8 inputs
// are read that way, which only a comparison with the piece by piece route turns off.
Utf8Stretch utf8Stretch;
bool utf8StretchesChosen = true;
// Whether the per-cent progress asks for the percentage only when the bytes read leave its span.
bool percentSpansChosen = true;

constexpr std::string_view kByteOrderMark8 = "\xEF\xBB\xBF";
// "<標準入力>"
constexpr std::string_view kStdinSjis = "<\x95W\x8f\x80\x93\xfc\x97\xcd>";

// The state of the loop over one input.
struct InputRun {
    Utf8PieceState utf8;
    bool utf8Input = false;
    bool tracksLines = false;           // the format, the encoding or --duplicates follows the lines
    bool faulty = false;                // a piece of the input failed
    unsigned long long lineNumber = 1;  // 1 plus the line feeds before the piece
    bool insideLongLine = false;        // the line's first read stopped at the limit
    bool unconvertible = false;         // the piece just checked does not convert to CP932
    OutputStream* output = nullptr;     // the current output's writer
    TextBuffer converted;               // the CP932 form of a UTF-8 piece, terminated
    TextBuffer out;                     // one record of a tool format
    TextBuffer text;                    // the piece's text as UTF-8, for json
    TextBuffer fileUtf8;                // the input's name for json
};

// The json names of the line kinds, indexed by LineKind.
constexpr const char* kKindNames[] = {"invalid", "comment", "standard", "compound", "ai"};

// Returns the json name of the kind of a checked piece.
std::string_view kindName(const InputRun& run, const LineResult& result) {
    if (run.unconvertible) return "unconvertible";
    int kind = result.kind;
    return kind >= 0 && kind < static_cast<int>(std::size(kKindNames)) ? kKindNames[kind] : "invalid";
}

// Returns the input's name for the tool formats: as given, "-" for standard input.
std::string_view toolName() { return inputIsStdin() ? std::string_view("-") : std::string_view(inputNameAsGiven()); }

// Writes a text made for people and tools, given in Shift-JIS, to standard output in the locale's
// character set with LF ends.
void writeForLocaleToStdout(std::string_view sjis) {
    TextBuffer text;
    appendCp932ForLocale(sjis, text);
    writeRawStdout(text.view());
}

// Adds code 9 to faults with what stopped the piece's conversion: "U+" and the character's code (at
// least four upper-case hexadecimal digits), or "0x" and the first byte of a sequence that is not UTF-8.
void addUnconvertiblePiece(std::string_view piece, ErrorList& faults) {
    Cp932Obstacle stop = findCp932Obstacle(piece);
    char what[16];
    if (stop.kind == Cp932Obstacle::InvalidByte)
        std::snprintf(what, sizeof what, "0x%02X", stop.value);
    else
        std::snprintf(what, sizeof what, "U+%04X", stop.value);
    addUnconvertibleTo(faults, what);
}

}  // namespace

void warnByteOrderMark(std::string_view piece, bool utf8) {
    const char* what;
    if (!utf8 && piece.starts_with(kByteOrderMark8))
        what = " starts with a UTF-8 byte order mark: is it UTF-8? (--encoding=utf-8)\n";
    else if (piece.starts_with("\xFF\xFE") || piece.starts_with("\xFE\xFF"))
        what = " starts with a UTF-16 byte order mark: kanvet reads Shift-JIS and UTF-8 only\n";
    else
        return;
    TextBuffer text;
    text.append("kanvet: ");
    if (inputIsStdin())
        appendCp932ForLocale(kStdinSjis, text);
    else
        text.append(inputNameAsGiven());
    text.append(what);
    writeRawStderr(text.view());
}

LongSettings& longSettings() { return settingsInForce; }

void resetLongSettings() {
    settingsInForce = LongSettings{};
    faultUnderExitCode = false;
    // The masks are made again for the next stream read; their room is kept.
    frontMarks.stream = nullptr;
    frontMarks.midLine = false;
    frontMarks.liveFill = LineMarks::kNoFill;
    clearUtf8Stretch(utf8Stretch);
    utf8StretchesChosen = true;
}

void chooseUtf8Stretches(bool on) { utf8StretchesChosen = on; }

void choosePercentSpans(bool on) { percentSpansChosen = on; }

bool applyLongArgument(const char* arg) {
    LongOption o = parseLongOption(arg);
    switch (o.kind) {
    case LongOptionKind::NotLong:
        return false;
    case LongOptionKind::Help: {
        TextBuffer text;
        appendHelpScreen(text);
        appendLongOptionsHelp(text);
        writeForLocaleToStdout(text.view());
        exitProgram(0);
    }
    case LongOptionKind::Version: {
        TextBuffer text;
        text.append("kanvet ");
        text.append(kVersion);
        text.push('\n');
        writeRawStdout(text.view());
        exitProgram(0);
    }
    case LongOptionKind::ExitCode:
        settingsInForce.exitCode = true;
        return true;
    case LongOptionKind::Format:
        settingsInForce.format = o.format;
        // From a format for tools on, the messages are texts tools can read, for the rest of the run.
        if (o.format != OutputFormat::Report) setToolMessages(true);
        return true;
    case LongOptionKind::Encoding:
        settingsInForce.encoding = o.encoding;
        if (o.encoding == InputEncoding::Utf8) setToolMessages(true);
        return true;
    case LongOptionKind::Config:
        settingsInForce.config = ConfigChoice::File;
        settingsInForce.configFile = arg + (o.value.data() - arg);
        return true;
    case LongOptionKind::Duplicates:
        settingsInForce.duplicates = true;
        return true;
    case LongOptionKind::NoConfig:
        settingsInForce.config = ConfigChoice::None;
        settingsInForce.configFile = nullptr;
        return true;
    case LongOptionKind::Output:
        // Like -o FILE, but FILE is replaced at a normal end instead of appended to.
        openReplacedOutput(arg + (o.value.data() - arg));
        return true;
    case LongOptionKind::Unknown:
    case LongOptionKind::BadValue: {
        TextBuffer text;
        appendLongOptionProblem(o, arg, text);
        writeRawStderr(text.view());
        showUsage();
    }
    }
    return false;
}

bool toolFormatSilencesProgress() { return settingsInForce.format != OutputFormat::Report && isatty(2) != 1; }

void loadInputConfiguration() {
    switch (settingsInForce.config) {
    case ConfigChoice::Search:
        loadProgramConfiguration();
        return;
    case ConfigChoice::None:
        // The input sees exactly the configuration it names, whatever earlier inputs loaded.
        clearConfigurationLists();
        clearSubstitutions();
        return;
    case ConfigChoice::File:
        if (!loadConfigurationAlone(settingsInForce.configFile)) {
            HeapPtr<char> shown(nameInShiftJis(settingsInForce.configFile));
            exitCannotOpen(shown.get(), settingsInForce.configFile);
        }
        return;
    }
}

void beginInputEncoding() { setUtf8Report(settingsInForce.encoding == InputEncoding::Utf8); }

namespace {

// The progress a loop over an input writes for each piece: none, the line count, or the per-cent
// form (-q) followed by the bytes read, or asked for at every piece.
enum class PieceProgress { None, Lines, Percent, PercentEveryPiece };

// The per-cent progress of the input being read, followed by its bytes consumed: the percentage
// is asked for (and shown when it changed) only once they reach the count at which it may change.
// The bytes read that it counts never go down from piece to piece and are never more than those
// consumed, so no change is missed; one asked for early is the one shown last, which shows nothing.
struct PercentWatch {
    std::uint64_t askAt = 0;  // 0 at an input's start: its first piece asks
};

PercentWatch percentWatch;

// Asks for the current input's percentage, shows it when it changed and notes when to ask again.
[[gnu::noinline]] void askInputPercent() {
    const PercentSpan span = percentSpanRead();
    percentWatch.askAt = span.high;
    showInputPercent(span.percent);
}

// Writes the progress text of the piece just read, the lineNumber-th of the input in (the current
// input).
template <PieceProgress kProgress>
inline void showPieceProgress(long long lineNumber, const InputStream& in) {
    if constexpr (kProgress == PieceProgress::Lines) {
        showLineProgress(lineNumber);
    } else if constexpr (kProgress == PieceProgress::Percent) {
        if (in.consumed >= percentWatch.askAt) [[unlikely]]
            askInputPercent();
    } else if constexpr (kProgress == PieceProgress::PercentEveryPiece) {
        // The percentage asked for again at every piece, shown when it changed.
        showInputPercent(percentRead());
    }
}

// Prepares the loop over the current input.
void beginInputRun(InputRun& run) {
    run.utf8 = Utf8PieceState{};
    run.utf8Input = settingsInForce.encoding == InputEncoding::Utf8;
    run.tracksLines = run.utf8Input || settingsInForce.format != OutputFormat::Report || settingsInForce.duplicates;
    run.faulty = false;
    run.lineNumber = 1;
    run.insideLongLine = false;
    run.unconvertible = false;
    run.output = &currentOutput();
    beginInputTally(run.utf8Input);
    if (settingsInForce.duplicates) beginDuplicatesInput();
    run.fileUtf8.clear();
    if (inputIsStdin())
        run.fileUtf8.append("-");
    else
        appendLocaleAsUtf8(inputNameAsGiven(), run.fileUtf8);
}

// A piece of an input as the loop checks and writes it.
struct InputPiece {
    // Its text as it is written: a Shift-JIS line up to its first zero byte, without its line end; a
    // UTF-8 piece as read, up to its first zero byte when it has no quick conversion, without its
    // line feed (set by the check).
    std::string_view text;
    bool endsLine = false;        // it ended with a line feed
    bool stoppedAtLimit = false;  // its read stopped at the read limit
    bool zeroByte = false;        // it holds a zero byte, where the check cuts it
};

// Returns true when a Shift-JIS piece (not raw) lies in the read buffer with its CR LF right after its
// text, as the report writes it. The byte after the text is read: a line split where it lies ends in
// its line feed, with or without a CR before it, and a line read into the line buffer, whose CRs are
// dropped, is terminated after its line feed or where it was cut.
inline bool liesWithCrLf(const InputPiece& piece, bool raw) { return !raw && piece.text.data()[piece.text.size()] == '\r'; }

// Checks the CP932 form of a UTF-8 piece, or gives it the fault of an unconvertible piece; sets the
// piece's text. The entry of a whole piece is made from its CP932 form first.
LineResult checkUtf8Piece(InputRun& run, char* line, std::size_t length, InputPiece& piece, bool whole) {
    piece.text = std::string_view(line, length - (piece.endsLine ? 1 : 0));
    run.unconvertible = false;
    run.converted.clear();
    // The quick conversion takes no zero byte: a piece it converts is whole.
    if (!appendPaddedUtf8AsCp932Quickly(piece.text, run.converted)) {
        // The zero-byte cut: a read holds the text up to its first zero byte.
        std::size_t n = strnlen(line, length);
        piece.text = std::string_view(line, n > 0 && line[n - 1] == '\n' ? n - 1 : n);
        if (!appendUtf8AsCp932(piece.text, run.converted)) {
            run.unconvertible = true;
            LineResult result{false, Invalid, {}};
            addUnconvertiblePiece(piece.text, result.faults);
            return result;
        }
    }
    std::size_t cp932Length = run.converted.length;
    run.converted.push('\0');
    if (whole) prepareLineEntry(run.converted.block.get(), cp932Length);
    return checkLine(run.converted.block.get(), cp932Length);
}

// The pieces of a Shift-JIS input: each line found and split by the line front end, where it lies
// in the read buffer when it can, checked from the fields it split.
struct ShiftJisPieces {
    static constexpr bool kUtf8 = false;
    InputStream& in;
    char* line;  // kLineBuffer bytes, for a line the front end does not split where it lies
    // The piece just read: the rows of frontFields that hold its fields, and whether its split cut
    // the CR of its CR LF (kept here, where the loop holds them, rather than in frontLine).
    int fieldCount = 0;
    bool crCut = false;

    // Reads the next piece into piece; returns false at the end of the input. The first piece of
    // an input always takes readSplitLineAnyway (the masks are not live at the start), which sets
    // the whole of frontLine.
    bool next(InputPiece& piece) {
        const line_front::ShortLine taken = line_front::takeShortLine(in, frontMarks, kReadLimit, frontFields);
        if (taken.text != nullptr) [[likely]] {
            // As readSplitLine delivers it: a whole line split where it lies.
            fieldCount = taken.fieldCount;
            crCut = false;
            piece.endsLine = true;
            piece.stoppedAtLimit = false;
            piece.zeroByte = false;
            piece.text = std::string_view(taken.text, taken.length);
            return true;
        }
        if (!readSplitLineAnyway(in, frontMarks, line, kReadLimit, frontFields, frontLine)) return false;
        fieldCount = frontLine.fieldCount;
        crCut = frontLine.crCut;
        piece.endsLine = frontLine.endsLine;
        piece.stoppedAtLimit = frontLine.pieceLength == kReadLimit - 1;
        // A line split where it lies holds no zero byte; one read into the line buffer is shown up
        // to its first zero byte, where the split cut it.
        piece.zeroByte = !frontLine.inPlace && in.zeroInLine;
        piece.text = frontLine.inPlace ? std::string_view(frontLine.text, frontLine.length) : std::string_view(line);
        return true;
    }
    // The first piece's bytes, for the byte order mark.
    std::string_view firstBytes() const { return std::string_view(frontLine.text, frontLine.length); }
    // Checks the piece just read.
    LineResult check(InputRun&, InputPiece&, bool) { return checkSplitLine(frontFields, fieldCount); }
    // Under --duplicates, once a whole line is checked (and settled): its entry is recorded when it
    // passed, from its fields, the read buffer and its masks, whose lines ahead are hashed then.
    void recordEntry(const InputRun& run, LineResult& result) const {
        result.ok = splitLinePassesAsNewEntry(frontFields, fieldCount, in, frontMarks, run.lineNumber, result);
    }
    // Once the piece is checked: a quoted line's CR, cut by its split, is put back, so that the line
    // lies in the read buffer as it is written (frontLine then describes it).
    void settle() const {
        if (crCut) [[unlikely]]
            frontLine.text[frontLine.length] = '\r';
    }
};

// The pieces of a UTF-8 input: read with no character cut at the read limit, checked in their
// CP932 form. Whole lines that a stretch takes are converted many at a time and their CP932 form
// is found and split by the line front end; every other piece is read and converted on its own.
struct Utf8Pieces {
    static constexpr bool kUtf8 = true;
    InputStream& in;
    Utf8PieceState& state;
    char* line;  // kLineBuffer bytes
    std::size_t length = 0;
    bool inStretch = false;  // the piece just read is a line of a stretch

    bool next(InputPiece& piece) {
        if (utf8StretchesChosen && (utf8Stretch.next < utf8Stretch.lines ||
                                    startUtf8Stretch(in, state, kReadLimit, utf8Stretch))) [[likely]] {
            // The stretch's lines all end in a line feed within the limit and hold no zero byte.
            const line_front::ShortLine taken =
                line_front::takeShortLine(utf8Stretch.converted, frontMarks, kReadLimit, frontFields);
            if (taken.text != nullptr) [[likely]]
                frontLine.fieldCount = taken.fieldCount;  // the rest of frontLine is not read for it
            else
                readSplitLineAnyway(utf8Stretch.converted, frontMarks, line, kReadLimit, frontFields, frontLine);
            piece.text = takeUtf8StretchLine(in, utf8Stretch);
            piece.endsLine = true;
            piece.stoppedAtLimit = false;
            piece.zeroByte = false;
            inStretch = true;
            return true;
        }
        inStretch = false;
        const long n = readUtf8Piece(in, state, line, kReadLimit);
        if (n < 0) return false;
        length = static_cast<std::size_t>(n);
        piece.endsLine = length > 0 && line[length - 1] == '\n';
        // A piece may be up to three bytes shorter than the limit: a character cut there begins the next.
        piece.stoppedAtLimit = state.stoppedAtLimit;
        piece.zeroByte = in.zeroInLine;
        return true;
    }
    std::string_view firstBytes() const { return std::string_view(line, length); }
    LineResult check(InputRun& run, InputPiece& piece, bool whole) {
        if (!inStretch) return checkUtf8Piece(run, line, length, piece, whole);
        run.unconvertible = false;
        if (whole) [[unlikely]]
            prepareSplitLineEntry(frontFields, frontLine.fieldCount, utf8Stretch.converted, frontMarks);
        return checkSplitLine(frontFields, frontLine.fieldCount);
    }
    // Under --duplicates, once a whole piece is checked: its entry, made as it was prepared, is
    // recorded when it passed.
    static void recordEntry(const InputRun& run, LineResult& result) {
        if (result.ok) result.ok = passesAsNewEntry(run.lineNumber, result.kind, result.faults);
    }
    void settle() const {}
};

// Writes a checked piece to the report: a Shift-JIS line as it stands, a UTF-8 one (raw) as read.
inline void writeReportPiece(InputRun& run, const InputPiece& piece, bool raw, const LineResult& result) {
    if (!reportShowsLine(result.ok)) return;
    // A line that passes and lies in the read buffer as it is written: copied from there with its
    // neighbours.
    if (result.ok && liesWithCrLf(piece, raw)) {
        writeReportLineInPlace(*run.output, piece.text);
        return;
    }
    writeReportLine(piece.text, raw, result.ok, result.faults);
}

// Follows the lines of an input through a checked piece: notes whether the next piece continues
// a line longer than the read limit, and counts the line the piece ends. Returns whether the piece
// belongs to such a line.
inline bool followPiece(InputRun& run, const InputPiece& piece) {
    const bool endsLine = piece.endsLine;
    const bool inLongLine = run.insideLongLine || (!endsLine && piece.stoppedAtLimit);
    run.insideLongLine = inLongLine && !endsLine;
    if (endsLine) ++run.lineNumber;
    return inLongLine;
}

// Writes what a tool format makes of a checked piece of an input whose lines are followed, and
// counts the line it ends.
void writeFollowedPiece(InputRun& run, const InputPiece& piece, const LineResult& result) {
    const bool ok = result.ok;
    // The line a message names is the one the piece is part of, counted before the piece.
    const unsigned long long lineNumber = run.lineNumber;
    const bool inLongLine = followPiece(run, piece);

    switch (settingsInForce.format) {
    case OutputFormat::Report:
        writeReportPiece(run, piece, run.utf8Input, result);
        break;
    case OutputFormat::Gnu:
        if (!ok) {
            run.out.clear();
            appendGnuLines(toolName(), lineNumber, result.faults, optionFlag(FlagExplain) != 0, run.out);
            writeRawOutput(run.out.view());
        }
        break;
    case OutputFormat::Json:
        if (!ok || optionFlag(FlagWriteAll) != 0) {
            TextBuffer& text = run.text;
            text.clear();
            if (run.utf8Input)
                appendSanitisedUtf8(piece.text, text);
            else
                appendCp932AsUtf8(piece.text, text);
            run.out.clear();
            appendJsonLine(run.fileUtf8.view(), lineNumber, kindName(run, result), text.view(), result.faults, run.out);
            writeRawOutput(run.out.view());
        }
        break;
    case OutputFormat::Clean:
        // A line longer than the read limit is left out whole: no dictionary entry is that long. A
        // line cut at a zero byte is left out too: its tail was never checked.
        if (ok && !inLongLine && !piece.zeroByte) {
            if (run.utf8Input) {
                writeRawOutput(piece.text);
                writeRawOutput("\n");
            } else if (liesWithCrLf(piece, false)) {
                // As it lies in the read buffer: copied from there with its neighbours.
                putLineInPlace(*run.output, piece.text);
            } else {
                writeText(piece.text);
                writeText("\n");
            }
        }
        break;
    }
}

// Writes what the current format makes of a checked piece (raw: a UTF-8 piece).
// tracksLines is run.tracksLines, which stays as it is for the whole input.
// passesSilently tells that the format writes nothing of a piece that passes (gnu; json without
// -A), which then is only followed; it stays as it is for the whole input.
inline void writeInputPiece(InputRun& run, const InputPiece& piece, bool raw, const LineResult& result,
                            bool tracksLines, bool passesSilently) {
    // A line cut at a zero byte was not checked whole: under --exit-code its input is faulty.
    if (!result.ok || piece.zeroByte) [[unlikely]]
        run.faulty = true;
    if (!tracksLines) {
        writeReportPiece(run, piece, raw, result);
    } else if (passesSilently && result.ok) {
        followPiece(run, piece);
    } else if (settingsInForce.format == OutputFormat::Report) {
        // The report followed only for its line numbers (under --duplicates or for a UTF-8 input).
        followPiece(run, piece);
        writeReportPiece(run, piece, run.utf8Input, result);
    } else {
        writeFollowedPiece(run, piece, result);
    }
}

// The loop over an input's pieces, for every format and encoding: each piece read, checked (under
// --duplicates a line that came whole and passes also for an entry an earlier line gave), written
// and counted.
template <PieceProgress kProgress, class Pieces>
void checkPieces(InputRun& run, Pieces pieces) {
    const bool fromStdin = inputIsStdin();
    // Settings that stay as they are for the whole input.
    const bool duplicates = settingsInForce.duplicates;
    const bool tracksLines = run.tracksLines;
    const bool passesSilently = settingsInForce.format == OutputFormat::Gnu ||
                                (settingsInForce.format == OutputFormat::Json && optionFlag(FlagWriteAll) == 0);
    InputTally& tally = inputTally();
    long long lineNumber = 1;
    percentWatch = PercentWatch{};
    InputPiece piece;
    bool more = pieces.next(piece);
    if (more) warnByteOrderMark(pieces.firstBytes(), Pieces::kUtf8);
    for (; more; more = pieces.next(piece)) {
        if (piece.zeroByte) [[unlikely]]
            warnZeroByte();
        showPieceProgress<kProgress>(lineNumber, pieces.in);
        // Only a line that came in one piece and holds no zero byte has an entry.
        const bool whole =
            duplicates && !run.insideLongLine && (piece.endsLine || !piece.stoppedAtLimit) && !piece.zeroByte;
        LineResult result = pieces.check(run, piece, whole);
        pieces.settle();
        if (whole) [[unlikely]]
            pieces.recordEntry(run, result);
        writeInputPiece(run, piece, Pieces::kUtf8, result, tracksLines, passesSilently);
        tallyPiece(tally, result.ok, piece.endsLine);
        if (!result.ok) [[unlikely]]
            tallyFaultyBytes(tally, piece.text, run.unconvertible);
        if (!fromStdin) keyboardBreakPoll();
        checkInterrupt();
        ++lineNumber;
    }
}

// Runs the loop over the input's pieces made for the progress it writes (progress: any at all).
template <class Pieces>
void checkPiecesWith(InputRun& run, Pieces pieces, bool progress) {
    if (!progress)
        checkPieces<PieceProgress::None>(run, pieces);
    else if (optionFlag(FlagPercent) == 0)
        checkPieces<PieceProgress::Lines>(run, pieces);
    else if (percentSpansChosen)
        checkPieces<PieceProgress::Percent>(run, pieces);
    else
        checkPieces<PieceProgress::PercentEveryPiece>(run, pieces);
}

}  // namespace

void checkInputPieces(bool progress) {
    static char line[kLineBuffer];
    static InputRun run;
    beginInputRun(run);
    // The first piece of an input takes the front end's full step, which sets the whole line it
    // delivers.
    frontMarks.liveFill = LineMarks::kNoFill;
    if (run.utf8Input) {
        frontMarks.midLine = false;
        clearUtf8Stretch(utf8Stretch);
        checkPiecesWith(run, Utf8Pieces{currentInput(), run.utf8, line}, progress);
    } else {
        frontMarks.midLine = false;
        checkPiecesWith(run, ShiftJisPieces{currentInput(), line}, progress);
    }
    if (run.faulty && settingsInForce.exitCode) faultUnderExitCode = true;
}

void writeTimingLine(std::string_view elapsed) {
    // "; 検査時間 : %s\n"
    TextBuffer text;
    text.append("; \x8c\x9f\x8d\xb8\x8e\x9e\x8a\xd4 : ");
    text.append(elapsed);
    text.push('\n');
    // The report's timing line goes to standard output, which is in the input's mode (converted for
    // a UTF-8 input); the tool formats keep standard output for themselves and put it with the messages.
    if (settingsInForce.format != OutputFormat::Report) {
        writeMessage(text.view());
        return;
    }
    text.push('\0');
    writeStdout(text.block.get());
}

void noteInputNotSeenWhole() {
    if (settingsInForce.exitCode) faultUnderExitCode = true;
}

int normalExitCode() { return faultUnderExitCode ? 2 : 0; }

void appendLongOptionsHelp(TextBuffer& out) {
    out.append(
        "     [long options]\n"
        "          --help            : \x82\xb1\x82\xcc\x90\xe0\x96\xbe\x82\xf0\x95W\x8f\x80\x8fo\x97\xcd\x82\xc9\x95\x5c\x8e\xa6\x82\xb7\x82\xe9\n"
        "          --version         : \x94\xc5\x90\x94\x82\xf0\x95\x5c\x8e\xa6\x82\xb7\x82\xe9\n"
        "          --exit-code       : \x95s\x90\xb3\x82\xc8\x8ds\x82\xaa\x82\xa0\x82\xc1\x82\xbd\x8e\x9e\x81"
        "A\x8fI\x97\xb9\x83R\x81[\x83h\x82\xf0 2 \x82\xc6\x82\xb7\x82\xe9\n"
        "          --format=FORMAT   : \x8fo\x97\xcd\x82\xcc\x8c`\x8e\xae\n"
        "                              report  \x8c\x9f\x8d\xb8\x8c\x8b\x89\xca\x81i\x8a\xf9\x92\xe8\x81j\n"
        "                              gnu     1 \x82\xc2\x82\xcc\x8c\xeb\x82\xe8\x82\xf0 1 \x8ds\x81u\x83t\x83@\x83"
        "C\x83\x8b\x96\xbc:\x8ds\x94\xd4\x8d\x86: \x8c\xeb\x82\xe8\x81v\x82\xc5\n"
        "                              json    1 \x8ds 1 \x82\xc2\x82\xcc JSON\x81iJSON Lines\x81j\n"
        "                              clean   \x8c\xeb\x82\xe8\x82\xcc\x82\xc8\x82\xa2\x8ds\x82\xbe\x82\xaf\n"
        "          --encoding=ENC    : \x93\xfc\x97\xcd\x82\xcc\x95\xb6\x8e\x9a\x83R\x81[\x83h shift-jis\x81i\x8a\xf9\x92\xe8\x81"
        "Bsjis, cp932 \x82\xe0\x89\xc2\x81j\x82\xa9 utf-8\n"
        "          --config=FILE     : \x90\xdd\x92\xe8\x83t\x83@\x83"
        "C\x83\x8b\x82\xc6\x82\xb5\x82\xc4 FILE \x82\xf0\x93\xc7\x82\xde\n"
        "          --no-config       : \x90\xdd\x92\xe8\x83t\x83@\x83"
        "C\x83\x8b\x82\xf0\x93\xc7\x82\xdc\x82\xc8\x82\xa2\n"
        "          --duplicates      : \x91O\x82\xc9\x8fo\x82\xbd\x93o\x98^\x82\xc6\x93\xaf\x82\xb6\x8ds\x82\xf0\x8c\xeb\x82\xe8"
        "\x81i\x83R\x81[\x83h 10\x81j\x82\xc6\x82\xb7\x82\xe9\n"
        // "出力を FILE に書き、正常終了で置き換える"
        "          --output=FILE     : \x8fo\x97\xcd\x82\xf0 FILE \x82\xc9\x8f\x91\x82\xab\x81"
        "A\x90\xb3\x8f\xed\x8fI\x97\xb9\x82\xc5\x92u\x82\xab\x8a\xb7\x82\xa6\x82\xe9\n"
        "          \x92\xb7\x82\xa2\x83I\x83v\x83V\x83\x87\x83\x93\x82\xcd\x81"
        "A\x82\xbb\x82\xcc\x8c\xe3\x82\xeb\x82\xcc\x93\xfc\x97\xcd\x83t\x83@\x83"
        "C\x83\x8b\x82\xc9\x8c\xf8\x82\xad\x81"
        "B\n");
}

}  // namespace kanvet
