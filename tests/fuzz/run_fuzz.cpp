// Fuzz target: a whole run of the program over a fuzzed option set, configuration file and dictionary.
//
// Input layout: 3 bytes of bits (bits 0-19: the options of the option table rows 0-19, given in
// table order; bit 20: the report goes to a file named with "-o"; bit 21: the dictionary is named a
// second time, after a further "-A"; bit 22: no configuration file), 2 bytes of configuration
// length (little-endian, taken modulo what is left plus one), the configuration file, the dictionary.
//
// The run ends through the platform's exit. The harness is linked with --wrap=exit, so that the
// exit of a run comes back here instead of ending the fuzzer; every run of these inputs must end
// with exit code 0.
#include <setjmp.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/lists.h"
#include "driver/check_run.h"
#include "driver/options.h"
#include "fuzz_input.h"
#include "match/substitution.h"
#include "support/memory.h"
#include "support/streams.h"

using namespace kanvet;

namespace {

jmp_buf runEnded;
bool inRun = false;
int runExitCode = -1;

// Returns the name of the configuration file the program looks for in its current directory
// (it is named after the program file, the target of /proc/self/exe).
const std::string& configurationName() {
    static std::string name;
    if (name.empty()) {
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) std::abort();
        exe[n] = '\0';
        HeapPtr<char> stripped(stripExtension(exe));
        HeapPtr<char> full(withExtension(stripped.get(), "cfg"));
        HeapPtr<char> base(baseName(full.get()));
        name = base.get();
    }
    return name;
}

// Returns the text with every line cut to at most n bytes (line feeds kept).
std::string cutLines(const std::string& text, std::size_t n) {
    std::string out;
    std::size_t column = 0;
    for (char c : text) {
        if (c == '\n') {
            column = 0;
        } else if (c != '\r' && column++ >= n) {
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// Returns the first n lines of text.
std::string firstLines(const std::string& text, int n) {
    std::size_t pos = 0;
    for (int i = 0; i < n && pos != std::string::npos; ++i) {
        pos = text.find('\n', pos);
        if (pos != std::string::npos) ++pos;
    }
    return pos == std::string::npos ? text : text.substr(0, pos);
}

}  // namespace

extern "C" [[noreturn]] void __real_exit(int code);

// The runs' exit comes back to the harness; every other exit (the fuzzer's own) is the real one.
extern "C" [[noreturn]] void __wrap_exit(int code) {
    if (inRun) {
        inRun = false;
        runExitCode = code;
        longjmp(runEnded, 1);
    }
    __real_exit(code);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in{data, size};
    std::uint32_t bits = in.byte();
    bits |= static_cast<std::uint32_t>(in.byte()) << 8;
    bits |= static_cast<std::uint32_t>(in.byte()) << 16;
    std::size_t configLength = in.byte();
    configLength |= static_cast<std::size_t>(in.byte()) << 8;
    configLength %= in.size + 1;
    std::string config = in.bytes(configLength);
    std::string dictionary = in.rest();

    bool substitute = false, exact = false, debug = false;
    std::vector<std::string> args{"kanvet"};
    for (int row = 0; row < kOptionCount; ++row) {
        if ((bits & (1u << row)) == 0) continue;
        args.emplace_back(kOptionTable[row].text);
        if (kOptionTable[row].flag == FlagSubstitute) substitute = true;
        if (kOptionTable[row].flag == FlagExactSubstitution) exact = true;
        if (kOptionTable[row].flag == FlagDebug) debug = true;
    }
    // Under "-D" every combination of substitutions is tried (each one writes its debug line), so
    // that search grows exponentially by design: keep such inputs small enough to finish. Every
    // other search settles what it cannot pass and takes polynomial time.
    if (substitute && !exact && debug) {
        config = firstLines(config, 8);
        dictionary = cutLines(dictionary, 12);
    }
    if ((bits & (1u << 20)) != 0) {
        args.emplace_back("-o");
        args.emplace_back("report.txt");
    }
    args.emplace_back("dictionary.txt");
    if ((bits & (1u << 21)) != 0) {
        args.emplace_back("-A");
        args.emplace_back("dictionary.txt");
    }

    const std::string& dir = scratchDirectory();
    // The user's configuration places lie in the scratch directory and stay empty, so that no
    // configuration of the machine's takes part in a run.
    setenv("XDG_CONFIG_HOME", (dir + "/places").c_str(), 1);
    setenv("HOME", (dir + "/places").c_str(), 1);
    std::string cfg = dir + "/" + configurationName();
    writeWholeFile(dir + "/dictionary.txt", dictionary);
    if ((bits & (1u << 22)) == 0) {
        writeWholeFile(cfg, config);
    } else {
        unlink(cfg.c_str());
    }
    unlink((dir + "/report.txt").c_str());

    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) std::abort();
    if (chdir(dir.c_str()) != 0) std::abort();
    runExitCode = -1;
    if (setjmp(runEnded) == 0) {
        inRun = true;
        runKanvet(static_cast<int>(args.size()), argv.data());
        inRun = false;
    }
    if (chdir(cwd) != 0) std::abort();
    if (runExitCode != 0) __builtin_trap();
    return 0;
}
