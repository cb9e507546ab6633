// Text-mode streams: buffered reading with CR dropped and 0x1A as the end, buffered writing with LF as CR LF,
// Shift-JIS converted for terminals, write failures caught, and the current input and output.
#include "support/streams.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/byte_scan.h"
#include "support/memory.h"
#include "support/process.h"

namespace kanvet {

// "<標準入力>", "<標準出力>"
static constexpr const char* kStdinName = "<\x95W\x8f\x80\x93\xfc\x97\xcd>";
static constexpr const char* kStdoutName = "<\x95W\x8f\x80\x8fo\x97\xcd>";
// "ファイルがオープン出来ません！", "ファイルに書き込めません！", "ファイルが読み込めません！",
// "入力ファイルと出力ファイルが同じです！"
static constexpr const char* kCannotOpen =
    "\x83t\x83@\x83"
    "C\x83\x8b\x82\xaa\x83I\x81[\x83v\x83\x93\x8fo\x97\x88\x82\xdc\x82\xb9\x82\xf1\x81I";
static constexpr const char* kCannotWrite =
    "\x83t\x83@\x83"
    "C\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81I";
static constexpr const char* kCannotRead =
    "\x83t\x83@\x83"
    "C\x83\x8b\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81I";
static constexpr const char* kSameFile =
    "\x93\xfc\x97\xcd\x83t\x83@\x83"
    "C\x83\x8b\x82\xc6\x8fo\x97\xcd\x83t\x83@\x83"
    "C\x83\x8b\x82\xaa\x93\xaf\x82\xb6"
    "\x82\xc5\x82\xb7\x81I";

struct OutputStream {
    int fd = -1;
    char buffer[1 << 16];
    std::size_t length = 0;
    bool terminal = false;  // the fd is a terminal: convert and flush often
    iconv_t converter = reinterpret_cast<iconv_t>(-1);
    const char* name = nullptr;  // for the write-failure message
    bool failed = false;         // a write failed; everything further is dropped
    bool reportFailures = true;  // standard error's own failures cannot be reported
    char carry = 0;              // a lead byte left over from the previous conversion
    bool hasCarry = false;
};

namespace {

OutputStream stdoutStream;
OutputStream stderrStream;
OutputStream fileStream;
OutputStream* currentOutputStream = &stdoutStream;
bool fileOutputOpen = false;
char* outputFileName = nullptr;

InputStream stdinStream;
InputStream fileInput;
bool fileInputOpen = false;
char* inputFileName = nullptr;
unsigned char stdinBuffer[1 << 16];

bool initialised = false;
bool exiting = false;
bool stdinTerminal = false;
const char* replacementText = "?";

#ifdef KANVET_FAULT_INJECTION
std::uint64_t writeCalls = 0;
std::uint64_t failWriteAt = 0;
#endif

// Returns the converter from CP932 to the terminal's character set, or -1 when none is needed.
iconv_t terminalConverter() {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || *codeset == '\0' || std::strcmp(codeset, "ANSI_X3.4-1968") == 0 ||
        strcasecmp(codeset, "ASCII") == 0 || strcasecmp(codeset, "US-ASCII") == 0)
        codeset = "UTF-8";
    if (strcasecmp(codeset, "SHIFT_JIS") == 0 || strcasecmp(codeset, "SJIS") == 0 ||
        strcasecmp(codeset, "CP932") == 0 || strcasecmp(codeset, "WINDOWS-31J") == 0 ||
        strcasecmp(codeset, "SHIFT-JIS") == 0)
        return reinterpret_cast<iconv_t>(-1);
    if (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0) replacementText = "\xEF\xBF\xBD";
    return iconv_open(codeset, "CP932");
}

void setUpOutput(OutputStream& s, int fd, const char* name) {
    s.fd = fd;
    s.length = 0;
    s.name = name;
    s.failed = false;
    s.hasCarry = false;
    s.terminal = isatty(fd) == 1;
    if (s.converter != reinterpret_cast<iconv_t>(-1)) {
        iconv_close(s.converter);
        s.converter = reinterpret_cast<iconv_t>(-1);
    }
    if (s.terminal) s.converter = terminalConverter();
}

void initialise() {
    if (initialised) return;
    initialised = true;
    setUpOutput(stdoutStream, 1, kStdoutName);
    setUpOutput(stderrStream, 2, "<stderr>");
    stderrStream.reportFailures = false;
    stdinStream.fd = 0;
    stdinStream.buffer = stdinBuffer;
    stdinStream.capacity = sizeof stdinBuffer;
    stdinStream.name = kStdinName;
    stdinTerminal = isatty(0) == 1;
#ifdef KANVET_FAULT_INJECTION
    if (const char* v = std::getenv("KANVET_FAIL_WRITE")) failWriteAt = std::strtoull(v, nullptr, 10);
#endif
}

void flushStream(OutputStream& s);

// Handles a failed write of s: reports it once and ends the program with exit code 1.
void writeFailed(OutputStream& s) {
    if (s.failed) return;
    s.failed = true;
    s.length = 0;
    if (!s.reportFailures) return;
    printStderr("%s : %s\n", kCannotWrite, s.name);
    if (!exiting) exitProgram(1);
}

// Writes n bytes to the stream's descriptor; returns false on a failure.
bool writeAll(OutputStream& s, const char* data, std::size_t n) {
    while (n > 0) {
#ifdef KANVET_FAULT_INJECTION
        if (&s != &stderrStream && ++writeCalls == failWriteAt) {
            errno = ENOSPC;
            return false;
        }
#endif
        ssize_t w = ::write(s.fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Converts the buffered Shift-JIS bytes for the terminal and writes them; returns false on a failure.
bool writeConverted(OutputStream& s) {
    char in[sizeof s.buffer + 1];
    std::size_t inLength = 0;
    if (s.hasCarry) {
        in[inLength++] = s.carry;
        s.hasCarry = false;
    }
    std::memcpy(in + inLength, s.buffer, s.length);
    inLength += s.length;
    // Keep a trailing lead byte for the next flush, since its partner may follow.
    std::size_t cut = 0;
    std::size_t i = 0;
    while (i < inLength) {
        unsigned char b = static_cast<unsigned char>(in[i]);
        bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (lead && i + 1 == inLength && !exiting) {
            s.carry = in[i];
            s.hasCarry = true;
            break;
        }
        i += lead ? 2 : 1;
        cut = i > inLength ? inLength : i;
    }
    char* src = in;
    std::size_t left = cut;
    char out[4096];
    while (left > 0) {
        char* dst = out;
        std::size_t room = sizeof out;
        std::size_t r = iconv(s.converter, &src, &left, &dst, &room);
        if (!writeAll(s, out, static_cast<std::size_t>(dst - out))) return false;
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A byte sequence with no character: show a replacement, never drop it silently.
            unsigned char b = static_cast<unsigned char>(*src);
            bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
            std::size_t skip = lead && left >= 2 ? 2 : 1;
            src += skip;
            left -= skip;
            iconv(s.converter, nullptr, nullptr, nullptr, nullptr);
            if (!writeAll(s, replacementText, std::strlen(replacementText))) return false;
        }
    }
    return true;
}

void flushStream(OutputStream& s) {
    if (s.failed) {
        s.length = 0;
        return;
    }
    if (s.length == 0 && !(s.hasCarry && exiting)) return;
    bool ok = s.terminal && s.converter != reinterpret_cast<iconv_t>(-1) ? writeConverted(s)
                                                                         : writeAll(s, s.buffer, s.length);
    s.length = 0;
    if (!ok) writeFailed(s);
}

// Appends bytes to s, turning every LF into CR LF.
void putBytes(OutputStream& s, const char* data, std::size_t n) {
    initialise();
    if (s.failed) return;
    while (n > 0) {
        const char* lf = static_cast<const char*>(std::memchr(data, '\n', n));
        std::size_t plain = lf != nullptr ? static_cast<std::size_t>(lf - data) : n;
        while (plain > 0) {
            std::size_t room = sizeof s.buffer - s.length;
            if (room == 0) {
                flushStream(s);
                if (s.failed) return;
                continue;
            }
            std::size_t k = plain < room ? plain : room;
            std::memcpy(s.buffer + s.length, data, k);
            s.length += k;
            data += k;
            n -= k;
            plain -= k;
        }
        if (lf != nullptr) {
            if (sizeof s.buffer - s.length < 2) {
                flushStream(s);
                if (s.failed) return;
            }
            s.buffer[s.length++] = '\r';
            s.buffer[s.length++] = '\n';
            ++data;
            --n;
        }
    }
}

void vprintTo(OutputStream& s, const char* format, va_list args) {
    char small[1024];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return;
    if (static_cast<std::size_t>(n) < sizeof small) {
        putBytes(s, small, static_cast<std::size_t>(n));
        return;
    }
    char* big = static_cast<char*>(checkedMalloc(static_cast<std::size_t>(n) + 1));
    std::vsnprintf(big, static_cast<std::size_t>(n) + 1, format, args);
    putBytes(s, big, static_cast<std::size_t>(n));
    freeIfSet(big);
}

// Closes s's descriptor after writing out what it holds; a failed close counts as a failed write.
void closeFileStream(OutputStream& s) {
    flushStream(s);
    if (::close(s.fd) != 0 && !s.failed) writeFailed(s);
    s.fd = -1;
    if (s.converter != reinterpret_cast<iconv_t>(-1)) {
        iconv_close(s.converter);
        s.converter = reinterpret_cast<iconv_t>(-1);
    }
}

// Returns the file's size, or -1 when it cannot be told.
long long fileSize(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

// Refills in's buffer; returns false at the end of the input.
bool refill(InputStream& in) {
    if (in.fd == 0) {
        // About to wait for input: show what standard error (and a terminal) holds.
        flushStream(stderrStream);
        if (stdoutStream.terminal) flushStream(stdoutStream);
    }
    for (;;) {
        ssize_t r = ::read(in.fd, in.buffer, in.capacity);
        if (r > 0) {
            in.begin = 0;
            in.end = static_cast<std::size_t>(r);
            return true;
        }
        if (r == 0) {
            in.ended = true;
            return false;
        }
        if (errno == EINTR) {
            checkInterrupt();
            continue;
        }
        printStderr("%s : %s\n", kCannotRead, in.name != nullptr ? in.name : "");
        exitProgram(1);
    }
}

// Progress texts on a terminal are shown at most about twenty times a second.
char pendingProgress[512];
bool progressPending = false;
long long lastProgressMs = -1000;

long long monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct termios savedTerminal;
volatile sig_atomic_t terminalPrepared = 0;
long long lastPollMs = -1000;

void restoreOnSignal(int sig) {
    if (terminalPrepared) tcsetattr(0, TCSANOW, &savedTerminal);
    terminalPrepared = 0;
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

// ---- Reading ----

bool openReadStream(InputStream& in, const char* path, const char* name) {
    initialise();
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    in.fd = fd;
    in.capacity = 1 << 16;
    in.buffer = static_cast<unsigned char*>(checkedMalloc(in.capacity));
    in.begin = in.end = 0;
    in.consumed = 0;
    in.ended = false;
    in.name = name;
    return true;
}

void closeReadStream(InputStream& in) {
    if (in.fd >= 0 && in.fd != 0) ::close(in.fd);
    in.fd = -1;
    if (in.buffer != stdinBuffer) freeIfSet(in.buffer);
    in.buffer = nullptr;
    in.begin = in.end = 0;
}

long readLineInto(InputStream& in, char* buf, std::size_t limit) {
    std::size_t stored = 0;
    bool lineEnded = false;
    while (!lineEnded && stored + 1 < limit) {
        if (in.begin == in.end) {
            if (in.ended || !refill(in)) break;
        }
        const unsigned char* p = in.buffer + in.begin;
        std::size_t avail = in.end - in.begin;
        std::size_t room = limit - 1 - stored;
        std::size_t span = avail < room ? avail : room;
        // Fast path: a stretch up to the line feed without CR or 0x1A is copied in one go; the
        // usual CR LF end drops its CR without a byte-wise walk.
        const char* text = reinterpret_cast<const char*>(p);
        const char* spanEnd = text + span;
        const char* hit = spanEnd;
        for (const char* block = text; block < spanEnd; block += byte_scan::kBlock) {
            unsigned mask = byte_scan::maskAt<byte_scan::AnyOf<'\n', '\r', 0x1A>>(text, block, spanEnd);
            if (mask != 0) {
                hit = block + byte_scan::lowestBit(mask);
                break;
            }
        }
        std::size_t body = static_cast<std::size_t>(hit - text);
        std::size_t take = body;  // bytes consumed
        bool lf = false;          // the line feed was found
        if (hit < spanEnd && *hit == '\n') {
            take = body + 1;
            lf = true;
        } else if (hit + 1 < spanEnd && *hit == '\r' && hit[1] == '\n') {
            take = body + 2;
            lf = true;
        }
        if (hit == spanEnd || lf) {
            std::memcpy(buf + stored, p, body);
            stored += body;
            if (lf) buf[stored++] = '\n';
            in.begin += take;
            in.consumed += take;
            lineEnded = lf;
            continue;
        }
        std::size_t i = 0;
        while (i < avail && stored + 1 < limit) {
            unsigned char c = p[i++];
            if (c == '\r') continue;
            if (c == 0x1A) {
                // The end-of-file mark: nothing behind it is ever read.
                in.ended = true;
                in.consumed += i;
                in.begin = in.end = 0;
                buf[stored] = '\0';
                return stored == 0 ? -1 : static_cast<long>(stored);
            }
            buf[stored++] = static_cast<char>(c);
            if (c == '\n') {
                lineEnded = true;
                break;
            }
        }
        in.begin += i;
        in.consumed += i;
    }
    buf[stored] = '\0';
    return stored == 0 && !lineEnded ? -1 : static_cast<long>(stored);
}

int streamPercent(const InputStream& in) {
    long long size = fileSize(in.fd);
    if (size <= 0) return -1;
    return static_cast<int>(static_cast<long long>(in.consumed) * 100 / size);
}

// ---- The current streams ----

void closeInput() {
    initialise();
    if (fileInputOpen) {
        closeReadStream(fileInput);
        fileInputOpen = false;
    }
    freeIfSet(inputFileName);
    inputFileName = nullptr;
}

void closeOutput() {
    initialise();
    if (fileOutputOpen) {
        fileOutputOpen = false;
        currentOutputStream = &stdoutStream;
        closeFileStream(fileStream);
    }
    currentOutputStream = &stdoutStream;
    freeIfSet(outputFileName);
    outputFileName = nullptr;
}

void closeStreams() {
    closeInput();
    closeOutput();
}

void openInput(const char* name) {
    closeInput();
    inputFileName = dupString(name);
    if (!openReadStream(fileInput, name, inputFileName)) {
        printStderr("%s : %s\n", kCannotOpen, inputFileName);
        exitProgram(1);
    }
    fileInputOpen = true;
}

void openOutput(const char* name) {
    closeOutput();
    outputFileName = dupString(name);
    int fd = ::open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        printStderr("%s : %s\n", kCannotOpen, outputFileName);
        exitProgram(1);
    }
    setUpOutput(fileStream, fd, outputFileName);
    fileOutputOpen = true;
    currentOutputStream = &fileStream;
}

bool inputIsStdin() { return !fileInputOpen; }
bool outputIsStdout() { return !fileOutputOpen; }
const char* inputName() { return fileInputOpen ? inputFileName : kStdinName; }
const char* outputName() { return fileOutputOpen ? outputFileName : kStdoutName; }

InputStream& currentInput() {
    initialise();
    return fileInputOpen ? fileInput : stdinStream;
}

void refuseInputEqualToOutput() {
    initialise();
    struct stat in, out;
    int inFd = currentInput().fd;
    int outFd = fileOutputOpen ? fileStream.fd : 1;
    if (fstat(inFd, &in) != 0 || fstat(outFd, &out) != 0) return;
    if (!S_ISREG(in.st_mode) || !S_ISREG(out.st_mode)) return;
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        printStderr("%s : %s\n", kSameFile, inputName());
        exitProgram(1);
    }
}

// ---- Writing ----

void writeText(const char* text) {
    initialise();
    putBytes(*currentOutputStream, text, std::strlen(text));
}

void writeStdout(const char* text) {
    initialise();
    putBytes(stdoutStream, text, std::strlen(text));
}

void writeStderr(const char* text) {
    initialise();
    putBytes(stderrStream, text, std::strlen(text));
}

void printStderr(const char* format, ...) {
    initialise();
    va_list args;
    va_start(args, format);
    vprintTo(stderrStream, format, args);
    va_end(args);
}

void printStdout(const char* format, ...) {
    initialise();
    va_list args;
    va_start(args, format);
    vprintTo(stdoutStream, format, args);
    va_end(args);
}

void writeProgress(const char* text) { writeProgress(text, std::strlen(text)); }

void writeProgress(const char* text, std::size_t n) {
    initialise();
    if (!stderrStream.terminal) {
        // Written once a line to files and pipes: no line feed to look for, copied as it is.
        OutputStream& s = stderrStream;
        if (s.failed) return;
        if (n > sizeof s.buffer - s.length) flushStream(s);
        if (n <= sizeof s.buffer - s.length) {
            std::memcpy(s.buffer + s.length, text, n);
            s.length += n;
        } else {
            putBytes(s, text, n);
        }
        return;
    }
    long long now = monotonicMs();
    if (now - lastProgressMs < 50) {
        if (n >= sizeof pendingProgress) n = sizeof pendingProgress - 1;
        std::memcpy(pendingProgress, text, n);
        pendingProgress[n] = '\0';
        progressPending = true;
        return;
    }
    lastProgressMs = now;
    progressPending = false;
    putBytes(stderrStream, text, n);
    flushStream(stderrStream);
}

void finishProgress() {
    initialise();
    if (progressPending) {
        progressPending = false;
        putBytes(stderrStream, pendingProgress, std::strlen(pendingProgress));
    }
    if (stderrStream.terminal) flushStream(stderrStream);
}

void flushAllStreams() {
    initialise();
    if (fileOutputOpen) flushStream(fileStream);
    flushStream(stdoutStream);
    flushStream(stderrStream);
}

void beginExit() { exiting = true; }

void resetStreamState() {
    closeStreams();
    flushAllStreams();
    OutputStream* const outputs[] = {&stdoutStream, &stderrStream, &fileStream};
    for (OutputStream* s : outputs) {
        s->failed = false;
        s->length = 0;
        s->hasCarry = false;
    }
    stdinStream.begin = stdinStream.end = 0;
    stdinStream.consumed = 0;
    stdinStream.ended = false;
    exiting = false;
    initialised = false;
    progressPending = false;
    lastProgressMs = -1000;
    lastPollMs = -1000;
}

bool writeFailureSeen() { return stdoutStream.failed || fileStream.failed; }

#ifdef KANVET_FAULT_INJECTION
std::uint64_t writeCallCount() { return writeCalls; }
#endif

int percentRead() {
    if (inputIsStdin()) return 0;
    return streamPercent(fileInput);
}

// ---- Keyboard ----

void keyboardBreakPoll() {
    initialise();
    if (!stdinTerminal || inputIsStdin()) return;
    long long now = monotonicMs();
    if (now - lastPollMs < 10) return;
    lastPollMs = now;
    for (;;) {
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) return;
        char keys[64];
        ssize_t r = ::read(0, keys, sizeof keys);
        if (r <= 0) return;
        if (std::memchr(keys, 3, static_cast<std::size_t>(r)) != nullptr) {
            onInterrupt(SIGINT);
            checkInterrupt();
        }
    }
}

void prepareTerminal() {
    initialise();
    if (!stdinTerminal || terminalPrepared) return;
    if (tcgetattr(0, &savedTerminal) != 0) return;
    struct termios raw = savedTerminal;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    struct sigaction sa {};
    sa.sa_handler = restoreOnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGQUIT, &sa, nullptr);
    if (tcsetattr(0, TCSANOW, &raw) == 0) terminalPrepared = 1;
}

void restoreTerminal() {
    if (terminalPrepared) {
        tcsetattr(0, TCSANOW, &savedTerminal);
        terminalPrepared = 0;
    }
}

// ---- File names ----

char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return dupString(slash != nullptr ? slash + 1 : path);
}

char* withExtension(const char* base, const char* extension) {
    std::size_t n = std::strlen(extension);
    if (n < 1 || n > 3) return dupString(base);
    std::size_t b = std::strlen(base);
    char* p = static_cast<char*>(checkedMalloc(b + 1 + n + 1));
    std::memcpy(p, base, b);
    p[b] = '.';
    std::memcpy(p + b + 1, extension, n + 1);
    return p;
}

}  // namespace kanvet
