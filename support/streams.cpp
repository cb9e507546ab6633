// The current input and output: standard input and output unless files are named, their names,
// opening and closing them, and the file-name helpers.
#include "support/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/memory.h"
#include "support/process.h"
#include "support/replaced_files.h"
#include "support/terminal_text.h"

namespace kanvet {

namespace {

// "<標準入力>"
constexpr const char* kStdinName = "<\x95W\x8f\x80\x93\xfc\x97\xcd>";
// "ファイルがオープン出来ません！ : ", "入力ファイルと出力ファイルが同じです！ : " before a file's name
constexpr const char* kCannotOpen =
    "\x83t\x83@\x83"
    "C\x83\x8b\x82\xaa\x83I\x81[\x83v\x83\x93\x8fo\x97\x88\x82\xdc\x82\xb9\x82\xf1\x81I : ";
constexpr const char* kSameFile =
    "\x93\xfc\x97\xcd\x83t\x83@\x83"
    "C\x83\x8b\x82\xc6\x8fo\x97\xcd\x83t\x83@\x83"
    "C\x83\x8b\x82\xaa\x93\xaf\x82\xb6"
    "\x82\xc5\x82\xb7\x81I : ";

// One writer object serves the named output files in turn: openOutput and openReplacedOutput both
// close the previous file before they set it up again. fileOutputOpen tells whether it is in use.
OutputStream fileStream;
OutputStream* currentOutputStream = nullptr;  // the standard output writer when nullptr
bool fileOutputOpen = false;
bool outputReplaces = false;     // the output file is a new file that replaces another at the end
char* outputFileName = nullptr;  // as written into Shift-JIS text

InputStream stdinStream;
InputStream fileInput;
bool fileInputOpen = false;
char* inputFileName = nullptr;   // as written into Shift-JIS text
char* inputGivenName = nullptr;  // as given on the command line
unsigned char stdinBuffer[1 << 16];
bool inputInitialised = false;

// Sets up the standard input reader on first use.
void initialiseInput() {
    if (inputInitialised) return;
    // Clearing this flag in resetStreamState makes the next use repeat the set-up, including the
    // test for a closed descriptor 0.
    inputInitialised = true;
    // A standard input closed at start-up cannot be read: every read fails as a read error.
    stdinStream.fd = standardDescriptorClosed(0) ? -1 : 0;
    stdinStream.buffer = stdinBuffer;
    stdinStream.capacity = sizeof stdinBuffer;
    // stdinBuffer is a static array, so the stream must not treat it as memory of its own.
    stdinStream.ownsBuffer = false;
    stdinStream.name = kStdinName;
}

}  // namespace

OutputStream& currentOutput() { return currentOutputStream != nullptr ? *currentOutputStream : standardOutput(); }

// Also frees the two names when no file is open, because a failed openInput leaves them set while
// fileInputOpen is still false.
void closeInput() {
    initialiseInput();
    if (fileInputOpen) {
        closeReadStream(fileInput);
        fileInputOpen = false;
    }
    freeIfSet(inputFileName);
    inputFileName = nullptr;
    freeIfSet(inputGivenName);
    inputGivenName = nullptr;
}

void closeOutput() {
    initialiseInput();
    if (fileOutputOpen) {
        // The flags and the pointer are cleared before the file is closed, so a closeOutput
        // reached from within closeFileStream would find no open file and would not close it a
        // second time.
        fileOutputOpen = false;
        outputReplaces = false;
        currentOutputStream = nullptr;
        closeFileStream(fileStream);
    }
    currentOutputStream = nullptr;
    freeIfSet(outputFileName);
    outputFileName = nullptr;
}

void closeStreams() {
    closeInput();
    closeOutput();
}

void exitCannotOpen(const char* shownName, const char* givenName) {
    writeNamedMessage(kCannotOpen, shownName, givenName, "\n");
    exitProgram(1);
}

// The name must not be a pointer got from inputName or inputNameAsGiven: closeInput frees those
// strings before name is read here. fileInputOpen is set last, so until the open has succeeded the
// current input remains standard input.
void openInput(const char* name) {
    closeInput();
    inputFileName = nameInShiftJis(name);
    inputGivenName = dupString(name);
    if (!openReadStream(fileInput, name, inputFileName)) exitCannotOpen(inputFileName, name);
    fileInputOpen = true;
}

void openOutput(const char* name) {
    closeOutput();
    outputFileName = nameInShiftJis(name);
    int fd;
    // Opening a named pipe waits for its reader: a signal meanwhile is acted on.
    while ((fd = ::open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666)) < 0 && errno == EINTR) checkInterrupt();
    if (fd < 0) exitCannotOpen(outputFileName, name);
    setUpOutput(fileStream, fd, outputFileName);
    fileStream.givenName = name;
    noteAppendedFile(fileStream, name);
    noteTerminalSharing(fileStream);
    fileOutputOpen = true;
    currentOutputStream = &fileStream;
}

void openReplacedOutput(const char* name) {
    closeOutput();
    outputFileName = nameInShiftJis(name);
    int fd = createReplacement(name, outputFileName, name);
    if (fd < 0) exitCannotOpen(outputFileName, name);
    setUpOutput(fileStream, fd, outputFileName);
    fileStream.givenName = name;
    fileStream.syncAtClose = true;
    fileOutputOpen = true;
    // With this flag set, refuseInputEqualToOutput returns early and noteOutputUsed passes its
    // note on; in append mode it stays false and noteOutputUsed does nothing.
    outputReplaces = true;
    currentOutputStream = &fileStream;
}

void noteOutputUsed() {
    if (outputReplaces) noteReplacementUsed();
}

bool inputIsStdin() { return !fileInputOpen; }
bool outputIsStdout() { return !fileOutputOpen; }
const char* inputName() { return fileInputOpen ? inputFileName : kStdinName; }
const char* inputNameAsGiven() { return fileInputOpen ? inputGivenName : kStdinName; }
const char* outputName() { return fileOutputOpen ? outputFileName : kStdoutName; }

InputStream& currentInput() {
    initialiseInput();
    return fileInputOpen ? fileInput : stdinStream;
}

// Compares device and inode numbers rather than names, so a link or another spelling of the path
// is still recognised as the same file. It needs both streams to be chosen already, since it looks
// at the current ones.
void refuseInputEqualToOutput() {
    initialiseInput();
    // A replaced output is a new file: an input that names the file it replaces is read as it was.
    if (outputReplaces) return;
    struct stat in, out;
    int inFd = currentInput().fd;
    int outFd = fileOutputOpen ? fileStream.fd : 1;
    // When either descriptor cannot be examined, nothing is refused and the run goes on.
    if (fstat(inFd, &in) != 0 || fstat(outFd, &out) != 0) return;
    // Terminals, pipes and devices may be both input and output, as when a user types at the
    // terminal that shows the report.
    if (!S_ISREG(in.st_mode) || !S_ISREG(out.st_mode)) return;
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        writeNamedMessage(kSameFile, inputName(), fileInputOpen ? inputGivenName : nullptr, "\n");
        exitProgram(1);
    }
}

void writeText(const char* text) { putBytes(currentOutput(), text); }

void writeText(std::string_view text) { putBytes(currentOutput(), text); }

void writeName(std::string_view name) { putName(currentOutput(), name); }

void writeTextLine(std::string_view text) { putLine(currentOutput(), text); }

void writeRawOutput(std::string_view bytes) { putRawBytes(currentOutput(), bytes); }

void setUtf8Report(bool on) {
    currentOutput().utf8Report = on;
    // When no output file is open, this is the same object as the line before; otherwise standard
    // output gets the mode along with the file.
    standardOutput().utf8Report = on;
}

void flushAllStreams() {
    if (fileOutputOpen) flushStream(fileStream);
    flushStream(standardOutput());
    flushStream(standardError());
}

// The order matters: files are closed first, then buffered text is flushed, and only then are the
// failure marks and counters cleared, so that a failure during the flush does not carry over into
// the next run.
void resetStreamState() {
    closeStreams();
    discardReplacements();
    flushAllStreams();
    fileStream.failed = false;
    fileStream.length = 0;
    fileStream.conversion.carrying = false;
    resetWriterState();
    // Equal positions make the buffer empty, so bytes read ahead in one run are not seen by the
    // next.
    stdinStream.begin = stdinStream.end = 0;
    stdinStream.consumed = 0;
    stdinStream.ended = false;
    stdinStream.endMark = false;
    stdinStream.afterMarkHeld = false;
    stdinStream.heldBack = 0;
    inputInitialised = false;
}

bool writeFailureSeen() { return standardOutput().failed || fileStream.failed; }

int percentRead() {
    if (inputIsStdin()) return 0;
    return streamPercent(fileInput);
}

PercentSpan percentSpanRead() {
    // The percentage for standard input is constantly 0, so the span covers the whole range of
    // counts.
    if (inputIsStdin()) return {0, UINT64_MAX, 0};
    return streamPercentSpan(fileInput);
}

// The caller owns the copy. "a/b.txt" gives "b.txt", a path without "/" is copied whole, and one
// that ends in "/" gives an empty text.
char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return dupString(slash != nullptr ? slash + 1 : path);
}

char* withExtension(const char* base, const char* extension) {
    std::size_t n = std::strlen(extension);
    if (n < 1 || n > 3) return dupString(base);
    std::size_t b = std::strlen(base);
    // Room for base, the dot, the extension and the terminator: "list" with "txt" takes 4 + 1 + 3
    // + 1 = 9 bytes. An extension already in base stays, so "a.c" becomes "a.c.txt".
    char* p = static_cast<char*>(checkedMalloc(b + 1 + n + 1));
    std::memcpy(p, base, b);
    p[b] = '.';
    std::memcpy(p + b + 1, extension, n + 1);
    return p;
}

}  // namespace kanvet
