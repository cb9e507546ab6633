// Buffered writers: LF as CR LF, Shift-JIS converted for terminals, failed writes reported once.
#include "support/writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/clock.h"
#include "support/memory.h"
#include "support/process.h"
#include "support/sjis.h"
#include "support/text_buffer.h"
#include "support/text_codec.h"

namespace kanvet {

namespace {

// "ファイルに書き込めません！ : " before the file's name
constexpr const char* kCannotWrite =
    "\x83t\x83@\x83"
    "C\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81I : ";

OutputStream stdoutStream;
OutputStream stderrStream;
bool initialised = false;
bool exiting = false;
// Messages are written in the locale's character set with LF ends (setToolMessages).
bool messagesForTools = false;

// Progress texts on a terminal are shown at most about twenty times a second.
long long lastProgressMs = -1000;
// The progress text last given for a terminal, and whether it is not on the screen (left out, or erased).
TextBuffer pendingProgress;
bool progressPending = false;
// A progress text stands on standard error's terminal: it was the last thing shown there.
bool progressStanding = false;
// Standard error's terminal cannot take cursor codes (TERM unset, empty or "dumb"): no progress is shown.
bool dumbTerminal = false;
// The columns a progress text may fill on standard error's terminal: its width less one.
std::size_t progressWidth = kUnknownTerminalWidth - 1;
// The progress text as the terminal is to show it, made when it is shown.
TextBuffer shownProgress;

// The batched routes are taken (setBatchedWrites); kept across resetWriterState.
bool batchedWrites = true;
// The stream that owes lines borrowed from an input's read buffer (at most one at a time).
OutputStream* borrowing = nullptr;

// The last text of writeCountedProgress on a file or pipe, and the texts after it that standard error
// owes as a count: each the one before with its number one more.
struct CountedProgress {
    bool active = false;           // that text was the last progress text: countProgress may follow it
    char text[96] = {};            // the last counted text put into the buffer
    std::size_t length = 0;
    std::size_t from = 0;          // its number's columns: text[from, to)
    std::size_t to = 0;
    std::uint64_t headroom = 0;    // texts left before the number would outgrow its columns, less room
};
CountedProgress counted;

#ifdef KANVET_FAULT_INJECTION
std::uint64_t writeCalls = 0;
std::uint64_t failWriteAt = 0;
#endif

// Sets up the standard writers on first use.
void initialise() {
    if (initialised) return;
    initialised = true;
    // A standard descriptor closed at start-up takes no bytes: every write to it fails.
    setUpOutput(stdoutStream, standardDescriptorClosed(1) ? -1 : 1, kStdoutName);
    setUpOutput(stderrStream, standardDescriptorClosed(2) ? -1 : 2, "<stderr>");
    stderrStream.reportFailures = false;
    noteTerminalSharing(stdoutStream);
    stderrStream.wholeLines = false;
    const char* term = std::getenv("TERM");
    dumbTerminal = stderrStream.terminal && (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0);
#ifdef KANVET_FAULT_INJECTION
    if (const char* v = std::getenv("KANVET_FAIL_WRITE")) failWriteAt = std::strtoull(v, nullptr, 10);
#endif
}

}  // namespace

CountedProgressRoom countedRoom;

namespace {

// Puts the counted progress texts that standard error owes into its buffer, where they fit.
void putCountedTexts(OutputStream& s) {
    char* const digits = counted.text + counted.from;
    const std::size_t width = counted.to - counted.from;
    const std::size_t n = counted.length;
    char* out = s.buffer + s.length;
    char& last = digits[width - 1];
    // A text of 16 to 32 bytes (the line count's is 28) is copied in two overlapping blocks of 16.
    const bool twoBlocks = n >= 16 && n <= 32;
    for (std::uint64_t k = countedRoom.owed; k > 0;) {
        if (last < '0' || last >= '9' || !twoBlocks) {
            countUpNumber(digits, width);
            if (twoBlocks) {
                std::memcpy(out, counted.text, 16);
                std::memcpy(out + n - 16, counted.text + n - 16, 16);
            } else {
                std::memcpy(out, counted.text, n);
            }
            out += n;
            --k;
            continue;
        }
        // The texts up to the one whose last digit is 9 differ from this one in that digit alone:
        // copied, then their digit set.
        const auto step = static_cast<std::uint64_t>('9' - last);
        const std::uint64_t texts = k < step ? k : step;
        char head[16], tail[16];
        std::memcpy(head, counted.text, 16);
        std::memcpy(tail, counted.text + n - 16, 16);
        const std::size_t at = counted.to - 1;
        char digit = last;
        for (std::uint64_t i = 0; i < texts; ++i) {
            std::memcpy(out, head, 16);
            std::memcpy(out + n - 16, tail, 16);
            out[at] = ++digit;
            out += n;
        }
        last = digit;
        k -= texts;
    }
    s.length = static_cast<std::size_t>(out - s.buffer);
    countedRoom.owed = 0;
    counted.headroom += countedRoom.room;
    countedRoom.room = 0;
}

// Puts the bytes s owes into its buffer (they fit the room it has): the lines it borrowed, and on
// standard error the counted progress texts.
void putOwedBytes(OutputStream& s) {
    s.owes = false;
    if (s.borrowed != nullptr) {
        const auto length = static_cast<std::size_t>(s.borrowedEnd - s.borrowed);
        std::memcpy(s.buffer + s.length, s.borrowed, length);
        s.length += length;
        s.borrowed = s.borrowedEnd = nullptr;
        s.borrowedRoomEnd = 0;
        borrowing = nullptr;
    }
    if (&s == &stderrStream && countedRoom.owed > 0) putCountedTexts(s);
}

// Before anything else reaches s: what s owes goes into its buffer first.
[[gnu::always_inline]] inline void settleOwed(OutputStream& s) {
    if (s.owes) [[unlikely]]
        putOwedBytes(s);
}

// Drops what s owes (its buffer is given up).
void dropOwed(OutputStream& s) {
    s.owes = false;
    s.borrowed = s.borrowedEnd = nullptr;
    s.borrowedRoomEnd = 0;
    if (borrowing == &s) borrowing = nullptr;
    if (&s == &stderrStream) {
        countedRoom.owed = 0;
        counted.headroom += countedRoom.room;
        countedRoom.room = 0;
    }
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
    s.longLine.clear();
    if (!s.reportFailures) return;
    writeNamedMessage(kCannotWrite, s.name, s.givenName, "\n");
    if (!exiting) exitProgram(1);
}

// Drops what s holds and everything written to it later: a recorded signal ended a write that the
// descriptor did not take (a stalled reader), and the program now ends as the signal asks. Standard
// error drops only what it held (progress texts): the message that the signal asks for still goes
// there.
void abandonAfterSignal(OutputStream& s) {
    s.length = 0;
    s.longLine.clear();
    s.conversion.carrying = false;
    if (&s == &stderrStream)
        s.interrupted = false;
    else
        s.failed = true;
    if (!exiting) checkInterrupt();
}

// The outcome of writing a block.
enum class BlockWrite { Written, Failed, Interrupted };

// Waits until the non-blocking descriptor fd can take more bytes; returns Written when it can,
// Interrupted when a recorded signal ended the wait, Failed when it cannot be waited for.
BlockWrite waitUntilWritable(int fd) {
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, -1) >= 0) return BlockWrite::Written;
        if (errno != EINTR) return BlockWrite::Failed;
        if (signalPending()) return BlockWrite::Interrupted;
    }
}

// Writes n bytes to s's descriptor, going on after a write cut short and waiting while a
// non-blocking descriptor is full; returns Interrupted when a recorded signal ended a write that
// blocked, so that a stalled reader cannot hold the program.
BlockWrite writeBlock(OutputStream& s, const char* data, std::size_t n);

// Closes the descriptor that reads an appended file's last byte, if it is open.
void closeTailReader(OutputStream& s) {
    if (s.tailReader < 0) return;
    ::close(s.tailReader);
    s.tailReader = -1;
}

// Before the first bytes an appended file receives: when it is not empty and its last byte is no
// line feed, writes the line end that data uses (CR LF, or LF when its first line ends in LF alone).
BlockWrite mendTornEnd(OutputStream& s, const char* data, std::size_t n) {
    // Another appender's write may be under way, its bytes partly in the file: a write of no bytes
    // waits for it (the kernel takes one write to a file at a time), and the last byte counts only
    // when the size is the same before and after it.
    bool torn = false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        struct stat before, after;
        char last = '\n';
        if (::write(s.fd, data, 0) != 0 || fstat(s.tailReader, &before) != 0) break;
        torn = before.st_size > 0 && pread(s.tailReader, &last, 1, before.st_size - 1) == 1 && last != '\n';
        if (!torn || (::write(s.fd, data, 0) == 0 && fstat(s.tailReader, &after) == 0 && after.st_size == before.st_size))
            break;
        torn = false;
    }
    closeTailReader(s);
    if (!torn) return BlockWrite::Written;
    const char* lf = static_cast<const char*>(std::memchr(data, '\n', n));
    const bool bare = lf != nullptr && (lf == data || lf[-1] != '\r');
    return bare ? writeBlock(s, "\n", 1) : writeBlock(s, "\r\n", 2);
}

// Takes back the written bytes of a write that the file-size limit cut short: the file is truncated
// to where that write began, so that it ends with the last whole line before it.
void takeBackCutWrite(OutputStream& s, std::size_t written) {
    if (written == 0 || s.sizeLimit == 0) return;
    off_t end = lseek(s.fd, 0, SEEK_CUR);
    if (end >= static_cast<off_t>(written)) {
        int saved = errno;
        while (ftruncate(s.fd, end - static_cast<off_t>(written)) != 0 && errno == EINTR) {
        }
        errno = saved;
    }
}

BlockWrite writeBlock(OutputStream& s, const char* data, std::size_t n) {
    if (s.tailReader >= 0 && n > 0) {
        if (BlockWrite mended = mendTornEnd(s, data, n); mended != BlockWrite::Written) return mended;
    }
    std::size_t written = 0;  // the bytes of this block the descriptor took
    while (n > 0) {
#ifdef KANVET_FAULT_INJECTION
        if (&s != &stderrStream && ++writeCalls == failWriteAt) {
            errno = ENOSPC;
            return BlockWrite::Failed;
        }
#endif
        ssize_t w = ::write(s.fd, data, n);
        if (w > 0) {
            data += w;
            n -= static_cast<std::size_t>(w);
            written += static_cast<std::size_t>(w);
            // Cut short with a signal recorded: the signal came while the write waited for room.
            if (n > 0 && signalPending()) return BlockWrite::Interrupted;
            continue;
        }
        if (w == 0) return BlockWrite::Failed;  // no progress: retrying would never end
        if (errno == EINTR) {
            if (signalPending()) return BlockWrite::Interrupted;
            continue;
        }
        if (errno == EFBIG) takeBackCutWrite(s, written);
        if (errno != EAGAIN && errno != EWOULDBLOCK) return BlockWrite::Failed;
        if (BlockWrite waited = waitUntilWritable(s.fd); waited != BlockWrite::Written) return waited;
    }
    return BlockWrite::Written;
}

// Writes n bytes to the stream's descriptor; returns false on a failure, or when a recorded signal
// ended the write (s.interrupted is then set).
bool writeAll(OutputStream& s, const char* data, std::size_t n) {
    BlockWrite outcome = writeBlock(s, data, n);
    if (outcome == BlockWrite::Interrupted) s.interrupted = true;
    return outcome == BlockWrite::Written;
}

// Returns how many bytes s may still write before its file reaches the file-size limit.
std::uint64_t roomBeforeLimit(const OutputStream& s) {
    if (s.sizeLimit == 0) return UINT64_MAX;
    long long at = -1;
    if (s.appending) {
        struct stat st;
        if (fstat(s.fd, &st) == 0) at = static_cast<long long>(st.st_size);
    } else {
        at = static_cast<long long>(lseek(s.fd, 0, SEEK_CUR));
    }
    if (at < 0) return UINT64_MAX;
    std::uint64_t position = static_cast<std::uint64_t>(at);
    return position < s.sizeLimit ? s.sizeLimit - position : 0;
}

// Writes out the first n buffered bytes of s and keeps the rest at the front of the buffer. When
// the file-size limit let fewer bytes than wanted be written, the write fails as it would with
// EFBIG, after the whole lines that fit.
void writePrefix(OutputStream& s, std::size_t n, std::size_t wanted) {
    bool ok = writeAll(s, s.buffer, n);
    if (!ok) {
        if (s.interrupted)
            abandonAfterSignal(s);
        else
            writeFailed(s);
        return;
    }
    std::memmove(s.buffer, s.buffer + n, s.length - n);
    s.length -= n;
    if (n < wanted) {
        errno = EFBIG;
        writeFailed(s);
    }
}

// Writes the long line that s holds with the first through bytes of its buffer, its end, in one write
// of its own (so that concurrent appenders cannot tear it), and keeps the rest of the buffer. A line
// that does not fit under the file-size limit is not written at all: the write fails as with EFBIG.
void writeLongLine(OutputStream& s, std::size_t through) {
    s.longLine.append(s.buffer, through);
    std::memmove(s.buffer, s.buffer + through, s.length - through);
    s.length -= through;
    const std::size_t n = s.longLine.length;
    const bool fits = n <= roomBeforeLimit(s);
    const bool ok = fits && writeAll(s, s.longLine.view().data(), n);
    s.longLine.clear();
    if (ok) return;
    if (s.interrupted) {
        abandonAfterSignal(s);
        return;
    }
    if (!fits) errno = EFBIG;
    writeFailed(s);
}

// Returns the bytes of s's buffer up to and including its first line feed, or 0 when it holds none.
std::size_t throughFirstLineEnd(const OutputStream& s) {
    const void* lf = std::memchr(s.buffer, '\n', s.length);
    return lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - s.buffer) + 1 : 0;
}

// Makes room in a full buffer: a file or pipe gets the whole lines it holds, a terminal everything. A
// buffer without a line end holds part of a line longer than the buffer: it is kept aside until the
// line's end comes.
void flushFullBuffer(OutputStream& s) {
    if (!s.wholeLines || s.terminal) {
        flushStream(s);
        return;
    }
    if (s.longLine.length > 0 || memrchr(s.buffer, '\n', s.length) == nullptr) {
        if (std::size_t through = throughFirstLineEnd(s); through > 0) {
            writeLongLine(s, through);
        } else {
            s.longLine.append(s.buffer, s.length);
            s.length = 0;
        }
        return;
    }
    std::size_t wanted = writableLength({s.buffer, s.length}, true, UINT64_MAX);
    writePrefix(s, writableLength({s.buffer, wanted}, false, roomBeforeLimit(s)), wanted);
}

// Appends n bytes to s as they are, making room in a full buffer by writing out its whole lines;
// returns false when s has failed.
[[gnu::always_inline]] inline bool appendBytes(OutputStream& s, const char* data, std::size_t n) {
    while (n > 0) {
        std::size_t room = sizeof s.buffer - s.length;
        if (room == 0) {
            flushFullBuffer(s);
            if (s.failed) return false;
            continue;
        }
        std::size_t k = n < room ? n : room;
        std::memcpy(s.buffer + s.length, data, k);
        s.length += k;
        data += k;
        n -= k;
    }
    return true;
}

// Writes converted bytes to the stream given as context; returns false on a failure.
bool writeToStream(void* context, const char* bytes, std::size_t n) {
    return writeAll(*static_cast<OutputStream*>(context), bytes, n);
}

// Writes the buffered Shift-JIS bytes as the terminal is to show them (converted, control bytes shown, each
// LF a line end); returns false on a failure. A lead byte at the end waits for its partner in the next
// flush, unless the program is ending.
bool writeShown(OutputStream& s) {
    return showOnTerminal(s.conversion, std::string_view(s.buffer, s.length), exiting, true, writeToStream, &s);
}

// Writes bytes that the program means as codes for the terminal (cursor moves, erasures) to the terminal
// s, after what s holds: they are never shown as text.
void putTerminalCodes(OutputStream& s, std::string_view codes) {
    flushStream(s);
    if (s.failed || writeAll(s, codes.data(), codes.size())) return;
    if (s.interrupted)
        abandonAfterSignal(s);
    else
        writeFailed(s);
}

// Appends bytes to the text the progress is shown as.
bool appendToShownProgress(void*, const char* bytes, std::size_t n) {
    shownProgress.append(bytes, n);
    return true;
}

// ---- One terminal for report and progress ----

// Returns true when the terminals open on descriptors a and b are one terminal.
bool sameTerminal(int a, int b) {
    struct stat sa, sb;
    if (fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev) return true;
    // /dev/tty names the controlling terminal under a device number of its own; only the controlling
    // terminal has a session.
    pid_t sessionA = tcgetsid(a);
    return sessionA != -1 && sessionA == tcgetsid(b);
}

// Keeps the progress text as the one to show.
void keepProgress(const char* text, std::size_t n) {
    pendingProgress.clear();
    pendingProgress.append(text, n);
    progressPending = true;
}

// Shows the kept progress text on standard error's terminal: its cursor return and erasure as codes, the
// text between them shown (never obeyed) and cut to the progress width, so that it never wraps and the
// cursor return always reaches its start.
void showKeptProgress(OutputStream& err) {
    progressPending = false;
    static constexpr std::string_view kHead = "\x1b[80D";
    static constexpr std::string_view kTail = "\x1b[0K";
    std::string_view text = pendingProgress.view();
    bool head = text.starts_with(kHead);
    if (head) text.remove_prefix(kHead.size());
    bool tail = text.ends_with(kTail);
    if (tail) text.remove_suffix(kTail.size());
    shownProgress.clear();
    if (head) shownProgress.append(kHead);
    TerminalConversion& c = err.conversion;
    bool carrying = c.carrying;
    c.carrying = false;
    showOnTerminal(c, firstColumns(text, progressWidth), true, false, appendToShownProgress, nullptr);
    c.carrying = carrying;
    if (tail) shownProgress.append(kTail);
    putTerminalCodes(err, shownProgress.view());
    progressStanding = true;
}

// Erases a progress text standing on standard error's terminal (the progress's own cursor return and
// erasure), so that the text written next starts on a line of its own; the progress is shown again
// with the next progress text.
void eraseStandingProgress(OutputStream& err) {
    if (!progressStanding) return;
    progressStanding = false;
    progressPending = pendingProgress.length > 0;
    putTerminalCodes(err, "\x1b[80D\x1b[0K");
}

// Before report or debug text reaches the terminal where the progress stands: what standard error holds
// goes first, and a standing progress text is erased.
void makeRoomBesideProgress() {
    eraseStandingProgress(stderrStream);
    flushStream(stderrStream);
}

// Appends Shift-JIS text to s as UTF-8, its LF left as LF: the report of a UTF-8 input.
void putSjisAsUtf8(OutputStream& s, const char* data, std::size_t n) {
    static TextBuffer text;  // kept between calls: the report writes many short texts
    text.clear();
    appendCp932AsUtf8(std::string_view(data, n), text);
    putRawBytes(s, text.view());
}

void vprintTo(OutputStream& s, const char* format, va_list args) {
    char small[1024];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return;
    if (static_cast<std::size_t>(n) < sizeof small) {
        putBytes(s, {small, static_cast<std::size_t>(n)});
        return;
    }
    char* big = static_cast<char*>(checkedMalloc(static_cast<std::size_t>(n) + 1));
    std::vsnprintf(big, static_cast<std::size_t>(n) + 1, format, args);
    putBytes(s, {big, static_cast<std::size_t>(n)});
    freeIfSet(big);
}

// Appends name to text with each line feed as "^J": the line ends a terminal is shown are the program's own.
void appendLineFeedsShown(std::string_view name, TextBuffer& text) {
    for (std::size_t lf = name.find('\n'); lf != std::string_view::npos; lf = name.find('\n')) {
        text.append(name.data(), lf);
        text.append("^J", 2);
        name.remove_prefix(lf + 1);
    }
    text.append(name);
}

// Writes a message for tools to the terminal of standard error, which shows Shift-JIS itself: the
// name, Shift-JIS text as well, is shown as names are (its line feeds as text).
void writeToolMessageInShiftJis(std::string_view head, std::string_view name, std::string_view tail) {
    TextBuffer text;
    appendCp932ForLocale(head, text);
    eraseStandingProgress(stderrStream);
    putRawBytes(stderrStream, text.view());
    putName(stderrStream, name);
    text.clear();
    appendCp932ForLocale(tail, text);
    putRawBytes(stderrStream, text.view());
}

}  // namespace

std::size_t writableLength(std::string_view text, bool lineEndsOnly, std::uint64_t room) {
    const char* data = text.data();
    const std::size_t n = text.size();
    std::size_t take = n;
    if (lineEndsOnly) {
        if (const void* lf = memrchr(data, '\n', n))
            take = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
    }
    if (take > room) {
        const void* lf = memrchr(data, '\n', static_cast<std::size_t>(room));
        take = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1 : 0;
    }
    return take;
}

void setUpOutput(OutputStream& s, int fd, const char* name) {
    dropOwed(s);
    s.fd = fd;
    s.length = 0;
    s.name = name;
    s.failed = false;
    s.interrupted = false;
    s.utf8Report = false;
    closeTailReader(s);
    s.longLine.clear();
    s.terminal = isatty(fd) == 1;
    // A regular file under a file-size limit: writes stop at the last whole line that fits.
    s.sizeLimit = 0;
    s.appending = false;
    struct stat st;
    rlimit limit{};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
        limit.rlim_cur != RLIM_INFINITY) {
        s.sizeLimit = static_cast<std::uint64_t>(limit.rlim_cur);
        int flags = fcntl(fd, F_GETFL);
        s.appending = flags >= 0 && (flags & O_APPEND) != 0;
    }
    closeTerminalConversion(s.conversion);
    if (s.terminal) openTerminalConversion(s.conversion);
    s.lineEnds = false;
    s.besideProgress = false;
}

void noteAppendedFile(OutputStream& s, const char* path) {
    closeTailReader(s);
    struct stat out, in;
    if (fstat(s.fd, &out) != 0 || !S_ISREG(out.st_mode)) return;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    if (fstat(fd, &in) != 0 || in.st_dev != out.st_dev || in.st_ino != out.st_ino) {
        ::close(fd);
        return;
    }
    s.tailReader = fd;
}

void noteTerminalSharing(OutputStream& s) {
    if (!s.terminal) return;
    s.lineEnds = true;
    s.besideProgress = stderrStream.terminal && sameTerminal(s.fd, stderrStream.fd);
}

void flushStream(OutputStream& s) {
    settleOwed(s);
    if (s.failed) {
        s.length = 0;
        return;
    }
    if (s.length == 0 && s.longLine.length == 0 && !(s.conversion.carrying && exiting)) return;
    if (s.besideProgress) makeRoomBesideProgress();
    if (!s.terminal) {
        if (s.longLine.length > 0) {
            std::size_t through = throughFirstLineEnd(s);
            writeLongLine(s, through > 0 ? through : s.length);
            if (s.failed || s.length == 0) return;
        }
        writePrefix(s, writableLength({s.buffer, s.length}, false, roomBeforeLimit(s)), s.length);
        return;
    }
    bool ok = writeShown(s);
    s.length = 0;
    if (!ok && s.interrupted)
        abandonAfterSignal(s);
    else if (!ok)
        writeFailed(s);
}

// Appends bytes to s, turning every LF into CR LF.
void putBytes(OutputStream& s, std::string_view text) {
    const char* data = text.data();
    std::size_t n = text.size();
    initialise();
    settleOwed(s);
    if (s.failed) return;
    if (s.utf8Report) {
        putSjisAsUtf8(s, data, n);
        return;
    }
    while (n > 0) {
        const char* lf = static_cast<const char*>(std::memchr(data, '\n', n));
        std::size_t plain = lf != nullptr ? static_cast<std::size_t>(lf - data) : n;
        if (!appendBytes(s, data, plain)) return;
        data += plain;
        n -= plain;
        if (lf != nullptr) {
            if (sizeof s.buffer - s.length < 2) {
                flushFullBuffer(s);
                if (s.failed) return;
            }
            s.buffer[s.length++] = '\r';
            s.buffer[s.length++] = '\n';
            ++data;
            --n;
            if (s.lineEnds) flushStream(s);
        }
    }
}

void putLine(OutputStream& s, std::string_view text) {
    const char* data = text.data();
    const std::size_t n = text.size();
    initialise();
    settleOwed(s);
    if (s.failed) return;
    if (s.utf8Report) {
        putSjisAsUtf8(s, data, n);
        if (!s.failed) putSjisAsUtf8(s, "\n", 1);
        return;
    }
    if (n + 2 <= sizeof s.buffer - s.length) {
        // The usual line: it and its CR LF fit what the buffer has left.
        std::memcpy(s.buffer + s.length, data, n);
        s.length += n;
    } else {
        if (!appendBytes(s, data, n)) return;
        if (sizeof s.buffer - s.length < 2) {
            flushFullBuffer(s);
            if (s.failed) return;
        }
    }
    s.buffer[s.length++] = '\r';
    s.buffer[s.length++] = '\n';
    if (s.lineEnds) flushStream(s);
}

void putName(OutputStream& s, std::string_view name) {
    initialise();
    settleOwed(s);
    if (s.failed) return;
    if (!s.terminal) {
        putBytes(s, name);
        return;
    }
    flushStream(s);
    if (s.failed) return;
    if (showOnTerminal(s.conversion, name, true, false, writeToStream, &s)) return;
    if (s.interrupted)
        abandonAfterSignal(s);
    else
        writeFailed(s);
}

void putRawBytes(OutputStream& s, std::string_view data) {
    initialise();
    settleOwed(s);
    if (s.failed) return;
    if (s.terminal && terminalConversionOpen(s.conversion)) {
        // The bytes are for the terminal already: the Shift-JIS text before them goes out converted,
        // and a progress text standing on the same terminal is erased first.
        if (&s == &stderrStream) eraseStandingProgress(stderrStream);
        flushStream(s);
        if (s.failed) return;
        if (s.besideProgress) makeRoomBesideProgress();
        if (showLocaleTextOnTerminal(s.conversion, data, writeToStream, &s)) return;
        if (s.interrupted)
            abandonAfterSignal(s);
        else
            writeFailed(s);
        return;
    }
    appendBytes(s, data.data(), data.size());
}

void startLineInPlace(OutputStream& s, std::string_view text) {
    initialise();
    settleOwed(s);
    // A plain file or pipe whose buffer takes the line without a write: the line is owed. Anything
    // else (a terminal, a UTF-8 report, a long line under way, a full buffer) takes putLine.
    if (batchedWrites && !s.failed && !s.terminal && !s.lineEnds && !s.utf8Report && s.longLine.length == 0 &&
        text.size() + 2 <= sizeof s.buffer - s.length) {
        if (borrowing != nullptr) putOwedBytes(*borrowing);
        s.borrowed = text.data();
        s.borrowedEnd = text.data() + text.size() + 2;
        // The buffer holds s.length bytes, which stay while the run is owed.
        s.borrowedRoomEnd = reinterpret_cast<std::uintptr_t>(text.data()) + (sizeof s.buffer - s.length);
        s.owes = true;
        borrowing = &s;
        return;
    }
    putLine(s, text);
}

void copyBorrowedLines() {
    if (borrowing != nullptr) putOwedBytes(*borrowing);
}

// Closes s's descriptor after writing out what it holds; a failed close counts as a failed write.
void closeFileStream(OutputStream& s) {
    flushStream(s);
    // A file that will replace another is on disk before it is renamed over it.
    if (s.syncAtClose && !s.failed && fsync(s.fd) != 0 && errno != EINVAL && errno != EROFS) writeFailed(s);
    s.syncAtClose = false;
    closeTailReader(s);
    if (::close(s.fd) != 0 && !s.failed) writeFailed(s);
    s.fd = -1;
    closeTerminalConversion(s.conversion);
    s.lineEnds = false;
    s.besideProgress = false;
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
    putBytes(stdoutStream, text);
}

void writeStderr(const char* text) {
    initialise();
    if (stderrStream.terminal) eraseStandingProgress(stderrStream);
    putBytes(stderrStream, text);
}

void writeRawStdout(std::string_view bytes) { putRawBytes(standardOutput(), bytes); }

void writeRawStderr(std::string_view bytes) { putRawBytes(standardError(), bytes); }

void setToolMessages(bool on) { messagesForTools = on; }

bool toolMessages() { return messagesForTools; }

void writeMessage(std::string_view sjis) {
    initialise();
    if (!messagesForTools) {
        if (stderrStream.terminal) eraseStandingProgress(stderrStream);
        putBytes(stderrStream, sjis);
        return;
    }
    TextBuffer text;
    appendCp932ForLocale(sjis, text);
    if (stderrStream.terminal) eraseStandingProgress(stderrStream);
    putRawBytes(stderrStream, text.view());
}

void writeNamedMessage(std::string_view head, const char* shownName, const char* givenName, std::string_view tail) {
    initialise();
    std::string_view shown = shownName != nullptr ? shownName : "";
    if (!messagesForTools) {
        if (stderrStream.terminal) eraseStandingProgress(stderrStream);
        putBytes(stderrStream, head);
        putName(stderrStream, shown);
        putBytes(stderrStream, tail);
        return;
    }
    if (stderrStream.terminal && !terminalConversionOpen(stderrStream.conversion)) {
        writeToolMessageInShiftJis(head, givenName != nullptr ? givenName : shown, tail);
        return;
    }
    TextBuffer text;
    appendCp932ForLocale(head, text);
    TextBuffer name;
    if (givenName != nullptr)
        name.append(givenName);
    else
        appendCp932ForLocale(shown, name);
    if (stderrStream.terminal)
        appendLineFeedsShown(name.view(), text);
    else
        text.append(name.view());
    appendCp932ForLocale(tail, text);
    if (stderrStream.terminal) eraseStandingProgress(stderrStream);
    putRawBytes(stderrStream, text.view());
}

void reportCannotWrite(const char* shownName, const char* givenName) {
    writeNamedMessage(kCannotWrite, shownName, givenName, "\n");
}

void printStderr(const char* format, ...) {
    initialise();
    if (stderrStream.terminal) eraseStandingProgress(stderrStream);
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

namespace {

// Appends a progress text to standard error on a file or pipe: no line feed to look for, copied as it is.
void appendProgress(OutputStream& s, const char* text, std::size_t n) {
    if (s.failed) return;
    if (n > sizeof s.buffer - s.length) flushStream(s);
    if (n <= sizeof s.buffer - s.length) {
        std::memcpy(s.buffer + s.length, text, n);
        s.length += n;
    } else {
        putBytes(s, {text, n});
    }
}

// Returns how many times the number right-aligned in blanks in the width bytes at digits can be
// counted up before it outgrows them (0 when they hold anything else).
std::uint64_t countsLeft(const char* digits, std::size_t width) {
    std::size_t i = 0;
    while (i < width && digits[i] == ' ') ++i;
    if (i == width || width > 18) return 0;
    std::uint64_t value = 0, limit = 0;
    for (std::size_t j = 0; j < width; ++j) limit = limit * 10 + 9;
    for (; i < width; ++i) {
        if (digits[i] < '0' || digits[i] > '9') return 0;
        value = value * 10 + static_cast<std::uint64_t>(digits[i] - '0');
    }
    return limit - value;
}

}  // namespace

bool countUpNumber(char* digits, std::size_t width) {
    for (std::size_t i = width; i-- > 0;) {
        char& d = digits[i];
        if (d == ' ') {
            d = '1';
            return true;
        }
        if (d < '0' || d > '9') return false;
        if (d != '9') {
            ++d;
            return true;
        }
        d = '0';
    }
    return false;
}

void writeCountedProgress(std::string_view progress, std::size_t from, std::size_t to) {
    const char* text = progress.data();
    const std::size_t n = progress.size();
    writeProgress(progress);
    if (stderrStream.terminal || !batchedWrites || n > sizeof counted.text || from > to || to > n) return;
    std::memcpy(counted.text, text, n);
    counted.length = n;
    counted.from = from;
    counted.to = to;
    counted.headroom = countsLeft(text + from, to - from);
    countedRoom.owed = 0;
    countedRoom.room = 0;
    counted.active = counted.headroom > 0;
}

// countProgress where no room is left for owing the text: a first text owed takes the room the buffer
// has left; past it, the texts owed go into the buffer and this one is put as writeProgress puts it,
// which writes the buffer out.
bool countProgressPastRoom() {
    if (!counted.active) return false;
    OutputStream& s = stderrStream;
    if (countedRoom.owed == 0 && !s.failed) {
        const std::uint64_t fits = (sizeof s.buffer - s.length) / counted.length;
        countedRoom.room = fits < counted.headroom ? fits : counted.headroom;
        counted.headroom -= countedRoom.room;
        if (countedRoom.room > 0) {
            --countedRoom.room;
            ++countedRoom.owed;
            // It owes them until it puts them into its buffer, which sets the room to 0.
            s.owes = true;
            return true;
        }
    }
    if (counted.headroom == 0 || s.failed) return false;
    settleOwed(s);
    --counted.headroom;
    countUpNumber(counted.text + counted.from, counted.to - counted.from);
    appendProgress(s, counted.text, counted.length);
    return true;
}

void setBatchedWrites(bool on) { batchedWrites = on; }

void writeProgress(std::string_view progress) {
    const char* text = progress.data();
    const std::size_t n = progress.size();
    initialise();
    settleOwed(stderrStream);
    counted.active = false;
    if (!stderrStream.terminal) {
        // Written once a line to files and pipes.
        appendProgress(stderrStream, text, n);
        return;
    }
    // Where cursor codes cannot work, no progress is shown at all.
    if (dumbTerminal) return;
    keepProgress(text, n);
    long long now = coarseMonotonicMs();
    if (now - lastProgressMs < 50) return;
    lastProgressMs = now;
    showKeptProgress(stderrStream);
}

void measureProgressWidth() {
    initialise();
    progressWidth = kUnknownTerminalWidth - 1;
    winsize size{};
    if (stderrStream.terminal && ioctl(stderrStream.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        progressWidth = static_cast<std::size_t>(size.ws_col) - 1;
    // The cursor return goes back 80 columns: no further on a wider terminal.
    if (progressWidth > kUnknownTerminalWidth) progressWidth = kUnknownTerminalWidth;
}

std::size_t progressColumns() {
    initialise();
    return stderrStream.terminal ? progressWidth : 0;
}

void finishProgress() {
    initialise();
    if (progressPending) showKeptProgress(stderrStream);
    if (stderrStream.terminal) flushStream(stderrStream);
}

void endProgressLine() {
    finishProgress();
    putBytes(stderrStream, "\n");
    progressStanding = false;
}

void beginExit() { exiting = true; }

void resetWriterState() {
    flushStream(stdoutStream);
    flushStream(stderrStream);
    OutputStream* const writers[] = {&stdoutStream, &stderrStream};
    for (OutputStream* s : writers) {
        dropOwed(*s);
        s->failed = false;
        s->interrupted = false;
        s->length = 0;
        s->conversion.carrying = false;
        s->utf8Report = false;
        s->longLine.clear();
    }
    exiting = false;
    messagesForTools = false;
    initialised = false;
    counted = CountedProgress{};
    countedRoom = CountedProgressRoom{};
    borrowing = nullptr;
    progressPending = false;
    progressStanding = false;
    pendingProgress.clear();
    dumbTerminal = false;
    progressWidth = kUnknownTerminalWidth - 1;
    lastProgressMs = -1000;
}

#ifdef KANVET_FAULT_INJECTION
std::uint64_t writeCallCount() { return writeCalls; }
#endif

}  // namespace kanvet
