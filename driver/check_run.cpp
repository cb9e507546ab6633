// The check run: start-up, the walk over the command line, checking one input (banner, report header,
// the loop over its pieces, timing) and the normal end; every module's reset.
#include "driver/check_run.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "check/loader.h"
#include "driver/config_search.h"
#include "driver/duplicates.h"
#include "driver/exit_path.h"
#include "driver/identity.h"
#include "driver/input_loop.h"
#include "driver/input_warnings.h"
#include "driver/options.h"
#include "match/failing_states.h"
#include "match/matcher.h"
#include "match/substitution.h"
#include "match/variant_bound.h"
#include "report/errors.h"
#include "report/progress.h"
#include "report/report_format.h"
#include "support/clock.h"
#include "support/process.h"
#include "support/streams.h"
#include "support/terminal.h"
#include "support/text_codec.h"
#include "support/writer.h"
#include "text/line_front.h"
#include "text/lists.h"

namespace kanvet {

void resetProcessState() {
    connectExitPath();
    resetProcessGuards();
    resetStreamState();
    resetTerminalState();
    resetTextCodecState();
    resetLineFrontState();
    resetOptionText();
    clearOptionFlags();
    setDefaultFlags();
    resetFaultRecording();
    clearConfigurationLists();
    clearSubstitutions();
    resetFailingStates();
    resetMatcherState();
    resetVariantBound();
    resetLapTimer();
    resetLoaderState();
    resetProgress();
    resetLongSettings();
    resetDuplicates();
    resetInputWarnings();
}

namespace {

// Writes the report's header for the current input.
void writeHeaderOfInput() {
    // The clock texts are made in the order time, weekday, date.
    const char* time = timeText();
    const char* weekday = weekdayName();
    const char* date = dateText();
    writeReportHeader({kTitle, kVersion, kNotice, inputName(), optionText(), date, weekday != nullptr ? weekday : "",
                       time});
}

}  // namespace

void checkCurrentInput() {
    refuseInputEqualToOutput();
    noteOutputUsed();
    // The progress texts of this input fit the terminal's width as it is now.
    measureProgressWidth();
    if (optionFlag(FlagTiming) != 0) lapTimer();
    // The formats for tools show no banner and no progress (of lines or of the configuration)
    // unless standard error is a terminal: -Q stands in for that while this input is checked.
    bool silenced = optionFlag(FlagQuiet) == 0 && toolFormatSilencesProgress();
    if (silenced) setOptionFlag(FlagQuiet, 1);
    bool quiet = optionFlag(FlagQuiet) != 0;
    if (!quiet) {
        printStderr("\n%s %s           %s\n", kTitle, kVersion, kNotice);
        // "      入力 [ %s ] => 出力 [ %s ] \n", the names written as names
        writeStderr("      \x93\xfc\x97\xcd [ ");
        putName(standardError(), inputName());
        writeStderr(" ] => \x8fo\x97\xcd [ ");
        putName(standardError(), outputName());
        writeStderr(" ] \n");
    }
    if (!inputIsStdin()) prepareTerminal();
    loadInputConfiguration();
    beginInputEncoding();
    if (longSettings().format == OutputFormat::Report) writeHeaderOfInput();
    checkInputPieces(!quiet);
    if (!quiet) {
        endProgressLine();
    }
    if (warnAtInputEnd(currentInput())) noteInputNotSeenWhole();
    if (optionFlag(FlagTiming) != 0) writeTimingLine(elapsedText(lapTimer()));
    setUtf8Report(false);
    if (silenced) setOptionFlag(FlagQuiet, 0);
}

void runKanvet(int argc, char** argv) {
    connectExitPath();
    // Before anything opens a file: a closed standard descriptor must not become one of its files.
    guardStandardDescriptors();
    std::setlocale(LC_CTYPE, "");
    findProgramPath(argc > 0 ? argv[0] : nullptr);
    if (!registerExitHandler()) std::exit(1);
    if (!installSignalHandlers()) std::exit(1);
    resetProcessState();
    // Texts for people are written in the locale's character set; where that needs a converter that
    // cannot be had, the run stops rather than write wrong text.
    if (!localeConversionReady()) {
        TextBuffer message;
        message.append("kanvet: cannot convert texts to the locale's character set ");
        message.append(std::string_view(localeCodeset()));
        message.append(": iconv has no converter for it\n");
        writeRawStderr(message.view());
        exitProgram(1);
    }
    // Options after the last input act on nothing: a normal end says so.
    noteTrailingArguments(argc, argv);

    int count = argc;
    int cursor = 1;
    while (count > 0) {
        if (cursor >= argc) {
            if (inputIsStdin()) checkCurrentInput();
            break;
        }
        const char* arg = argv[cursor];
        if (arg[0] == '-') {
            if (const OptionEntry* row = findOption(arg)) {
                applyOption(row, arg);
            } else if (std::strcmp(arg, "-?") == 0) {
                showHelp();
            } else if (std::strcmp(arg, "-o") == 0) {
                ++cursor;
                if (cursor >= argc) showUsage();
                openOutput(argv[cursor]);
                --count;
            } else if (!applyLongArgument(arg)) {
                showUsage();
            }
        } else {
            openInput(arg);
            checkCurrentInput();
        }
        ++cursor;
        --count;
    }
    closeStreams();
    exitProgram(normalExitCode());
}

}  // namespace kanvet
