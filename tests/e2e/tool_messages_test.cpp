// End-to-end tests of the messages tools can read: from the first format for tools or UTF-8 input on,
// every message on standard error is in the locale's character set with LF ends, its names as given.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {


// Returns UTF-8 text in EUC-JP.
std::string eucJp(const std::string& utf8) {
    iconv_t cd = iconv_open("EUC-JP", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "";
    std::string out(utf8.size() * 2 + 8, '\0');
    char* src = const_cast<char*>(utf8.data());
    std::size_t left = utf8.size();
    char* dst = out.data();
    std::size_t room = out.size();
    iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    out.resize(out.size() - room);
    return out;
}

// A folder holding an EUC-JP locale made for these tests (LOCPATH), or "" when none can be made.
const std::string& eucJpLocales() {
    static TempDir* dir = new TempDir;
    static const std::string path = [] {
        std::string target = dir->file("ja_JP.eucJP");
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("localedef", "localedef", "-i", "ja_JP", "-f", "EUC-JP", target.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        struct stat st {};
        return stat(target.c_str(), &st) == 0 ? dir->path() : std::string();
    }();
    return path;
}

struct Locale {
    const char* name;
    std::vector<std::string> env;
    std::string (*encode)(const std::string& utf8);
};

std::string asUtf8(const std::string& utf8) { return utf8; }

const std::string kDictionary = crlf(sj(u8"かんじ\t漢字:名詞\nあいう\tあいえ:名詞\n"));
const std::string kDictionaryUtf8 = u8s(u8"かんじ\t漢字:名詞\nあいう\tあいえ:名詞\n");

// Each message of the program, as the Parts write it (Shift-JIS with CR LF), made in dir by args.
struct Message {
    const char* name;
    std::vector<std::string> args;  // after the option that switches the messages
    std::u8string text;             // the message, LF ends
    int exitCode;
    long interruptWhenBlockedIn = -1;  // the system call the run waits in when it is interrupted
};

std::vector<Message> messages() {
    return {
        {"open failure", {"-Q", "missing.dic"}, u8"ファイルがオープン出来ません！ : missing.dic\n", 1},
        {"open failure of --config's FILE", {"-Q", "--config=none.cfg", "d.dic"},
         u8"ファイルがオープン出来ません！ : none.cfg\n", 1},
        {"read failure", {"-Q", "/proc/self/mem"}, u8"ファイルが読み込めません！ : /proc/self/mem\n", 1},
        {"write failure", {"-Q", "-A", "-o", "/dev/full", "d.dic"}, u8"ファイルに書き込めません！ : /dev/full\n", 1},
        {"same file", {"-Q", "-o", "d.dic", "d.dic"}, u8"入力ファイルと出力ファイルが同じです！ : d.dic\n", 1},
        {"structure", {"-Q", "--config=bad.cfg", "d.dic"}, u8"設定ファイル（bad.cfg）の構造（1行目）が正しくありません！\n", 0},
        {"usage", {"-Q", "-o"}, u8"Usage: Kanvet [-(etc. flag)] [-?] [-o OutFileName] InFileName...\n", 1},
        // The run waits in the open of a named pipe nobody writes to when the signal comes.
        {"interrupt", {"-Q", "-o", "out.txt", "fifo"}, u8"インターラプト終了\n", 3, SYS_openat},
    };
}

TEST(ToolMessages, EveryMessageIsInTheLocalesCharacterSetWithLineFeeds) {
    std::vector<Locale> locales = {{"UTF-8 (the C locale)", {"LC_ALL=C"}, asUtf8}};
    if (eucJpLocales().empty()) {
        ADD_FAILURE() << "no EUC-JP locale could be made: only the UTF-8 cases ran";
    } else {
        locales.push_back({"EUC-JP", {"LOCPATH=" + eucJpLocales(), "LC_ALL=ja_JP.eucJP"}, eucJp});
    }
    const char* switches[] = {"--format=gnu", "--format=json", "--format=clean", "--encoding=utf-8", "--encoding=UTF8"};
    for (const Locale& locale : locales) {
        for (const char* on : switches) {
            for (const Message& m : messages()) {
                SCOPED_TRACE(std::string(locale.name) + ", " + on + ", " + m.name);
                TempDir dir;
                // A UTF-8 input is given in UTF-8, so that no encoding hint joins the message.
                dir.write("d.dic", std::string(on).starts_with("--encoding") ? kDictionaryUtf8 : kDictionary);
                dir.write("bad.cfg", crlf(sj(u8"[漢字変換]\n")));
                if (m.interruptWhenBlockedIn >= 0) {
                    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
                }
                RunOptions o;
                o.cwd = dir.path();
                o.stdinDevNull = true;
                o.env = locale.env;
                o.interruptWhenBlockedIn = m.interruptWhenBlockedIn;
                std::vector<std::string> args = {on};
                args.insert(args.end(), m.args.begin(), m.args.end());
                RunResult r = runKanvet(args, o);
                EXPECT_EQ(r.exitCode, m.exitCode);
                std::string expected = locale.encode(u8s(m.text));
                ASSERT_FALSE(expected.empty());
                EXPECT_EQ(r.err, expected);
            }
        }
    }
}

TEST(ToolMessages, TheSwitchActsFromWhereItStandsForTheRestOfTheRun) {
    TempDir dir;
    dir.write("d.dic", kDictionary);
    RunOptions o;
    o.cwd = dir.path();
    o.env = {"LC_ALL=C"};
    const std::string sjis = sj(u8"ファイルがオープン出来ません！ : missing.dic") + "\r\n";
    const std::string utf8 = u8s(u8"ファイルがオープン出来ません！ : missing.dic\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {"no switch", {"-Q", "missing.dic"}, sjis},
        {"the report format and Shift-JIS input switch nothing",
         {"--format=report", "--encoding=sjis", "-Q", "--output=x", "missing.dic"},
         sjis},
        {"a switch after the input", {"-Q", "missing.dic", "--format=gnu"}, sjis},
        {"the report format after a switch", {"--format=json", "--format=report", "-Q", "missing.dic"}, utf8},
        {"Shift-JIS input after a switch", {"--encoding=utf-8", "--encoding=cp932", "-Q", "missing.dic"}, utf8},
        {"the usage message before a switch", {"-Q", "-o"}, "Usage: Kanvet [-(etc. flag)] [-?] [-o OutFileName] InFileName...\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = runKanvet(c.args, o);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(ToolMessages, ANameInAMessageIsItsBytesAsGiven) {
    // 辞書.dic in UTF-8, the locale's characters: the Parts' message shows its Shift-JIS form, the
    // message for tools the name as given; a name that is not UTF-8 is given through unchanged.
    TempDir dir;
    RunOptions o;
    o.cwd = dir.path();
    o.env = {"LC_ALL=C.UTF-8"};
    const std::string name = u8s(u8"辞書.dic");
    RunResult parts = runKanvet({"-Q", name}, o);
    EXPECT_EQ(parts.err, sj(u8"ファイルがオープン出来ません！ : 辞書.dic") + "\r\n");
    RunResult tools = runKanvet({"--format=gnu", "-Q", name}, o);
    EXPECT_EQ(tools.err, u8s(u8"ファイルがオープン出来ません！ : ") + name + "\n");
    const std::string raw = "bad\xff.dic";
    tools = runKanvet({"--format=gnu", "-Q", raw}, o);
    EXPECT_EQ(tools.err, u8s(u8"ファイルがオープン出来ません！ : ") + raw + "\n");
}

}  // namespace
