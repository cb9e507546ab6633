// The check run: start-up, the walk over the command line, checking one input, the report header,
// progress, timing, the interrupt and every way the program ends.
#include "driver/check_run.h"

#include <unistd.h>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "check/line_check.h"
#include "check/loader.h"
#include "driver/exit_path.h"
#include "driver/duplicates.h"
#include "driver/identity.h"
#include "driver/long_run.h"
#include "driver/options.h"
#include "match/substitution.h"
#include "report/errors.h"
#include "report/progress.h"
#include "support/clock.h"
#include "support/memory.h"
#include "support/process.h"
#include "support/streams.h"
#include "support/terminal.h"
#include "support/text_codec.h"
#include "text/lists.h"

namespace kanvet {

namespace {

char* theProgramPath = nullptr;
// The installation's configuration directory, or nullptr when the program has none.
const char* systemConfigurationDirectory = nullptr;

// Returns a new text: the program file's path (the target of /proc/self/exe, else argv[0]).
char* findProgramPath(const char* argv0) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = '\0';
        return dupString(buf);
    }
    return dupString(argv0 != nullptr ? argv0 : "kanvet");
}

// Returns a new text: the configuration file of the user's configuration directory,
// $XDG_CONFIG_HOME/kanvet/kanvet.cfg when it is absolute, else $HOME/.config/kanvet/kanvet.cfg; nullptr when
// neither variable is set to a text that is not empty (and absolute, for XDG_CONFIG_HOME).
char* userConfigurationPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules say.
    if (xdg != nullptr && xdg[0] == '/') return concatStrings(xdg, "/kanvet/kanvet.cfg");
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return concatStrings(home, "/.config/kanvet/kanvet.cfg");
    return nullptr;
}

// Writes the progress text for the line just read: the per-cent form when it changed, or the line count.
void showProgress(long long lineNumber) {
    if (optionFlag(FlagPercent) == 0)
        showLineProgress(lineNumber);
    else
        showInputPercent(percentRead());
}

}  // namespace

const char* programPath() { return theProgramPath != nullptr ? theProgramPath : "kanvet"; }

void resetProcessState() {
    connectExitPath();
    resetProcessGuards();
    resetStreamState();
    resetTerminalState();
    resetTextCodecState();
    resetOptionText();
    clearOptionFlags();
    setDefaultFlags();
    clearErrors();
    clearConfigurationLists();
    clearSubstitutions();
    resetLapTimer();
    resetLoaderState();
    resetProgress();
    resetLongSettings();
    resetDuplicates();
}

void writeReportHeader() {
    writeText(";\n");
    char line[256];
    std::snprintf(line, sizeof line, ";%s %s         %s\n", kTitle, kVersion, kNotice);
    writeText(line);
    // The clock texts are made in the order time, weekday, date.
    const char* time = timeText();
    const char* weekday = weekdayName();
    const char* date = dateText();
    // ;[ %s ] {%s}  %s（%s）%s — the input name and options text may be long, so they are written directly.
    writeText(";[ ");
    writeText(inputName());
    writeText(" ] {");
    writeText(optionText());
    writeText("}  ");
    writeText(date);
    writeText("\x81i");
    writeText(weekday != nullptr ? weekday : "");
    writeText("\x81j");
    writeText(time);
    writeText("\n");
    writeText(";\n");
}

void setSystemConfigurationDirectory(const char* directory) { systemConfigurationDirectory = directory; }

void loadProgramConfiguration(const char* path) {
    HeapPtr<char> stripped(stripExtension(path));
    HeapPtr<char> full(withExtension(stripped.get(), "cfg"));
    HeapPtr<char> shortName(baseName(full.get()));
    if (loadConfiguration(shortName.get()) || loadConfiguration(full.get())) return;
    HeapPtr<char> user(userConfigurationPath());
    if (user && loadConfiguration(user.get())) return;
    if (systemConfigurationDirectory != nullptr && *systemConfigurationDirectory != '\0') {
        HeapPtr<char> system(concatStrings(systemConfigurationDirectory, "/kanvet.cfg"));
        loadConfiguration(system.get());
    }
}

void checkFile() {
    refuseInputEqualToOutput();
    noteOutputUsed();
    if (optionFlag(FlagTiming) != 0) lapTimer();
    // The formats for tools show no banner and no progress (of lines or of the configuration)
    // unless standard error is a terminal: -Q stands in for that while this input is checked.
    bool silenced = optionFlag(FlagQuiet) == 0 && toolFormatSilencesProgress();
    if (silenced) setOptionFlag(FlagQuiet, 1);
    bool quiet = optionFlag(FlagQuiet) != 0;
    if (!quiet) {
        printStderr("\n%s %s           %s\n", kTitle, kVersion, kNotice);
        // "      入力 [ %s ] => 出力 [ %s ] \n"
        printStderr("      \x93\xfc\x97\xcd [ %s ] => \x8fo\x97\xcd [ %s ] \n", inputName(), outputName());
    }
    if (!inputIsStdin()) prepareTerminal();
    loadInputConfiguration();
    beginInputEncoding();
    if (longSettings().format == OutputFormat::Report) writeReportHeader();

    static char line[kLineBuffer];
    long long lineNumber = 1;
    if (longSettings().format == OutputFormat::Report && longSettings().encoding == InputEncoding::ShiftJis &&
        !longSettings().duplicates) {
        // The report of a Shift-JIS input: each line checked as it was read and copied as it stands.
        InputStream& in = currentInput();
        long length = readLineInto(in, line, kReadLimit);
        if (length >= 0) warnByteOrderMark(std::string_view(line, static_cast<std::size_t>(length)), false);
        bool faulty = false;
        for (; length >= 0; length = readLineInto(in, line, kReadLimit)) {
            if (!quiet) showProgress(lineNumber);
            bool ok = checkLine(line, static_cast<std::size_t>(length));
            faulty |= !ok;
            bool write = !ok || optionFlag(FlagWriteAll) != 0;
            if (write) writeText(line);
            writeAnnotations(!ok);
            if (write) writeText("\n");
            if (!inputIsStdin()) keyboardBreakPoll();
            checkInterrupt();
            ++lineNumber;
        }
        if (faulty) noteFaultyLines();
    } else {
        static InputRun run;
        beginInputRun(run);
        for (long length; (length = readInputPiece(run, line, kReadLimit)) >= 0;) {
            if (!quiet) showProgress(lineNumber);
            bool ok = checkInputPiece(run, line, length);
            writeInputPiece(run, line, length, ok);
            if (!inputIsStdin()) keyboardBreakPoll();
            checkInterrupt();
            ++lineNumber;
        }
    }
    if (!quiet) {
        endProgressLine();
    }
    if (optionFlag(FlagTiming) != 0) writeTimingLine(elapsedText(lapTimer()));
    setUtf8Report(false);
    if (silenced) setOptionFlag(FlagQuiet, 0);
}

int runKanvet(int argc, char** argv) {
    connectExitPath();
    // Before anything opens a file: a closed standard descriptor must not become one of its files.
    guardStandardDescriptors();
    std::setlocale(LC_CTYPE, "");
    freeIfSet(theProgramPath);
    theProgramPath = findProgramPath(argc > 0 ? argv[0] : nullptr);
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

    int count = argc;
    int cursor = 1;
    while (count > 0) {
        if (cursor >= argc) {
            if (inputIsStdin()) checkFile();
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
            checkFile();
        }
        ++cursor;
        --count;
    }
    closeStreams();
    exitProgram(normalExitCode());
}

}  // namespace kanvet
