// The option table, flags and the options text.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "driver/options.h"

using namespace kanvet;

namespace {

// Checks the option table, the lookup of an argument and the effect of applying a row: findOption
// yields the row, and applyOption inverts its flag and appends the argument to the text. Flags and
// text outlive a test, so tests that read them reset them first.
TEST(Options, TableRowsAndDefaults) {
    std::set<int> flagsSeen;
    for (const OptionEntry& row : kOptionTable) {
        EXPECT_EQ(std::strlen(row.description), 34u) << row.text;
        EXPECT_EQ(std::strlen(row.text), 2u);
        EXPECT_TRUE(flagsSeen.insert(row.flag).second) << row.text;
        // No row may own 14, yet optionFlag must still answer 0 for it below.
        EXPECT_NE(row.flag, 14);
    }
    setDefaultFlags();
    struct Case {
        int flag;
        int on;
    } defaults[] = {{FlagConvertKana, 1}, {FlagCheckLength, 1}, {FlagLengthOrder, 1}, {FlagFoldCase, 1},
                    {FlagDebug, 0},       {FlagWriteAll, 0},    {FlagSubstitute, 0},  {14, 0}};
    for (const Case& c : defaults) EXPECT_EQ(optionFlag(c.flag), c.on) << c.flag;
}

TEST(Options, FindOptionComparesWholeArgumentsExactly) {
    EXPECT_EQ(findOption("-A")->flag, FlagWriteAll);
    EXPECT_EQ(findOption("--")->flag, FlagCheckDashes);
    EXPECT_EQ(findOption("-D")->flag, FlagDebug);
    for (const char* bad : {"-a", "-d", "-AM", "-", "-x", "-?", "-o", "A", "-A "})
        EXPECT_EQ(findOption(bad), nullptr) << bad;
}

TEST(Options, ApplyOptionInvertsAndRecordsText) {
    setDefaultFlags();
    resetOptionText();
    EXPECT_STREQ(optionText(), " ");
    applyOption(findOption("-u"), "-u");
    EXPECT_EQ(optionFlag(FlagConvertKana), 0);
    applyOption(findOption("-A"), "-A");
    // The second -u inverts the flag back, 1 to 0 to 1, while the text keeps both occurrences.
    applyOption(findOption("-u"), "-u");
    EXPECT_EQ(optionFlag(FlagConvertKana), 1);
    EXPECT_EQ(optionFlag(FlagWriteAll), 1);
    EXPECT_STREQ(optionText(), " -u -A -u ");
    resetOptionText();
    setDefaultFlags();
}

}  // namespace
