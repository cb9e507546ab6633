// Runs every checked sample of README.md, README.ja.md and both manual pages on the bundled example and
// compares what the commands show with the output the document gives, so that a document cannot drift from
// the program.
//
// How a checked sample is marked:
// - Markdown (the READMEs): a fenced block opened by the line "```console". Every line that starts with "$ "
//   is a command (one line, a shell command line); the lines after it, up to the next command or the closing
//   fence, are exactly what it shows.
// - Manual pages: a block between ".EX" and ".EE", with the same layout. Before the comparison the roff
//   escapes "\-" (minus), "\(aq" (apostrophe), "\(dq" (double quote), "\e" (backslash), "\&" (nothing) and
//   the font changes "\fB", "\fI", "\fR", "\fP" are undone; comment lines (.\") are skipped, and any other
//   control line inside the block is a fault of the page.
// Command lines shown in any other way (```sh blocks, .nf blocks, the command tags of EXAMPLES) are not run:
// that is how commands on a user's own files (user.dic, a.dic, ...) are shown. A checked sample must run on
// the example alone.
//
// How a sample is run: each block gets a fresh scratch directory holding copies of example/example.dic and
// example/kanvet.cfg and runs its commands there, in order, in one sh (so files written by one command are
// there for the next); the documents say "in the example directory". kanvet is the build tree's, found on
// PATH; XDG_CONFIG_HOME and HOME name empty directories. Standard output and standard error of a command are
// taken together, as a terminal shows them, converted from CP932 to UTF-8 (as kanvet shows its Shift-JIS
// text on a UTF-8 terminal) and with CR LF turned into LF. A sample therefore shows kanvet's output directly,
// not through an iconv of its own. Only the date and time at the end of a report's third header line are
// masked, on both sides; a sample must not show anything else that changes from run to run (no -T, no
// progress: use -Q where kanvet would show its banner and progress).
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

// One command of a sample and the text the document shows for it (UTF-8, LF line ends).
struct SampleCommand {
    std::string command;
    std::string shown;
};

// One checked sample block of a document.
struct Sample {
    int line = 0;  // line number of the block's first line in the document
    std::vector<SampleCommand> commands;
};

enum class DocKind { markdown, roff };

struct Document {
    const char* path;  // below the source directory
    DocKind kind;
};

constexpr Document kDocuments[] = {
    {"README.md", DocKind::markdown},
    {"README.ja.md", DocKind::markdown},
    {"man/kanvet.1", DocKind::roff},
    {"man/ja/kanvet.1", DocKind::roff},
};

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Returns a line of an .EX block as it reads once rendered; sets fault for an escape the test does not know.
std::string unescapeRoff(const std::string& line, std::string& fault) {
    struct Escape {
        const char* roff;
        const char* text;
    };
    static constexpr Escape kEscapes[] = {
        {"\\-", "-"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\e", "\\"}, {"\\&", ""},
        {"\\fB", ""}, {"\\fI", ""},   {"\\fR", ""},    {"\\fP", ""},
    };
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] != '\\') {
            out += line[i++];
            continue;
        }
        bool known = false;
        for (const Escape& e : kEscapes) {
            if (line.compare(i, std::char_traits<char>::length(e.roff), e.roff) == 0) {
                out += e.text;
                i += std::char_traits<char>::length(e.roff);
                known = true;
                break;
            }
        }
        if (!known) {
            fault = "unknown escape in: " + line;
            return out;
        }
    }
    return out;
}

// Returns the checked samples of a document, as its marking gives them (see the top of this file). Fails the
// test for a malformed block.
std::vector<Sample> samplesOf(const Document& doc) {
    std::vector<std::string> lines = splitLines(readFile(std::string(KANVET_SOURCE_DIR) + "/" + doc.path));
    std::vector<Sample> samples;
    const std::string open = doc.kind == DocKind::markdown ? "```console" : ".EX";
    const std::string close = doc.kind == DocKind::markdown ? "```" : ".EE";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != open) continue;
        Sample sample;
        sample.line = static_cast<int>(i + 1);
        std::size_t j = i + 1;
        for (; j < lines.size() && lines[j] != close; ++j) {
            std::string line = lines[j];
            if (doc.kind == DocKind::roff) {
                if (startsWith(line, ".\\\"")) continue;
                if (startsWith(line, ".") || startsWith(line, "'")) {
                    ADD_FAILURE() << doc.path << ":" << j + 1 << ": control line inside .EX: " << line;
                    continue;
                }
                std::string fault;
                line = unescapeRoff(line, fault);
                if (!fault.empty()) ADD_FAILURE() << doc.path << ":" << j + 1 << ": " << fault;
            }
            if (startsWith(line, "$ ")) {
                sample.commands.push_back({line.substr(2), ""});
            } else if (sample.commands.empty()) {
                ADD_FAILURE() << doc.path << ":" << j + 1 << ": a sample block must start with a command";
            } else {
                sample.commands.back().shown += line + "\n";
            }
        }
        EXPECT_LT(j, lines.size()) << doc.path << ":" << i + 1 << ": sample block never closed";
        i = j;
        samples.push_back(sample);
    }
    return samples;
}

// Returns CP932 bytes as UTF-8 text; sets ok to false when a byte does not convert.
std::string cp932ToUtf8(const std::string& bytes, bool& ok) {
    ok = true;
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ok = false;
        return bytes;
    }
    std::string out;
    std::string in = bytes;
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            ok = false;
            out += "\xEF\xBF\xBD";  // U+FFFD for the byte that does not convert
            ++inPtr;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}

// Returns text with every CR directly before an LF removed.
std::string lfOnly(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

// Returns UTF-8 text with the date and time of every report header line replaced by "DATE".
std::string maskHeaderDates(const std::string& text) {
    static const std::regex date(
        "(;\\[ [^\\n]* \\] \\{[^\\n]*\\}  )[0-9 ]{4}年[0-9 ]{2}月[0-9 ]{2}日（[^）\\n]+）[0-9 ]{2}時[0-9 ]{2}分[0-9 ]{2}秒");
    return std::regex_replace(text, date, "$1DATE");
}

// Marks the start of a command's output in the sample shell's output.
std::string marker(std::size_t index) {
    return "\x1e"
           "kanvet-sample " +
           std::to_string(index) + "\n";
}

// Returns what each command of the sample shows, run as the top of this file describes.
std::vector<std::string> runSample(const Sample& sample, bool& converted) {
    TempDir dir;
    const std::string example = std::string(KANVET_SOURCE_DIR) + "/example/";
    dir.write("example.dic", readFile(example + "example.dic"));
    dir.write("kanvet.cfg", readFile(example + "kanvet.cfg"));
    std::string script = "exec 2>&1\n";
    for (std::size_t i = 0; i < sample.commands.size(); ++i) {
        script += "printf '\\036kanvet-sample " + std::to_string(i) + "\\n'\n" + sample.commands[i].command + "\n";
    }
    RunOptions sh;
    sh.program = "/bin/sh";
    sh.cwd = dir.path();
    sh.stdinDevNull = true;
    sh.timeLimitMs = 20000;
    RunResult r = runKanvet({"-c", script}, sh);
    std::vector<std::string> shown;
    converted = true;
    for (std::size_t i = 0; i < sample.commands.size(); ++i) {
        std::size_t start = r.out.find(marker(i));
        std::size_t end = i + 1 < sample.commands.size() ? r.out.find(marker(i + 1)) : r.out.size();
        if (start == std::string::npos || end == std::string::npos) {
            shown.push_back("(the sample shell stopped before this command: " + std::to_string(r.exitCode) + ")");
            continue;
        }
        start += marker(i).size();
        bool ok = true;
        shown.push_back(maskHeaderDates(lfOnly(cp932ToUtf8(r.out.substr(start, end - start), ok))));
        converted = converted && ok;
    }
    return shown;
}

// Points PATH at the build tree's kanvet and HOME and XDG_CONFIG_HOME at empty directories for every sample.
class Samples : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string binary = KANVET_BINARY;
        std::string binDir = binary.substr(0, binary.rfind('/'));
        const char* path = std::getenv("PATH");
        setenv("PATH", (binDir + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
        setenv("HOME", home_.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        unsetenv("SOURCE_DATE_EPOCH");
    }

  private:
    TempDir home_;
    TempDir config_;
};

// Every checked sample of every document shows what its commands show on the example, and every document
// holds at least one, so that a change of marking that hides them all does not pass unnoticed.
TEST_F(Samples, EveryDocumentShowsTheProgramsRealOutput) {
    for (const Document& doc : kDocuments) {
        SCOPED_TRACE(doc.path);
        std::vector<Sample> samples = samplesOf(doc);
        EXPECT_FALSE(samples.empty()) << doc.path << " holds no checked sample";
        for (const Sample& sample : samples) {
            bool converted = true;
            std::vector<std::string> shown = runSample(sample, converted);
            EXPECT_TRUE(converted) << doc.path << ":" << sample.line << ": output that is not CP932";
            for (std::size_t i = 0; i < sample.commands.size(); ++i) {
                EXPECT_EQ(maskHeaderDates(sample.commands[i].shown), shown[i])
                    << doc.path << ":" << sample.line << ": $ " << sample.commands[i].command;
            }
        }
    }
}

// The masking hides the date and time of a header line and nothing else.
TEST(SampleMasking, HidesOnlyTheDateOfAHeaderLine) {
    struct Case {
        const char* text;
        const char* masked;
    };
    const Case cases[] = {
        {";[ example.dic ] { -Q }  2026年12月20日（日）14時 5分 9秒\n", ";[ example.dic ] { -Q }  DATE\n"},
        {";[ <標準入力> ] { }  2027年 1月 1日（金） 0時 0分 0秒\n", ";[ <標準入力> ] { }  DATE\n"},
        {"あいう\tあいえ:名詞 2026年12月20日（日）14時 5分 9秒\n",
         "あいう\tあいえ:名詞 2026年12月20日（日）14時 5分 9秒\n"},
        {";[ example.dic ] { -Q }  yesterday\n", ";[ example.dic ] { -Q }  yesterday\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(maskHeaderDates(c.text), c.masked) << c.text;
}

}  // namespace
