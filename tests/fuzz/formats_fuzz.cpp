// Fuzz target: whole runs with the long options: the same dictionary (Shift-JIS or UTF-8) and
// configuration checked once in every format, and each output read back.
//
// Input layout: 3 bytes of bits (bits 0-19: the options of the option table rows 0-19, given in
// table order), 1 byte of long options (bit 0: --encoding=utf-8; bit 1: --exit-code; bit 2:
// --duplicates; bit 3: --no-config instead of --config=FILE), 2 bytes of configuration length
// (little-endian, taken modulo what is left plus one), the configuration file, the dictionary.
//
// Every run must end with exit code 0 (2 under --exit-code when a line is faulty), the same in
// every format. The json output is valid JSON Lines with the members in order; the gnu output is
// exactly one line per fault of the json records ("エラー" for a faulty line without faults under
// -E, a note after each under -M); the clean output is a subsequence of the input's lines.
#include <setjmp.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../support/json_value.h"
#include "driver/check_run.h"
#include "driver/options.h"
#include "fuzz_input.h"

using namespace kanvet;

namespace {

jmp_buf runEnded;
bool inRun = false;
int runExitCode = -1;

// Returns the bytes of a file ("" when it cannot be read).
std::string readWholeFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Returns text split at LF, each line without it (a last line without one included).
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Runs the program with args (the program's name first) in the current directory; returns its
// exit code.
int runProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    runExitCode = -1;
    if (setjmp(runEnded) == 0) {
        inRun = true;
        runKanvet(static_cast<int>(args.size()), argv.data());
        inRun = false;
    }
    return runExitCode;
}

// Returns true when text is a decimal number from 1 to most.
bool lineNumberIn(const std::string& text, unsigned long long most) {
    if (text.empty() || text.size() > 19 || text[0] == '0') return false;
    unsigned long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n <= most;
}

// Returns the input's lines as the reader takes them: cut at a 0x1A, every CR dropped, a UTF-8
// input's leading byte order mark skipped.
std::vector<std::string> inputLines(std::string dictionary, bool utf8) {
    if (std::size_t end = dictionary.find('\x1a'); end != std::string::npos) dictionary.resize(end);
    if (utf8 && dictionary.compare(0, 3, "\xEF\xBB\xBF") == 0) dictionary.erase(0, 3);
    std::string dropped;
    for (char c : dictionary)
        if (c != '\r') dropped.push_back(c);
    return linesOf(dropped);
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
    const std::uint8_t longBits = in.byte();
    std::size_t configLength = in.byte();
    configLength |= static_cast<std::size_t>(in.byte()) << 8;
    configLength %= in.size + 1;
    const std::string config = in.bytes(configLength);
    const std::string dictionary = in.rest();
    const bool utf8 = (longBits & 1) != 0;
    const bool exitCode = (longBits & 2) != 0;

    // Each option given inverts its flag's default.
    std::vector<std::string> options;
    bool explain = false, suppress = false;
    for (int row = 0; row < kOptionCount; ++row) {
        const bool given = (bits & (1u << row)) != 0;
        const bool on = given != (kOptionTable[row].defaultValue != 0);
        if (kOptionTable[row].flag == FlagExplain) explain = on;
        if (kOptionTable[row].flag == FlagSuppressErrors) suppress = on;
        if (given) options.emplace_back(kOptionTable[row].text);
    }
    if (utf8) options.emplace_back("--encoding=utf-8");
    if (exitCode) options.emplace_back("--exit-code");
    if ((longBits & 4) != 0) options.emplace_back("--duplicates");
    options.emplace_back((longBits & 8) != 0 ? "--no-config" : "--config=fuzz.cfg");

    const std::string& dir = scratchDirectory();
    setenv("XDG_CONFIG_HOME", (dir + "/places").c_str(), 1);
    setenv("HOME", (dir + "/places").c_str(), 1);
    setenv("LC_ALL", "C", 1);
    writeWholeFile(dir + "/dictionary.txt", dictionary);
    writeWholeFile(dir + "/fuzz.cfg", config);
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) std::abort();
    if (chdir(dir.c_str()) != 0) std::abort();

    // Each format into a file of its own; json without -A, so that its records are the faulty lines.
    std::string outputs[4];
    int codes[4];
    const char* const formats[] = {"report", "gnu", "json", "clean"};
    for (int f = 0; f < 4; ++f) {
        const std::string out = std::string("out-") + formats[f];
        unlink(out.c_str());
        std::vector<std::string> args{"kanvet"};
        for (const std::string& o : options)
            if (!(f == 2 && o == "-A")) args.push_back(o);
        args.push_back(std::string("--format=") + formats[f]);
        args.push_back("-o");
        args.push_back(out);
        args.push_back("dictionary.txt");
        codes[f] = runProgram(args);
        outputs[f] = readWholeFile(out);
    }
    if (chdir(cwd) != 0) std::abort();
    for (int f = 0; f < 4; ++f)
        if (codes[f] != codes[0] || !(codes[f] == 0 || (exitCode && codes[f] == 2))) __builtin_trap();

    // json: one valid object per line, its members in order, a line number within the input.
    const unsigned long long lastLine = 1 + static_cast<unsigned long long>(std::count(dictionary.begin(), dictionary.end(), '\n'));
    std::string gnuFromJson;
    for (const std::string& line : linesOf(outputs[2])) {
        std::optional<JsonValue> record = parseJson(line);
        if (!record || record->type != JsonValue::Type::Object) __builtin_trap();
        if (record->keys() != std::vector<std::string>{"file", "line", "kind", "text", "faults"}) __builtin_trap();
        const JsonValue* number = record->get("line");
        const JsonValue* faults = record->get("faults");
        if (record->get("file")->text != "dictionary.txt" || number->type != JsonValue::Type::Number ||
            faults->type != JsonValue::Type::Array)
            __builtin_trap();
        const std::string lineText = std::to_string(static_cast<unsigned long long>(number->number));
        if (!lineNumberIn(lineText, lastLine)) __builtin_trap();
        const std::string head = "dictionary.txt:" + lineText + ": ";
        if (faults->items.empty()) {
            if (!suppress) __builtin_trap();
            gnuFromJson += head + "\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC\n";  // エラー
        }
        for (const JsonValue& fault : faults->items) {
            if (fault.keys() != std::vector<std::string>{"code", "title", "detail"}) __builtin_trap();
            gnuFromJson += head + fault.get("title")->text + "\n";
            if (explain) gnuFromJson += head + "note: " + fault.get("detail")->text + "\n";
        }
    }
    // gnu: exactly those lines.
    if (outputs[1] != gnuFromJson) __builtin_trap();
    // clean: the input's lines, in their order, each with its line end.
    const std::vector<std::string> lines = inputLines(dictionary, utf8);
    std::size_t next = 0;
    const std::string lineEnd = utf8 ? "\n" : "\r\n";
    for (std::size_t at = 0; at < outputs[3].size();) {
        std::size_t end = outputs[3].find(lineEnd, at);
        if (end == std::string::npos) __builtin_trap();
        const std::string line = outputs[3].substr(at, end - at);
        while (next < lines.size() && lines[next] != line) ++next;
        if (next == lines.size()) __builtin_trap();
        ++next;
        at = end + lineEnd.size();
    }
    return 0;
}
