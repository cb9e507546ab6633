// The line reader: lines found sixteen bytes at a time, with a byte-by-byte walk for stray CR and 0x1A.
#include "support/line_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/byte_scan.h"
#include "support/memory.h"
#include "support/process.h"
#include "support/writer.h"

namespace kanvet {

namespace {

// "ファイルが読み込めません！ : " before the file's name
constexpr const char* kCannotRead =
    "\x83t\x83@\x83"
    "C\x83\x8b\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81I : ";

// Waits until a non-blocking descriptor has bytes to read (a recorded signal is acted on meanwhile);
// returns false when it cannot be waited for.
bool waitForInput(int fd) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, -1) >= 0) return true;
        if (errno != EINTR) return false;
        checkInterrupt();
    }
}

// The reads that filled a buffer in this process, of every stream; it only grows (never reset),
// so that a stream's fill number names the bytes its buffer holds.
std::uint64_t fillsSoFar = 0;

// Refills in's buffer; returns false at the end of the input.
bool refill(InputStream& in) {
    // The bytes held are about to be replaced: lines an output borrowed from them are copied first.
    copyBorrowedLines();
    // About to wait for input: show what standard error (and a terminal) holds.
    if (in.fd == 0) flushBeforeWaiting();
    for (;;) {
        ssize_t r = ::read(in.fd, in.buffer, in.capacity);
        if (r > 0) {
            in.begin = 0;
            in.end = static_cast<std::size_t>(r);
            in.fill = ++fillsSoFar;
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
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitForInput(in.fd)) continue;
        writeNamedMessage(kCannotRead, in.name, in.givenName, "\n");
        exitProgram(1);
    }
}

// The slow route of readLineInto: copies the bytes held from in.begin into buf one at a time,
// dropping every CR, until a line feed (copied; lineEnded is set), the end of what is held, or buf
// holding limit - 1 bytes; a zero byte copied is noted in in.zeroInLine. Returns true when it met
// 0x1A, the end of the input for good: nothing behind it is ever read.
bool walkBytewise(InputStream& in, char* buf, std::size_t& stored, std::size_t limit, bool& lineEnded) {
    const unsigned char* p = in.buffer + in.begin;
    std::size_t avail = in.end - in.begin;
    std::size_t i = 0;
    while (i < avail && stored + 1 < limit) {
        unsigned char c = p[i++];
        if (c == '\r') continue;
        if (c == 0x1A) {
            in.ended = true;
            in.endMark = true;
            in.afterMarkHeld = i < avail;
            in.consumed += i;
            in.begin = in.end = 0;
            return true;
        }
        buf[stored++] = static_cast<char>(c);
        if (c == 0) in.zeroInLine = true;
        if (c == '\n') {
            lineEnded = true;
            break;
        }
    }
    in.begin += i;
    in.consumed += i;
    return false;
}

}  // namespace

bool openReadStream(InputStream& in, const char* path, const char* name) {
    int fd;
    // Opening a named pipe waits for its writer: a signal meanwhile is acted on.
    while ((fd = ::open(path, O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) checkInterrupt();
    if (fd < 0) return false;
    struct stat st;
    int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return false;
    }
    in.fd = fd;
    in.capacity = 1 << 16;
    in.buffer = static_cast<unsigned char*>(checkedMalloc(in.capacity));
    in.begin = in.end = 0;
    in.consumed = 0;
    in.size = static_cast<long long>(st.st_size);
    in.ended = false;
    in.endMark = false;
    in.afterMarkHeld = false;
    in.heldBack = 0;
    in.ownsBuffer = true;
    in.name = name;
    in.givenName = path;
    return true;
}

void openMemoryStream(InputStream& in, unsigned char* bytes, std::size_t n) {
    in = InputStream{};
    in.buffer = bytes;
    in.capacity = n;
    in.end = n;
    in.fill = ++fillsSoFar;
    in.ended = true;
}

void closeReadStream(InputStream& in) {
    copyBorrowedLines();
    if (in.fd >= 0 && in.fd != 0) ::close(in.fd);
    in.fd = -1;
    if (in.ownsBuffer) freeIfSet(in.buffer);
    in.ownsBuffer = false;
    in.buffer = nullptr;
    in.begin = in.end = 0;
    in.size = -1;
}

namespace {

// The bytes where the fast copy of a line stops: every byte up to 0x1A but TAB. That holds LF, CR,
// 0x1A and the zero byte, which need a look, and the other control bytes, which are rare enough in
// a dictionary to go the byte-wise way too; one range test and one comparison find them all, where
// testing the four bytes one by one takes twice the work on every block of every line.
struct LineStops {
    static constexpr bool test(unsigned char b) { return b <= 0x1A && b != '\t'; }
#if defined(__SSE2__)
    static __m128i lanes(__m128i v) {
        const __m128i upTo1A = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1A)), v);
        return _mm_xor_si128(upTo1A, _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    }
#endif
};

// Returns the first byte of LineStops in [text, end) (a LF, CR, 0x1A or zero byte among them), or
// end when there is none.
__attribute__((always_inline)) inline const char* findLineStop(const char* text, const char* end) {
    for (const char* block = text; block < end; block += byte_scan::kBlock) {
        unsigned mask = byte_scan::maskAt<LineStops>(text, block, end);
        if (mask != 0) return block + byte_scan::lowestBit(mask);
    }
    return end;
}

// Returns true when the stream holds bytes not yet taken, reading more when it holds none.
__attribute__((always_inline)) inline bool bytesAvailable(InputStream& in) {
    return in.begin != in.end || (!in.ended && refill(in));
}

}  // namespace

long readLineInto(InputStream& in, char* buf, std::size_t limit) {
    std::size_t stored = 0;
    in.zeroInLine = false;
    bool lineEnded = false;
    while (!lineEnded && stored + 1 < limit) {
        if (!bytesAvailable(in)) break;
        const unsigned char* p = in.buffer + in.begin;
        std::size_t avail = in.end - in.begin;
        std::size_t room = limit - 1 - stored;
        std::size_t span = avail < room ? avail : room;
        // Fast path: a stretch up to the line feed without CR or 0x1A is copied in one go; the
        // usual CR LF end drops its CR without a byte-wise walk.
        const char* text = reinterpret_cast<const char*>(p);
        const char* spanEnd = text + span;
        const char* hit = findLineStop(text, spanEnd);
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
        // A CR that does not end the line, 0x1A, a zero byte or another control byte lies ahead:
        // walk the bytes one at a time.
        if (walkBytewise(in, buf, stored, limit, lineEnded)) {
            buf[stored] = '\0';
            return stored == 0 ? -1 : static_cast<long>(stored);
        }
    }
    buf[stored] = '\0';
    return stored == 0 && !lineEnded ? -1 : static_cast<long>(stored);
}

bool bytesFollowEndMark(InputStream& in) {
    if (!in.endMark) return false;
    if (in.afterMarkHeld) return true;
    if (in.fd < 0 || isatty(in.fd) == 1) return false;
    if (in.fd == 0) flushBeforeWaiting();
    for (;;) {
        unsigned char c;
        ssize_t r = ::read(in.fd, &c, 1);
        if (r >= 0) return r == 1;
        if (errno == EINTR) {
            checkInterrupt();
            continue;
        }
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitForInput(in.fd)) continue;
        return false;
    }
}

bool fillEmptyStream(InputStream& in) {
    if (in.begin != in.end) return true;
    return !in.ended && refill(in);
}

int streamPercent(const InputStream& in) {
    const long long size = in.size;
    if (size <= 0) return -1;
    // Bytes held back for the next piece are not read yet, as far as the pieces tell.
    return static_cast<int>(static_cast<long long>(in.consumed - in.heldBack) * 100 / size);
}

PercentSpan streamPercentSpan(const InputStream& in) {
    const std::uint64_t count = bytesReadForPercent(in);
    const long long size = in.size;
    if (size <= 0) return {0, UINT64_MAX, -1};
    const auto whole = static_cast<std::uint64_t>(size);
    // Counts this large (and sizes that would overflow the bounds) get a span of their own count.
    constexpr std::uint64_t kLarge = std::uint64_t{1} << 55;
    if (count >= kLarge || whole >= kLarge) return {count, count + 1, streamPercent(in)};
    // The percentage p holds for the counts c with p * size <= c * 100 < (p + 1) * size.
    const std::uint64_t p = count * 100 / whole;
    const std::uint64_t low = (p * whole + 99) / 100;
    const std::uint64_t high = ((p + 1) * whole + 99) / 100;
    return {low, high, static_cast<int>(p)};
}

}  // namespace kanvet
