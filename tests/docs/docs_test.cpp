// Checks that the manual pages and the READMEs give every option with the default and the help text that
// `kanvet '-?'` shows, and that kanvet installed into a prefix checks the installed example as the build tree does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "json_value.h"

namespace {

// One option row as the help screen shows it; texts in UTF-8.
struct HelpRow {
    std::string option;
    std::string helpText;  // without the blanks that pad it to 34 bytes
    std::string state;     // "する" or "しない"
};

// One flag option as a manual page documents it.
struct ManualOption {
    std::string option;
    std::string state;     // default, as the help screen words it
    std::string helpText;  // empty when the page says the help screen does not list it
    bool unlisted = false;
};

// How one manual page words the lines the parser reads.
struct PageWording {
    const char* path;            // below the source directory
    const char* optionsHeading;  // the .SH line of the options section
    const char* defaultPrefix;
    const char* onText;  // rest of the default line for a flag that is on
    const char* offText;
    const char* helpPrefix;
    const char* unlistedLine;  // instead of the help text, for the option the help screen leaves out
};

constexpr PageWording kPages[] = {
    {"man/kanvet.1", ".SH OPTIONS", "Default: ", "on.", "off.", "Help text: ", "Not listed on the help screen."},
    {"man/ja/kanvet.1", ".SH オプション", "既定値：", "する。", "しない。", "ヘルプの表示：",
     "ヘルプ画面には表示されない。"},
};

// How one README words its option table: rows "| `-X` | default | what it does |".
struct ReadmeWording {
    const char* path;
    const char* onText;
    const char* offText;
};

constexpr ReadmeWording kReadmes[] = {
    {"README.md", "on", "off"},
    {"README.ja.md", "する", "しない"},
};

const std::string kOn = "する";
const std::string kOff = "しない";

// Returns s without the blanks at its end.
std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Returns s without blanks at both ends.
std::string trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return trimRight(s.substr(a));
}

// Returns roff text with the minus escape "\-" turned into "-".
std::string unescapeMinus(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '-') {
            out += '-';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Returns the option rows of the help screen, in their order, parsed from what `kanvet '-?'` writes.
std::vector<HelpRow> helpRows() {
    RunResult r = runKanvet({"-?"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    std::vector<HelpRow> rows;
    // "          %s : %s     [%s]" with the option text, the 34-byte description and the state.
    const std::string indent(10, ' ');
    for (const std::string& line : splitLines(r.err)) {
        if (!startsWith(line, indent + "-") || line.size() < 10 + 2 + 3 + 34 + 6) continue;
        HelpRow row;
        row.option = line.substr(10, 2);
        EXPECT_EQ(line.substr(12, 3), " : ") << showSjis(line);
        row.helpText = showSjis(trimRight(line.substr(15, 34)));
        std::string tail = line.substr(49);
        EXPECT_TRUE(startsWith(tail, "     [") && tail.back() == ']') << showSjis(line);
        row.state = showSjis(tail.substr(6, tail.size() - 7));
        rows.push_back(row);
    }
    return rows;
}

// Returns the flag options of one manual page in their order, with the default and help text it gives.
// Fails the test for an option entry that gives no default.
std::vector<ManualOption> manualOptions(const PageWording& page) {
    std::vector<std::string> lines = splitLines(readFile(std::string(KANVET_SOURCE_DIR) + "/" + page.path));
    std::vector<ManualOption> options;
    bool inOptions = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (startsWith(line, ".SH")) inOptions = line == page.optionsHeading;
        // An option entry is a tagged paragraph: ".TP", then ".B \-X" as its tag.
        if (!inOptions || !startsWith(line, ".B \\-") || i == 0 || lines[i - 1] != ".TP") continue;
        std::string option = unescapeMinus(line.substr(3));
        if (option == "-?") continue;  // shows the help screen; no flag of its own
        ManualOption entry;
        entry.option = option;
        const std::string next = i + 1 < lines.size() ? lines[i + 1] : "";
        // A page may put the help text on a line of its own (".br" between the two).
        std::size_t helpLine = i + 2 < lines.size() && lines[i + 2] == ".br" ? i + 3 : i + 2;
        const std::string after = helpLine < lines.size() ? lines[helpLine] : "";
        if (!startsWith(next, page.defaultPrefix)) {
            ADD_FAILURE() << page.path << ": option " << option << " gives no default";
            continue;
        }
        std::string state = next.substr(std::string(page.defaultPrefix).size());
        if (state == page.onText) {
            entry.state = kOn;
        } else if (state == page.offText) {
            entry.state = kOff;
        } else {
            ADD_FAILURE() << page.path << ": option " << option << " has the default line " << next;
        }
        if (startsWith(after, page.helpPrefix)) {
            entry.helpText = after.substr(std::string(page.helpPrefix).size());
        } else if (after == page.unlistedLine) {
            entry.unlisted = true;
        } else {
            ADD_FAILURE() << page.path << ": option " << option << " gives no help text: " << after;
        }
        options.push_back(entry);
    }
    return options;
}

// Every page lists the help screen's options in its order, with its defaults and texts, and -D as unlisted.
TEST(ManualPages, ListEveryOptionAsTheHelpScreenShowsIt) {
    std::vector<HelpRow> help = helpRows();
    ASSERT_EQ(help.size(), 19u) << "the help screen lists every option but -D";
    for (const PageWording& page : kPages) {
        SCOPED_TRACE(page.path);
        std::vector<ManualOption> manual = manualOptions(page);
        std::vector<ManualOption> listed;
        int debugEntries = 0;
        for (const ManualOption& m : manual) {
            if (m.option == "-D") {
                ++debugEntries;
                EXPECT_TRUE(m.unlisted) << "-D is not on the help screen";
                EXPECT_EQ(m.state, kOff) << "-D";
            } else {
                EXPECT_FALSE(m.unlisted) << m.option << " is on the help screen";
                listed.push_back(m);
            }
        }
        EXPECT_EQ(debugEntries, 1) << "-D is documented once";
        ASSERT_EQ(listed.size(), help.size());
        for (std::size_t i = 0; i < help.size(); ++i) {
            SCOPED_TRACE(help[i].option);
            EXPECT_EQ(listed[i].option, help[i].option) << "position " << i;
            EXPECT_EQ(listed[i].state, help[i].state);
            EXPECT_EQ(listed[i].helpText, help[i].helpText);
        }
    }
}

// The option tables of the READMEs name real options with their real defaults.
TEST(Readmes, OptionTablesGiveTheHelpScreenDefaults) {
    std::vector<HelpRow> help = helpRows();
    for (const ReadmeWording& readme : kReadmes) {
        SCOPED_TRACE(readme.path);
        int rows = 0;
        for (const std::string& line : splitLines(readFile(std::string(KANVET_SOURCE_DIR) + "/" + readme.path))) {
            if (!startsWith(line, "| `-")) continue;
            ++rows;
            // "| `-X` | default | what it does |"
            std::size_t close = line.find('`', 3);
            ASSERT_NE(close, std::string::npos) << line;
            std::string option = line.substr(3, close - 3);
            std::size_t bar1 = line.find('|', close);
            std::size_t bar2 = bar1 == std::string::npos ? bar1 : line.find('|', bar1 + 1);
            ASSERT_NE(bar2, std::string::npos) << line;
            std::string state = trim(line.substr(bar1 + 1, bar2 - bar1 - 1));
            std::string expected = state == readme.onText ? kOn : state == readme.offText ? kOff : "?";
            bool found = false;
            for (const HelpRow& row : help) {
                if (row.option != option) continue;
                found = true;
                EXPECT_EQ(expected, row.state) << option << ": " << state;
            }
            EXPECT_TRUE(found) << option << " is no option of the help screen";
        }
        EXPECT_GT(rows, 0) << "no option table found";
    }
}

// One row of a code table: a fault's code and its title (UTF-8).
using CodeRow = std::pair<int, std::string>;

// Returns the codes and titles of doc/kanvet-output.schema.json, in its order.
std::vector<CodeRow> schemaCodes() {
    std::optional<JsonValue> schema = parseJson(readFile(std::string(KANVET_SOURCE_DIR) + "/doc/kanvet-output.schema.json"));
    std::vector<CodeRow> rows;
    if (!schema) {
        ADD_FAILURE() << "the schema is not JSON";
        return rows;
    }
    const JsonValue* defs = schema->get("$defs");
    const JsonValue* fault = defs != nullptr ? defs->get("fault") : nullptr;
    const JsonValue* codes = fault != nullptr ? fault->get("oneOf") : nullptr;
    if (codes == nullptr) {
        ADD_FAILURE() << "the schema has no $defs.fault.oneOf";
        return rows;
    }
    for (const JsonValue& row : codes->items) {
        const JsonValue* properties = row.get("properties");
        const JsonValue* code = properties != nullptr ? properties->get("code") : nullptr;
        const JsonValue* title = properties != nullptr ? properties->get("title") : nullptr;
        if (code == nullptr || title == nullptr || code->get("const") == nullptr || title->get("const") == nullptr) {
            ADD_FAILURE() << "a code of the schema without a const code and title";
            continue;
        }
        rows.emplace_back(static_cast<int>(code->get("const")->number), title->get("const")->text);
    }
    return rows;
}

// Returns the code table of a README: rows "| N | `TITLE` | ... |", indented or not.
std::vector<CodeRow> readmeCodes(const std::string& path) {
    std::vector<CodeRow> rows;
    for (const std::string& line : splitLines(readFile(path))) {
        std::string row = trim(line);
        if (!startsWith(row, "| ") || row.size() < 3 || row[2] < '0' || row[2] > '9') continue;
        std::size_t open = row.find(" | `");
        std::size_t close = open == std::string::npos ? open : row.find("` |", open + 4);
        if (close == std::string::npos) continue;
        rows.emplace_back(std::stoi(row.substr(2)), row.substr(open + 4, close - open - 4));
    }
    return rows;
}

// Returns the code table of a manual page: ".TP 4", ".B N", then the title.
std::vector<CodeRow> manualCodes(const std::string& path) {
    std::vector<std::string> lines = splitLines(readFile(path));
    std::vector<CodeRow> rows;
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
        if (lines[i] != ".TP 4" || !startsWith(lines[i + 1], ".B ")) continue;
        std::string code = lines[i + 1].substr(3);
        if (code.empty() || code.find_first_not_of("0123456789") != std::string::npos) continue;
        rows.emplace_back(std::stoi(code), lines[i + 2]);
    }
    return rows;
}

// The code tables of both READMEs and both manual pages are the schema's: codes 1 to 10, each with the
// title of the error table (and the schema's titles are the program's where the suite shows them).
TEST(CodeTables, AreTheSchemasInEveryDocument) {
    std::vector<CodeRow> schema = schemaCodes();
    ASSERT_EQ(schema.size(), 10u);
    for (std::size_t i = 0; i < schema.size(); ++i) EXPECT_EQ(schema[i].first, static_cast<int>(i) + 1);
    EXPECT_EQ(schema[0].second, "見出しと漢字が不一致！");
    EXPECT_EQ(schema[8].second, "Shift-JIS で書けない文字！");
    const std::string source = KANVET_SOURCE_DIR;
    for (const char* readme : {"README.md", "README.ja.md"}) {
        SCOPED_TRACE(readme);
        EXPECT_EQ(readmeCodes(source + "/" + readme), schema);
    }
    for (const char* page : {"man/kanvet.1", "man/ja/kanvet.1"}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(manualCodes(source + "/" + page), schema);
    }
}

// Installs into a fresh prefix, checks every installed file, and runs the installed kanvet on the installed
// example with the installed kanvet.cfg in its working directory: report, messages and exit status are those
// of the build tree's kanvet on the example of the source tree.
TEST(Installation, InstalledProgramChecksTheInstalledExampleLikeTheBuildTree) {
    TempDir prefix;
    unsetenv("DESTDIR");
    RunOptions cmake;
    cmake.program = KANVET_CMAKE;
    cmake.stdinDevNull = true;
    RunResult install = runKanvet({"--install", KANVET_BUILD_DIR, "--prefix", prefix.path()}, cmake);
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;

    const std::string source = KANVET_SOURCE_DIR;
    // With gzip at hand the manual pages and the changelog are installed compressed ("gzip -9n").
    const bool gzip = *KANVET_GZIP != '\0';
    struct Installed {
        const char* path;    // below the prefix, without ".gz"
        const char* source;  // below the source directory, "" for the program
        bool compressed;     // installed as path + ".gz" when gzip is at hand
    };
    const Installed files[] = {
        {"bin/kanvet", "", false},
        {"share/man/man1/kanvet.1", "man/kanvet.1", true},
        {"share/man/ja/man1/kanvet.1", "man/ja/kanvet.1", true},
        {"share/doc/kanvet/README.md", "README.md", false},
        {"share/doc/kanvet/README.ja.md", "README.ja.md", false},
        {"share/doc/kanvet/copyright", "packaging/copyright", false},
        {"share/doc/kanvet/changelog", "packaging/changelog", true},
        {"share/doc/kanvet/example/example.dic", "example/example.dic", false},
        {"share/doc/kanvet/example/kanvet.cfg", "example/kanvet.cfg", false},
        {"share/doc/kanvet/kanvet-output.schema.json", "doc/kanvet-output.schema.json", false},
        {"share/emacs/site-lisp/kanvet/kanvet.el", "editors/emacs/kanvet.el", false},
        {"share/vim/vimfiles/autoload/kanvet.vim", "editors/vim/autoload/kanvet.vim", false},
        {"share/vim/vimfiles/compiler/kanvet.vim", "editors/vim/compiler/kanvet.vim", false},
        {"share/vim/vimfiles/ftdetect/kanvet.vim", "editors/vim/ftdetect/kanvet.vim", false},
        {"share/vim/vimfiles/ftplugin/kanvet.vim", "editors/vim/ftplugin/kanvet.vim", false},
        {"share/nvim/site/autoload/kanvet.vim", "editors/vim/autoload/kanvet.vim", false},
        {"share/nvim/site/compiler/kanvet.vim", "editors/vim/compiler/kanvet.vim", false},
        {"share/nvim/site/ftdetect/kanvet.vim", "editors/vim/ftdetect/kanvet.vim", false},
        {"share/nvim/site/ftplugin/kanvet.vim", "editors/vim/ftplugin/kanvet.vim", false},
    };
    for (const Installed& f : files) {
        SCOPED_TRACE(f.path);
        const bool compressed = f.compressed && gzip;
        const std::string path = std::string(f.path) + (compressed ? ".gz" : "");
        ASSERT_TRUE(prefix.exists(path));
        if (f.compressed) {
            EXPECT_FALSE(prefix.exists(compressed ? f.path : std::string(f.path) + ".gz")) << "installed twice";
        }
        if (*f.source == '\0') continue;
        std::string installed = prefix.read(path);
        if (compressed) {
            // No name and no time stamp in the gzip header (flags byte 0, time 0): the same bytes every build.
            ASSERT_GE(installed.size(), 10u);
            EXPECT_EQ(installed.substr(3, 5), std::string(5, '\0')) << "gzip header holds a name or a time";
            RunOptions unzip;
            unzip.program = KANVET_GZIP;
            unzip.stdinDevNull = true;
            RunResult r = runKanvet({"-dc", prefix.file(path)}, unzip);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            installed = r.out;
        }
        EXPECT_TRUE(installed == readFile(source + "/" + f.source)) << "differs from " << f.source;
    }

    TempDir installedRun;
    installedRun.write("example.dic", prefix.read("share/doc/kanvet/example/example.dic"));
    installedRun.write("kanvet.cfg", prefix.read("share/doc/kanvet/example/kanvet.cfg"));
    TempDir builtRun;
    builtRun.write("example.dic", readFile(source + "/example/example.dic"));
    builtRun.write("kanvet.cfg", readFile(source + "/example/kanvet.cfg"));

    const std::vector<std::string> args = {"-A", "-M", "-o", "report.txt", "example.dic"};
    RunOptions fromPrefix;
    fromPrefix.cwd = installedRun.path();
    fromPrefix.program = prefix.file("bin/kanvet");
    fromPrefix.stdinDevNull = true;
    RunResult installed = runKanvet(args, fromPrefix);
    RunOptions fromBuild;
    fromBuild.cwd = builtRun.path();
    fromBuild.stdinDevNull = true;
    RunResult built = runKanvet(args, fromBuild);

    EXPECT_EQ(installed.exitCode, 0) << showSjis(installed.err);
    EXPECT_EQ(installed.exitCode, built.exitCode);
    EXPECT_EQ(showSjis(installed.err), showSjis(built.err));
    EXPECT_EQ(installed.out, built.out);
    std::string report = maskDates(installedRun.read("report.txt"));
    EXPECT_TRUE(startsWith(report, reportHeader("example.dic", " -A -M "))) << showSjis(report);
    EXPECT_EQ(showSjis(report), showSjis(maskDates(builtRun.read("report.txt"))));
}

}  // namespace
