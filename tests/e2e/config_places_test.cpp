// End-to-end tests of where kanvet.cfg is looked for after the current directory and the program's own
// directory (the user's configuration directory, then the system's), and of a kanvet.cfg that is there
// but cannot be opened.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

// A configuration with a structure error on line 2 (its message names the file) and the pair え ゑ,
// which makes the probe line pass under -L.
const std::string kConfiguration = crlf(sj(u8"[Kanvet.Cfg]\n[その他]\n[漢字変換]\nえ\tゑ\n"));
const std::string kProbe = crlf(sj(u8"えび\tゑび:名詞\n"));
const std::string kProbeReported = sj(u8"えび\tゑび:名詞\t; エラー：見出しと漢字が不一致！") + "\r\n";
const std::string kCannotOpen = sj(u8"ファイルがオープン出来ません！");

// Returns the structure message for line 2 of the configuration file name.
std::string structureMessage(const std::string& name) {
    return sj(u8"設定ファイル（") + name + sj(u8"）の構造（2行目）が正しくありません！") + "\r\n";
}

// Returns the configuration progress text for line n of the file name.
std::string configLine(long n, const std::string& name) {
    char num[32];
    std::snprintf(num, sizeof num, "%5ld", n);
    return "\x1b[80D" + sj(u8"コンフィグファイル（") + name + sj(u8"）") + num + sj(u8" 行目読み込み") + "\x1b[0K";
}

// Writes bytes to path, making the directories on the way.
void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Runs kanvet -Q -L on the probe in work with the given environment.
RunResult runProbe(const TempDir& work, const std::vector<std::string>& env, const std::string& program = "") {
    RunOptions run;
    run.cwd = work.path();
    run.stdinDevNull = true;
    run.env = env;
    run.program = program;
    return runKanvet({"-Q", "-L", "probe.txt"}, run);
}

TEST(ConfigurationPlaces, TheUsersConfigurationDirectory) {
    // Each case puts one configuration in one place, sets the environment, and says which file, if
    // any, the run loads (a path relative to the scratch directory).
    struct Case {
        const char* name;
        std::string place;                // where the configuration is written
        std::optional<std::string> xdg;   // XDG_CONFIG_HOME (relative to the scratch directory; unset)
        std::optional<std::string> home;  // HOME, likewise
        bool loaded;
        bool xdgAsGiven = false;  // XDG_CONFIG_HOME is given as it stands, relative to the current directory
    };
    const std::string kUtf8Dir = "\xe8\xa8\xad\xe5\xae\x9a";  // 設定 in UTF-8, the locale's characters
    const Case cases[] = {
        {"XDG_CONFIG_HOME set", "xdg/kanvet/kanvet.cfg", "xdg", "home", true},
        {"XDG_CONFIG_HOME in the locale's characters", kUtf8Dir + "/kanvet/kanvet.cfg", kUtf8Dir, "home", true},
        {"XDG_CONFIG_HOME set: HOME is not looked at", "home/.config/kanvet/kanvet.cfg", "xdg", "home", false},
        {"XDG_CONFIG_HOME empty: HOME", "home/.config/kanvet/kanvet.cfg", "", "home", true},
        {"HOME only", "home/.config/kanvet/kanvet.cfg", std::nullopt, "home", true},
        {"XDG_CONFIG_HOME relative: ignored", "xdg/kanvet/kanvet.cfg", "xdg", "home", false, true},
        {"XDG_CONFIG_HOME relative: HOME instead", "home/.config/kanvet/kanvet.cfg", "xdg", "home", true, true},
        {"neither: no place made of empty names (XDG)", "kanvet/kanvet.cfg", std::nullopt, std::nullopt, false},
        {"neither: no place made of empty names (HOME)", ".config/kanvet/kanvet.cfg", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string root = std::filesystem::canonical(dir.path()).string() + "/";
        // The run's current directory is the scratch directory itself, so that a place made of an empty
        // name ("/kanvet/…" or ".config/kanvet/…" relative to it) would be found if it were looked at.
        writeFile(root + c.place, kConfiguration);
        dir.write("probe.txt", kProbe);
        // A variable set to an empty text is set; one without a value is removed.
        auto variable = [&root](const char* name, const std::optional<std::string>& value) {
            if (!value) return std::string(name);
            return std::string(name) + "=" + (value->empty() ? "" : root + *value);
        };
        const std::string xdg = c.xdgAsGiven ? "XDG_CONFIG_HOME=" + *c.xdg : variable("XDG_CONFIG_HOME", c.xdg);
        RunResult r = runProbe(dir, {xdg, variable("HOME", c.home)});
        EXPECT_EQ(r.exitCode, 0);
        // The message names the file by the path that was opened, in Shift-JIS.
        EXPECT_EQ(showSjis(r.err), c.loaded ? showSjis(structureMessage(sjBytes(root + c.place))) : "");
        EXPECT_EQ(showSjis(maskDates(r.out)),
                  showSjis(reportHeader("probe.txt", " -Q -L ") + (c.loaded ? "" : kProbeReported)));
    }
}

TEST(ConfigurationPlaces, TheFirstPlacesComeFirst) {
    TempDir home;
    const std::string xdg = std::filesystem::canonical(home.path()).string() + "/xdg";
    writeFile(xdg + "/kanvet/kanvet.cfg", kConfiguration);
    const std::vector<std::string> env{"XDG_CONFIG_HOME=" + xdg};

    // The progress of the load names the file too.
    TempDir work;
    work.write("probe.txt", kProbe);
    RunOptions run;
    run.cwd = work.path();
    run.stdinDevNull = true;
    run.env = env;
    RunResult r = runKanvet({"-L", "-o", "out.txt", "probe.txt"}, run);
    const std::string path = xdg + "/kanvet/kanvet.cfg";
    EXPECT_EQ(showSjis(r.err),
              showSjis(banner("probe.txt", "out.txt") + configLine(1, path) + structureMessage(path) +
                       configLine(2, path) + configLine(3, path) + configLine(4, path) + progressLine(1) + "\r\n"));
    EXPECT_EQ(showSjis(maskDates(work.read("out.txt"))), showSjis(reportHeader("probe.txt", " -L ")));

    // A kanvet.cfg in the current directory is taken instead.
    work.write("kanvet.cfg", crlf(sj(u8"[Kanvet.Cfg]\n")));
    r = runProbe(work, env);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(showSjis(maskDates(r.out)), showSjis(reportHeader("probe.txt", " -Q -L ") + kProbeReported));
    std::filesystem::remove(work.file("kanvet.cfg"));

    // So is one beside the program.
    TempDir bin;
    const std::string program = bin.file("kanvet");
    std::filesystem::copy_file(KANVET_BINARY, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    bin.write("kanvet.cfg", crlf(sj(u8"[Kanvet.Cfg]\n")));
    r = runProbe(work, env, program);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(showSjis(maskDates(r.out)), showSjis(reportHeader("probe.txt", " -Q -L ") + kProbeReported));
}

TEST(ConfigurationPlaces, TheSystemConfigurationDirectory) {
    // The system's directory is made to hold a kanvet.cfg for one run only, in a mount namespace of its
    // own; where that cannot be done (no privilege, no such directory), there is nothing to check. The
    // program of the build tree looks in the directory of its configured prefix; the program built for
    // the Debian package (where the build has one of its own) looks in /etc.
    struct Program {
        std::string binary;
        std::string system;
    };
    std::vector<Program> programs{{KANVET_BINARY, KANVET_SYSCONFDIR}};
#ifdef KANVET_PACKAGE_BINARY
    programs.push_back({KANVET_PACKAGE_BINARY, KANVET_PACKAGE_SYSCONFDIR});
#endif
    if (access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "no unshare";
    for (const Program& p : programs) {
        SCOPED_TRACE(p.binary + " " + p.system);
        struct stat st;
        if (stat(p.system.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        // The directory that stands in for it holds the dynamic loader's cache too, for a stand-in /etc.
        TempDir etc;
        etc.write("kanvet.cfg", kConfiguration);
        std::error_code ignored;
        std::filesystem::copy_file(p.system + "/ld.so.cache", etc.file("ld.so.cache"), ignored);
        TempDir work;
        work.write("probe.txt", kProbe);
        RunOptions run;
        run.cwd = work.path();
        run.stdinDevNull = true;
        run.program = "/usr/bin/unshare";
        run.env = {"XDG_CONFIG_HOME", "HOME"};  // neither is set: the user's place is skipped
        const std::string script = "mount --bind \"$0\" \"$1\" 2>/dev/null || exit 125; shift; exec \"$@\"";
        const std::vector<std::string> args{"--mount", "sh",     "-c", script, etc.path(),
                                            p.system,  p.binary, "-Q", "-L",   "probe.txt"};
        RunResult r = runKanvet(args, run);
        if (r.exitCode == 125 || (r.exitCode == 1 && r.out.empty() && r.err.find("unshare") != std::string::npos))
            GTEST_SKIP() << "no mount namespace here: " << r.err;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(showSjis(r.err), showSjis(structureMessage(p.system + "/kanvet.cfg")));
        EXPECT_EQ(showSjis(maskDates(r.out)), showSjis(reportHeader("probe.txt", " -Q -L ")));

        // The user's configuration comes before it.
        TempDir home;
        writeFile(home.path() + "/.config/kanvet/kanvet.cfg", crlf(sj(u8"[Kanvet.Cfg]\n")));
        run.env = {"XDG_CONFIG_HOME", "HOME=" + home.path()};
        r = runKanvet(args, run);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(showSjis(maskDates(r.out)), showSjis(reportHeader("probe.txt", " -Q -L ") + kProbeReported));
    }
}

TEST(ConfigurationPlaces, AConfigurationThatIsThereButCannotBeOpenedEndsTheRun) {
    // Only a missing file, a missing directory on the way or a directory count as no configuration;
    // any other failure to open one is reported and ends the run before the report header.
    struct Case {
        const char* name;
        const char* place;  // relative to the scratch directory, which is the current one; "xdg/" is XDG_CONFIG_HOME
        enum { File, Unreadable, Directory, FileOnTheWay } kind;
        long maxOpenFiles;
        bool ends;
    };
    const Case cases[] = {
        {"unreadable in the current directory", "kanvet.cfg", Case::Unreadable, -1, true},
        {"unreadable in the user's directory", "xdg/kanvet/kanvet.cfg", Case::Unreadable, -1, true},
        {"no descriptor left to open it", "kanvet.cfg", Case::File, 4, true},
        {"a directory", "kanvet.cfg", Case::Directory, -1, false},
        {"a file where a directory is on the way", "xdg/kanvet", Case::FileOnTheWay, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Another user must be able to reach the files of an unprivileged run.
        chmod(dir.path().c_str(), 0755);
        const std::string root = std::filesystem::canonical(dir.path()).string() + "/";
        const std::string path = root + c.place;
        if (c.kind == Case::Directory) {
            std::filesystem::create_directories(path);
        } else {
            writeFile(path, kConfiguration);
        }
        if (c.kind == Case::Unreadable) {
            chmod(path.c_str(), 0);
            if (geteuid() != 0 && access(path.c_str(), R_OK) == 0) GTEST_SKIP() << "this user reads mode 000";
        }
        for (const auto& sub : {"xdg", "xdg/kanvet"})
            if (std::filesystem::is_directory(root + sub)) chmod((root + sub).c_str(), 0755);
        dir.write("probe.txt", kProbe);
        chmod(dir.file("probe.txt").c_str(), 0644);
        RunOptions run;
        run.cwd = dir.path();
        run.stdinDevNull = true;
        run.env = {"XDG_CONFIG_HOME=" + root + "xdg"};
        run.maxOpenFiles = c.maxOpenFiles;
        run.asNobody = c.kind == Case::Unreadable;
        RunResult r = runKanvet({"-Q", "-L", "probe.txt"}, run);
        if (run.asNobody && r.exitCode == kCannotRunAsNobody) continue;  // nothing to learn here
        if (c.ends) {
            const std::string shown = std::string(c.place).starts_with("xdg/") ? path : std::string(c.place);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(showSjis(r.err), showSjis(kCannotOpen + " : " + shown + "\r\n"));
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(showSjis(maskDates(r.out)), showSjis(reportHeader("probe.txt", " -Q -L ") + kProbeReported));
        }
    }
}

}  // namespace
