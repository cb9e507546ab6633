// Conversions between Shift-JIS (CP932), UTF-8 and the locale's character set, as glibc's iconv converts,
// with the replacement character for every sequence that does not convert. CP932 and UTF-8 are
// converted by tables built into the program; only another locale's character set needs iconv.
#pragma once

#include <cstddef>
#include <string_view>

#include "support/text_buffer.h"

namespace kanvet {

// The character set that texts for people and tools are written in.
enum class LocaleCharset {
    Utf8,   // UTF-8, and the C/POSIX locale
    Cp932,  // a Shift-JIS or CP932 locale: Shift-JIS texts pass unchanged
    Other,  // any other character set, reached through iconv
};

// Returns the locale's character set (after setlocale(LC_CTYPE, "")); asked once, and again after
// resetTextCodecState.
LocaleCharset localeCharset();
// Returns the name of the locale's character set ("UTF-8" for the C/POSIX locale, "CP932" for a
// Shift-JIS one).
const char* localeCodeset();
// Returns false when the locale's character set needs iconv (LocaleCharset::Other) and iconv cannot
// convert between it and UTF-8 (no converter module, no descriptor left): no text can be written
// in it then. CP932 and UTF-8 need no converter.
bool localeConversionReady();
// Forgets the locale's character set and closes the converters to and from it, and lets the quick
// UTF-8 route choose its block width again, so a new run starts as a new process would.
void resetTextCodecState();

// Appends the UTF-8 form of CP932 bytes. A lead byte and its trail byte that do not decode become
// one U+FFFD; a lead byte without a trail byte after it becomes one U+FFFD and the next byte is
// decoded on its own; any other byte that does not decode becomes one U+FFFD.
void appendCp932AsUtf8(std::string_view sjis, TextBuffer& out);
// Appends UTF-8 bytes with every maximal invalid subpart replaced by one U+FFFD.
void appendSanitisedUtf8(std::string_view utf8, TextBuffer& out);
// Appends the CP932 form of UTF-8 bytes, exactly as glibc's iconv converts them (which drops the tag
// characters U+E0000-U+E007F); returns false when they hold a sequence that is not UTF-8 or a
// character that CP932 cannot write (out then holds the form up to that point).
bool appendUtf8AsCp932(std::string_view utf8, TextBuffer& out);
// Appends what appendUtf8AsCp932 appends and returns what it returns, for a text of many lines:
// the lines before the last kUtf8ReadPast bytes are read as appendPaddedUtf8AsCp932Quickly reads.
bool appendUtf8LinesAsCp932(std::string_view utf8, TextBuffer& out);
// The bytes after a text that appendPaddedUtf8AsCp932Quickly may read.
constexpr std::size_t kUtf8ReadPast = 80;
// Appends the CP932 form of UTF-8 bytes followed by kUtf8ReadPast readable bytes (of any value) and
// returns true when they are made of ASCII other than the zero byte and of characters of
// U+1000-U+FFFF that CP932 writes, which covers most of a Japanese text; returns false otherwise,
// with out unchanged, and appendUtf8AsCp932 decides about the text.
bool appendPaddedUtf8AsCp932Quickly(std::string_view utf8, TextBuffer& out);
// Makes appendPaddedUtf8AsCp932Quickly read 32 bytes at a time when wide is true and the processor
// can (as it does from the start), else sixteen; both give the same answers. Returns true when it
// reads 32.
bool chooseWideUtf8Blocks(bool wide);
// Returns the number of bytes at the end of text that begin a UTF-8 character without all of its
// continuation bytes (0 to 3): a lead C2-DF, E0-EF or F0-F4 followed by too few bytes 80-BF.
std::size_t incompleteUtf8Tail(std::string_view text);

// What stops the conversion of UTF-8 text to CP932 first, walking from its start.
struct Cp932Obstacle {
    enum Kind { None, InvalidByte, Unwritable } kind = None;
    unsigned value = 0;  // the first byte of a sequence that is not UTF-8, or the code point CP932 cannot write
};
// Returns the first sequence of utf8 that is not UTF-8 (a stray continuation byte, C0, C1, F5-FF, a
// missing or wrong continuation, an overlong form, a surrogate, above U+10FFFF, a sequence cut by the
// end) or the first character that CP932 cannot write, whichever comes first.
Cp932Obstacle findCp932Obstacle(std::string_view utf8);
// Returns true when text is valid UTF-8.
bool isValidUtf8(std::string_view text);
// Returns true when CP932 bytes decode without a sequence that CP932 rejects.
bool decodesAsCp932(std::string_view sjis);

// Appends CP932 text in the locale's character set (U+FFFD, or "?" where the locale has none).
void appendCp932ForLocale(std::string_view sjis, TextBuffer& out);
// Appends UTF-8 text in the locale's character set (U+FFFD, or "?", for what it cannot write).
void appendUtf8ForLocale(std::string_view utf8, TextBuffer& out);
// Appends text in the locale's character set as UTF-8 (U+FFFD for bytes that do not decode).
void appendLocaleAsUtf8(std::string_view text, TextBuffer& out);

}  // namespace kanvet
