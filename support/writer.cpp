// Buffered writers: LF as CR LF, Shift-JIS converted for terminals, failed writes reported once.
#include "support/writer.h"

#include <langinfo.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/clock.h"
#include "support/memory.h"
#include "support/process.h"
#include "support/sjis.h"
#include "support/text_codec.h"

namespace kanvet {

namespace {

// "ファイルに書き込めません！"
constexpr const char* kCannotWrite =
    "\x83t\x83@\x83"
    "C\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81I";

OutputStream stdoutStream;
OutputStream stderrStream;
bool initialised = false;
bool exiting = false;
const char* replacementText = "?";

// Progress texts on a terminal are shown at most about twenty times a second.
char pendingProgress[512];
bool progressPending = false;
long long lastProgressMs = -1000;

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

// Sets up the standard writers on first use.
void initialise() {
    if (initialised) return;
    initialised = true;
    setUpOutput(stdoutStream, 1, kStdoutName);
    setUpOutput(stderrStream, 2, "<stderr>");
    stderrStream.reportFailures = false;
#ifdef KANVET_FAULT_INJECTION
    if (const char* v = std::getenv("KANVET_FAIL_WRITE")) failWriteAt = std::strtoull(v, nullptr, 10);
#endif
}

// Handles a failed write of s: reports it once and ends the program with exit code 1.
//
// The message goes to standard error and ending the program flushes every writer, which may fail
// again: without a guard, failure -> message -> flush -> failure would go round for ever. Three
// things stop it: s is marked failed before anything else (a second failure of s returns here at
// once, and a failed writer takes no more bytes), standard error reports none of its own failures,
// and once the end has begun (exiting) a failure is reported but ends nothing more.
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
        bool lead = isLeadByte(b);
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
            bool lead = isLeadByte(b);
            std::size_t skip = lead && left >= 2 ? 2 : 1;
            src += skip;
            left -= skip;
            iconv(s.converter, nullptr, nullptr, nullptr, nullptr);
            if (!writeAll(s, replacementText, std::strlen(replacementText))) return false;
        }
    }
    return true;
}

// Appends Shift-JIS text to s as UTF-8, its LF left as LF: the report of a UTF-8 input.
void putSjisAsUtf8(OutputStream& s, const char* data, std::size_t n) {
    static TextBuffer text;  // kept between calls: the report writes many short texts
    text.clear();
    appendCp932AsUtf8(std::string_view(data, n), text);
    putRawBytes(s, text.view().data(), text.length);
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

}  // namespace

void setUpOutput(OutputStream& s, int fd, const char* name) {
    s.fd = fd;
    s.length = 0;
    s.name = name;
    s.failed = false;
    s.hasCarry = false;
    s.utf8Report = false;
    s.terminal = isatty(fd) == 1;
    if (s.converter != reinterpret_cast<iconv_t>(-1)) {
        iconv_close(s.converter);
        s.converter = reinterpret_cast<iconv_t>(-1);
    }
    if (s.terminal) s.converter = terminalConverter();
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
    if (s.utf8Report) {
        putSjisAsUtf8(s, data, n);
        return;
    }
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

void putRawBytes(OutputStream& s, const char* data, std::size_t n) {
    initialise();
    if (s.failed) return;
    if (s.terminal && s.converter != reinterpret_cast<iconv_t>(-1)) {
        // The bytes are for the terminal already: the Shift-JIS text before them goes out converted.
        flushStream(s);
        if (s.failed) return;
        if (!writeAll(s, data, n)) writeFailed(s);
        return;
    }
    while (n > 0) {
        std::size_t room = sizeof s.buffer - s.length;
        if (room == 0) {
            flushStream(s);
            if (s.failed) return;
            continue;
        }
        std::size_t k = n < room ? n : room;
        std::memcpy(s.buffer + s.length, data, k);
        s.length += k;
        data += k;
        n -= k;
    }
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

OutputStream& standardOutput() {
    initialise();
    return stdoutStream;
}

OutputStream& standardError() {
    initialise();
    return stderrStream;
}

void flushBeforeWaiting() {
    initialise();
    flushStream(stderrStream);
    if (stdoutStream.terminal) flushStream(stdoutStream);
}

void writeStdout(const char* text) {
    initialise();
    putBytes(stdoutStream, text, std::strlen(text));
}

void writeStderr(const char* text) {
    initialise();
    putBytes(stderrStream, text, std::strlen(text));
}

void writeRawStdout(std::string_view bytes) { putRawBytes(standardOutput(), bytes.data(), bytes.size()); }

void writeRawStderr(std::string_view bytes) { putRawBytes(standardError(), bytes.data(), bytes.size()); }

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
    long long now = coarseMonotonicMs();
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

void beginExit() { exiting = true; }

void resetWriterState() {
    flushStream(stdoutStream);
    flushStream(stderrStream);
    OutputStream* const writers[] = {&stdoutStream, &stderrStream};
    for (OutputStream* s : writers) {
        s->failed = false;
        s->length = 0;
        s->hasCarry = false;
        s->utf8Report = false;
    }
    exiting = false;
    initialised = false;
    progressPending = false;
    lastProgressMs = -1000;
}

#ifdef KANVET_FAULT_INJECTION
std::uint64_t writeCallCount() { return writeCalls; }
#endif

}  // namespace kanvet
