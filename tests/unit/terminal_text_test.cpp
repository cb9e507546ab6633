// Shift-JIS text converted for a UTF-8 terminal byte for byte, and file names turned into Shift-JIS.
#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>
#include <string_view>

#include "../support/random_bytes.h"
#include "../support/sjis_literal.h"
#include "support/memory.h"
#include "support/terminal_text.h"

namespace kanvet {
namespace {

// Sets LC_CTYPE for one test and puts the previous one back afterwards.
class Locale {
  public:
    // setlocale with a null name only asks for the current setting. The answer is copied before
    // the body runs, because a later setlocale call may overwrite the string it points to.
    explicit Locale(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
        // setlocale returns null for a locale the system doesn't have and then leaves the old one
        // in force, so a test that depends on the new one must look at ok().
        ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~Locale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
    bool ok() const { return ok_; }

  private:
    std::string saved_;
    bool ok_ = false;
};

// Appends the converted bytes to a std::string.
bool appendTo(void* context, const char* bytes, std::size_t n) {
    // The context must be the address of a std::string, as each caller here passes &out. Appending
    // by length keeps zero bytes in the output.
    static_cast<std::string*>(context)->append(bytes, n);
    return true;
}

// A conversion for the terminal of a UTF-8 locale, closed at the end of the test.
struct Utf8Terminal {
    // Declared first so that the locale is already set when the constructor body opens the
    // conversion. The destructor body closes the conversion before the members go, so the old
    // locale comes back last.
    Locale locale{"C.UTF-8"};
    TerminalConversion conversion;
    Utf8Terminal() { EXPECT_TRUE(openTerminalConversion(conversion)); }
    ~Utf8Terminal() { closeTerminalConversion(conversion); }
    // Returns the text of the pieces converted one after another, the last one ending the text.
    std::string convert(std::initializer_list<std::string_view> pieces) {
        std::string out;
        // Counts down to mark the last piece: with three pieces the flag is false, false, true.
        // Every non-empty list therefore ends its text, and the same conversion can take a new
        // text afterwards.
        std::size_t left = pieces.size();
        for (std::string_view piece : pieces)
            EXPECT_TRUE(convertForTerminal(conversion, piece, --left == 0, appendTo, &out));
        return out;
    }
};

const std::string kBad = "\xef\xbf\xbd";  // U+FFFD

TEST(TerminalText, EveryByteIsShownAndNoneSwallowed) {
    Utf8Terminal terminal;
    // A pair is formed from the left: in 93 81 60 the lead byte 93 takes 81 and leaves 60 as a
    // backquote, although 81 60 alone would be a character. When the second byte can't be a trail
    // byte, only the lead byte becomes U+FFFD and the second is read afresh, so 93 FD gives two of
    // them. Some literals are split in two because a hex escape would otherwise swallow a
    // following letter such as A.
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"ASCII", "ab:c", "ab:c"},
        {"a valid pair", "\x8a\xbf\x8e\x9a", "\xe6\xbc\xa2\xe5\xad\x97"},      // 漢字
        {"a lead byte that is a trail byte too", "\x81\x60", "\xef\xbd\x9e"},  // ～
        {"half-width kana", "\xb1", "\xef\xbd\xb1"},                           // ｱ
        {"a lead byte then TAB", "ab\x93\tcd:x", "ab" + kBad + "\tcd:x"},
        {"a lead byte then a full stop", "\x93.txt", kBad + ".txt"},
        {"a lead byte then 0x7F",
         "\x81\x7f"
         "A",
         kBad + "\x7f"
                "A"},
        {"a lead byte then a lead byte: the two pair", "\x93\x81\x60",
         "\xe5\x88\x80"
         "`"},  // 刀`
        {"a lead byte then 0xFD", "\x93\xfd", kBad + kBad},
        {"a lead byte then an escape sequence", "\x93\x1b[0K", kBad + "\x1b[0K"},
        {"a lead byte at the end of the text", "end\x93", "end" + kBad},
        {"an unassigned pair is one character",
         "\x85\x40"
         "a",
         kBad + "a"},
        {"an unassigned pair that starts with 0xEB", "\xeb\x40", kBad},
        {"single bytes without a character", "\x80\xa0\xfd\xfe\xff", kBad + kBad + kBad + kBad + kBad},
        {"escape sequences pass", "\x1b[80D   \x8c\x9f\x8d\xb8\x8ds\x1b[0K",
         "\x1b[80D   \xe6\xa4\x9c\xe6\x9f\xbb\xe8\xa1\x8c\x1b[0K"},  // 検査行
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(terminal.convert({c.in}), c.out);
    }
}

TEST(TerminalText, ALeadByteAtTheEndOfAPieceWaitsForTheNext) {
    Utf8Terminal terminal;
    // Bytes of a pair may come in different calls. 93 is held, pairs with the 8A that opens the
    // next piece, and leaves BF to stand alone as half-width kana. A held byte is not reported as
    // bad until its follower is known, so 85 then 40 gives one U+FFFD and not two.
    struct Case {
        const char* name;
        std::vector<std::string_view> pieces;
        std::string out;
    } cases[] = {
        {"a pair split in two",
         {"a\x9f",
          "\x40"
          "b"},
         "a\xe6\xaa\x97"
         "b"},  // 檗
        {"a held lead byte, then a byte that is no trail byte", {"a\x93", "\tb"}, "a" + kBad + "\tb"},
        {"a held lead byte pairs with the lead byte after it",
         {"\x93", "\x8a\xbf"},
         "\xe6\x8a\x95\xef\xbd\xbf"},  // 投ｿ
        {"an empty piece keeps the lead byte", {"\x9f", "", "\x40"}, "\xe6\xaa\x97"},
        {"an unassigned pair split in two", {"\x85", "\x40"}, kBad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        // The conversion is called directly because convert() takes an initializer list, which
        // can't be made from a vector. Only the last index ends the text.
        for (std::size_t i = 0; i < c.pieces.size(); ++i)
            EXPECT_TRUE(convertForTerminal(terminal.conversion, c.pieces[i], i + 1 == c.pieces.size(), appendTo, &out));
        EXPECT_EQ(out, c.out);
    }
}

TEST(TerminalText, SplittingATextAnywhereChangesNothing) {
    // Random Shift-JIS-like texts, each cut at every place into two pieces, show as the whole text does.
    Utf8Terminal terminal;
    // Bytes from around the limits of the lead and trail ranges, such as 7E, 7F and 80, mixed with
    // controls and ASCII, so that broken and whole pairs both come up often.
    static constexpr unsigned char kEdges[] = {0x81, 0x93, 0x9f, 0xe0, 0xeb, 0xfc, 0x40, 0x7e, 0x7f, 0x80,
                                               0xa0, 0xfd, 0x09, 0x2e, 0x1b, 0x0a, 0x60, 0x85, 0xb1, 'a'};
    // The fixed seed makes the generator give the same sequence in each run, so a failing text can
    // be met again.
    std::mt19937 rng(13);
    for (int round = 0; round < 300; ++round) {
        std::string text = randomBytes(rng, 24, kEdges);
        std::string whole = terminal.convert({text});
        // Both ends count as cuts: at 0 the first piece is empty, and at text.size() the second
        // one is, which means an empty piece must still end the text and release a held lead byte.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            SCOPED_TRACE(testing::PrintToString(text) + " cut at " + std::to_string(cut));
            ASSERT_EQ(terminal.convert({std::string_view(text).substr(0, cut), std::string_view(text).substr(cut)}),
                      whole);
        }
    }
}

// Returns what a terminal is shown of the pieces, one after another, the last one ending the text.
std::string shown(TerminalConversion& c, std::initializer_list<std::string_view> pieces, bool lineEnds) {
    std::string out;
    // As in Utf8Terminal::convert, the countdown reaches zero at the last piece. The conversion is
    // a parameter here so that one helper serves both kinds of terminal.
    std::size_t left = pieces.size();
    for (std::string_view piece : pieces) EXPECT_TRUE(showOnTerminal(c, piece, --left == 0, lineEnds, appendTo, &out));
    return out;
}

TEST(TerminalText, ControlBytesAreShownInCaretNotation) {
    Utf8Terminal terminal;
    TerminalConversion shiftJis;  // a terminal of a Shift-JIS locale: no conversion
    // The caret form is the control byte with bit 0x40 flipped: 1B becomes 5B, "[", and 7F becomes
    // 3F, "?". The row with a zero byte gives its length, since a plain literal would end there.
    struct Case {
        const char* name;
        std::string in;
        std::string utf8;      // shown on a UTF-8 terminal
        // A lead byte without its trail byte turns into "?" here. Left as it is, it would pair
        // with the caret written after it, because 5E is a valid trail byte.
        std::string shiftJis;  // shown on a Shift-JIS terminal
        // Rows that leave this out treat LF and CR LF as line ends, both written as CR LF. With
        // false, the same bytes are shown as ^J and ^M^J.
        bool lineEnds = true;
    } cases[] = {
        {"ESC and a CSI sequence", "a\x1b[2Jb", "a^[[2Jb", "a^[[2Jb"},
        {"an OSC with BEL", "\x1b]0;t\x07", "^[]0;t^G", "^[]0;t^G"},
        {"DEL, the zero byte, CR, 0x1F", std::string("\x7f\0\r\x1f", 4), "^?^@^M^_", "^?^@^M^_"},
        {"TAB stays", "a\tb", "a\tb", "a\tb"},
        {"an LF is a line end", "a\nb", "a\r\nb", "a\r\nb"},
        {"CR LF is a line end", "a\r\nb", "a\r\nb", "a\r\nb"},
        {"a CR before a line end is text", "a\r\r\nb", "a^M\r\nb", "a^M\r\nb"},
        {"an LF inside a text", "a\nb", "a^Jb", "a^Jb", false},
        {"CR LF inside a text", "a\r\nb", "a^M^Jb", "a^M^Jb", false},
        {"a lead byte before ESC is no character", "\x93\x1b" "a", kBad + "^[a", "?^[a"},
        {"a pair before ESC", "\x8a\xbf\x1b", "\xe6\xbc\xa2^[", "\x8a\xbf^["},
        {"a lead byte at the end", "a\x93", "a" + kBad, "a?"},
        {"Shift-JIS text between", "\x8a\xbf\x7f\x8e\x9a", "\xe6\xbc\xa2^?\xe5\xad\x97", "\x8a\xbf^?\x8e\x9a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(terminal.conversion, {c.in}, c.lineEnds), c.utf8);
        // One unopened conversion serves all the rows, which works because shown() ends the text
        // each time and no lead byte is carried into the next row.
        EXPECT_EQ(shown(shiftJis, {c.in}, c.lineEnds), c.shiftJis);
    }
}

TEST(TerminalText, ShowingATextSplitAnywhereChangesNothing) {
    // As the conversion: pieces cut anywhere, a lead byte held between them, show as the whole text does;
    // anywhere but inside a CR LF, which the writer never splits.
    Utf8Terminal terminal;
    TerminalConversion shiftJis;
    // Holds CR and LF for line ends, and 5E, the caret itself, which is a trail byte after a lead
    // byte and plain text elsewhere.
    static constexpr unsigned char kEdges[] = {0x81, 0x93, 0x9f, 0xe0, 0x40, 0x7e, 0x7f, 0x80, 0x00,
                                               0x09, 0x0a, 0x0d, 0x1b, 0x07, 0x5e, 0x60, 0x85, 0xb1, 'a'};
    std::mt19937 rng(29);
    for (TerminalConversion* c : {&terminal.conversion, &shiftJis}) {
        for (int round = 0; round < 200; ++round) {
            std::string text = randomBytes(rng, 20, kEdges);
            std::string whole = shown(*c, {text}, true);
            for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                // A piece that ends in CR can't tell whether an LF follows, so a lone CR and a
                // line end would look alike there. The two range tests come first to keep cut - 1
                // from wrapping below zero.
                if (cut > 0 && cut < text.size() && text[cut - 1] == '\r' && text[cut] == '\n') continue;
                SCOPED_TRACE(testing::PrintToString(text) + " cut at " + std::to_string(cut));
                std::string_view v(text);
                ASSERT_EQ(shown(*c, {v.substr(0, cut), v.substr(cut)}, true), whole);
            }
        }
    }
}

TEST(TerminalText, TextInTheTerminalsCharactersShowsItsControls) {
    Utf8Terminal terminal;
    TerminalConversion shiftJis;
    // The input is already in the terminal's own character set, so the same bytes are read in two
    // ways. C2 9B is the control U+009B in UTF-8 and is spelled out. In Shift-JIS, C2 is a
    // character by itself and 9B a lead byte, so the row passes unchanged. LF stays a bare LF
    // here, with no CR added.
    struct Case {
        const char* name;
        std::string in;
        std::string utf8;
        std::string shiftJis;
    } cases[] = {
        {"C0 and DEL, LF and TAB stay", "a\x1b[1m\x7f\tb\n", "a^[[1m^?\tb\n", "a^[[1m^?\tb\n"},
        {"U+0080 to U+009F", "x\xc2\x80\xc2\x9b\xc2\x9fy", "x<U+0080><U+009B><U+009F>y", "x\xc2\x80\xc2\x9b\xc2\x9fy"},
        {"U+00A0 and others stay", "\xc2\xa0\xe6\xbc\xa2", "\xc2\xa0\xe6\xbc\xa2", "\xc2\xa0\xe6\xbc\xa2"},
        {"0xC2 at the end", "a\xc2", "a\xc2", "a\xc2"},
        {"a lead byte before ESC and DEL", "\x93\x1b[1m\x81\x7f", "\x93^[[1m\x81^?", "?^[[1m?^?"},
        {"a pair before ESC, a lead byte before LF", "\x8a\xbf\x1b\x93\n", "\x8a\xbf^[\x93\n", "\x8a\xbf^[\x93\n"},
        {"a lead byte and a caret are a pair", "\x93^\x1b", "\x93^^[", "\x93^^["},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Separate outputs, since appendTo only adds to what its string already holds.
        std::string utf8, sjis;
        EXPECT_TRUE(showLocaleTextOnTerminal(terminal.conversion, c.in, appendTo, &utf8));
        EXPECT_TRUE(showLocaleTextOnTerminal(shiftJis, c.in, appendTo, &sjis));
        EXPECT_EQ(utf8, c.utf8);
        EXPECT_EQ(sjis, c.shiftJis);
    }
}

TEST(TerminalText, ColumnsOfShiftJisText) {
    // Both cuts count whole characters. For "a", a double-byte character and "b" with a limit of
    // 2, the middle one would bring either side to 3, so the results are "a" and "b" and a column
    // stays unused. With a TAB counted as 8, "\tab" is 10 columns: limit 9 keeps the TAB and "a"
    // from the front, but only "ab" from the end.
    struct Case {
        const char* name;
        std::string text;
        std::size_t columns;  // of the whole text
        std::size_t limit;
        std::string first;  // the longest start within limit columns
        std::string last;   // the longest end within limit columns
    } cases[] = {
        {"ASCII", "abcdef", 6, 4, "abcd", "cdef"},
        {"double-byte characters are two columns", "\x8a\xbf\x8e\x9a\x82\xa0", 6, 5, "\x8a\xbf\x8e\x9a",
         "\x8e\x9a\x82\xa0"},
        {"a character is never cut", "a\x8a\xbf" "b", 4, 2, "a", "b"},
        {"a trail byte that is ASCII belongs to its lead byte", "\x83\x5c" "a", 3, 1, "", "a"},
        {"half-width kana is one column", "\xb1\xb2", 2, 1, "\xb1", "\xb2"},
        {"a control byte in caret notation is two", "a\x1b" "b", 4, 3, "a\x1b", "\x1b" "b"},
        {"a TAB is eight at most", "\tab", 10, 9, "\ta", "ab"},
        {"a lead byte alone is two", "\x93.", 3, 1, "", "."},
        {"all of it fits", "ab", 2, 80, "ab", "ab"},
        {"nothing fits", "ab", 2, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No locale is set and no conversion opened in this test: the three functions work on the
        // Shift-JIS bytes alone.
        EXPECT_EQ(terminalColumns(c.text), c.columns);
        EXPECT_EQ(std::string(firstColumns(c.text, c.limit)), c.first);
        EXPECT_EQ(std::string(lastColumns(c.text, c.limit)), c.last);
    }
}

TEST(TerminalText, FileNamesInTheLocalesCharactersBecomeShiftJis) {
    const std::string sjisName = sj(u8"辞書.txt");
    // A name is converted whole or not at all. One emoji leaves the entire name in UTF-8, even the
    // kanji before it that has a Shift-JIS form. UTF-8 is recognised under the C locale too.
    struct Case {
        const char* name;
        const char* locale;
        std::string in;
        std::string out;
    } cases[] = {
        {"ASCII", "C.UTF-8", "dic.txt", "dic.txt"},
        {"a UTF-8 name", "C.UTF-8", "\xe8\xbe\x9e\xe6\x9b\xb8.txt", sjisName},
        {"a UTF-8 path", "C.UTF-8", "/tmp/\xe8\xa8\xad\xe5\xae\x9a/kanvet.cfg", "/tmp/" + sj(u8"設定") + "/kanvet.cfg"},
        {"a UTF-8 name in the C locale", "C", "\xe8\xbe\x9e\xe6\x9b\xb8.txt", sjisName},
        {"a Shift-JIS name is no UTF-8: unchanged", "C.UTF-8", sjisName, sjisName},
        {"a character without a Shift-JIS form: unchanged", "C.UTF-8", "\xe8\xbe\x9e\xf0\x9f\x98\x80.txt",
         "\xe8\xbe\x9e\xf0\x9f\x98\x80.txt"},
        {"a name cut inside a character: unchanged", "C.UTF-8", "a\xe8\xbe", "a\xe8\xbe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so the previous locale is back before the next row sets its own.
        Locale locale(c.locale);
        // Stops the test if the locale is missing, as the row would otherwise run under whatever
        // locale was in force before.
        ASSERT_TRUE(locale.ok());
        HeapPtr<char> name(nameInShiftJis(c.in.c_str()));
        EXPECT_EQ(std::string(name.get()), c.out);
    }
}

}  // namespace
}  // namespace kanvet
