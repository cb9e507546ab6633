// The line check: split the line, recognise its kind, check the reading/notation pairs the kind defines.
#include "check/line_check.h"

#include <cstring>

#include "check/field_check.h"
#include "report/errors.h"
#include "support/flags.h"
#include "support/streams.h"
#include "text/split.h"

namespace kanvet {

namespace {

// What the line check does with one kind of line.
struct KindRule {
    const char* debugText;  // written to standard output under -D
    int pairCount;          // reading/notation pairs to check; each only when the one before passed
    int pairs[2][2];        // field numbers of reading and notation
    ErrorCode fault;        // added for a kind without pairs that is faulty (ErrorNone: the line passes)
};

// Indexed by LineKind.
constexpr KindRule kKindRules[] = {
    // 不正行
    {"Debug:\x95s\x90\xb3\x8ds\n", 0, {}, ErrorInvalidLine},
    // コメント行
    {"Debug:\x83R\x83\x81\x83\x93\x83g\x8ds\n", 0, {}, ErrorNone},
    // 標準行
    {"Debug:\x95W\x8f\x80\x8ds\n", 1, {{0, 1}}, ErrorNone},
    // 連語行
    {"Debug:\x98"
     "A\x8c\xea\x8ds\n",
     2,
     {{0, 2}, {1, 3}},
     ErrorNone},
    // ＡＩ行
    {"Debug:\x82`\x82h\x8ds\n", 2, {{0, 2}, {1, 4}}, ErrorNone},
};

constexpr int kKindCount = static_cast<int>(sizeof kKindRules / sizeof kKindRules[0]);

// The field table shared by every line check: nothing to reset, since a line's rows are only read
// up to that line's field count.
FieldTable lineFields;

// Returns true when the line of the table passes; the faults found go to the list being recorded.
bool checkFields(const FieldTable& table, LineKind kind) {
    if (kind < 0 || kind >= kKindCount) return failWith(ErrorProgram);
    const KindRule& rule = kKindRules[kind];
    if (optionFlag(FlagDebug)) writeStdout(rule.debugText);
    if (rule.fault != ErrorNone) return failWith(rule.fault);

    for (int i = 0; i < rule.pairCount; ++i) {
        const FieldEntry& reading = table.rows[rule.pairs[i][0]];
        const FieldEntry& notation = table.rows[rule.pairs[i][1]];
        if (!checkFieldPair({reading.start, static_cast<std::size_t>(reading.byteLength)},
                            {notation.start, static_cast<std::size_t>(notation.byteLength)}))
            return false;
    }
    return true;
}

}  // namespace

LineResult checkLine(char* line) { return checkLine(line, std::strlen(line)); }

LineResult checkLine(char* line, std::size_t length) {
    FieldTable& table = lineFields;
    return checkSplitLine(table, splitFieldsForCheck(line, length, table));
}

LineResult checkSplitLineByRules(const FieldTable& table, int count) {
    LineResult result;
    result.kind = matchTemplate(table, count);
    FaultRecording recording(result.faults);
    result.ok = checkFields(table, result.kind);
    // A line that passes has no faults, whatever the variants tried on the way to it found.
    if (result.ok) result.faults.count = 0;
    return result;
}

}  // namespace kanvet
