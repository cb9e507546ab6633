// The line reader: a buffered byte reader over a file descriptor with the text-mode rules applied
// (carriage returns dropped, a byte 0x1A ends the input for good), delivering one line at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kanvet {

// A buffered byte reader over a file descriptor.
struct InputStream {
    int fd = -1;
    unsigned char* buffer = nullptr;  // read-ahead block
    std::size_t capacity = 0;
    std::size_t begin = 0;       // next byte to deliver
    std::size_t end = 0;         // bytes held
    std::uint64_t consumed = 0;  // file bytes consumed by the reader (CR and 0x1A included)
    long long size = -1;         // the file's size when it was opened (-1: not told)
    std::uint64_t fill = 0;      // names the bytes held: a number no other read of any stream had
    bool ended = false;          // end of file, or 0x1A met
    bool endMark = false;        // the reading ended at a 0x1A
    bool afterMarkHeld = false;  // the read that met the 0x1A held bytes after it
    std::uint64_t heldBack = 0;  // bytes consumed that belong to the next piece (not counted as read)
    bool zeroInLine = false;     // the line last read holds a zero byte
    bool ownsBuffer = false;     // the buffer came from openReadStream
    const char* name = nullptr;  // for the read-error message (Shift-JIS text)
    const char* givenName = nullptr;  // the same name as given (nullptr: none), for messages for tools
};

// Opens a text stream for reading; returns false when it cannot be opened or is a directory, with errno
// telling why (EISDIR for a directory).
bool openReadStream(InputStream& in, const char* path, const char* name);
// Makes in a stream over the n bytes at bytes (which it does not own) that reads nothing more: its
// lines are taken as a file's would be, and it ends after them. Its fill is new.
void openMemoryStream(InputStream& in, unsigned char* bytes, std::size_t n);
// Closes a stream opened by openReadStream and releases its buffer.
void closeReadStream(InputStream& in);
// Reads the next line of in into buf (at most limit - 1 bytes, up to and including a line feed),
// terminated; returns the number of bytes stored, or -1 when the input was exhausted first.
// in.zeroInLine tells afterwards whether the bytes stored hold a zero byte.
// A read error ends the program with the read-error message.
long readLineInto(InputStream& in, char* buf, std::size_t limit);
// Returns true when the reading ended at a 0x1A that at least one byte follows in the input: the
// bytes the read that met it held, else one more byte read (a pipe waits for it or for its end; a
// terminal is never read further, nor is a read failure reported).
bool bytesFollowEndMark(InputStream& in);
// Refills in's buffer when everything it held was delivered; returns false when nothing is left
// to deliver (the end of the input, or 0x1A met). A read error ends the program as readLineInto does.
bool fillEmptyStream(InputStream& in);
// Returns the percentage of the stream's file consumed so far, against its size when it was opened
// (asked once, not at every line), or -1 when that size is 0 or was not told.
int streamPercent(const InputStream& in);
// The bytes of a stream that its percentage counts as read: those consumed, less those held back.
inline std::uint64_t bytesReadForPercent(const InputStream& in) { return in.consumed - in.heldBack; }
// The counts of bytes read [low, high) over which a stream's percentage stays percent. The empty
// span (as made) holds no count, so that the first count asks for the percentage.
struct PercentSpan {
    std::uint64_t low = 1;
    std::uint64_t high = 0;
    int percent = -1;
    // Returns true when count lies in the span.
    bool holds(std::uint64_t count) const { return count >= low && count < high; }
};
// Returns the span of the counts around the stream's present count (bytesReadForPercent) for which
// streamPercent gives what it gives now, so that a caller asks again only once the count leaves it.
PercentSpan streamPercentSpan(const InputStream& in);

}  // namespace kanvet
