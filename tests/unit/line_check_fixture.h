// Test helpers for the checks: a fixture that resets the process state, flag and pair case
// tables, the error list as a vector, and a capture of what the checks write to standard output.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "text/lists.h"
#include "driver/check_run.h"
#include "driver/options.h"
#include "match/substitution.h"
#include "report/errors.h"
#include "support/streams.h"

using namespace kanvet;

// Flag numbers and the values a case sets them to.
using Flags = std::vector<std::pair<int, int>>;

// One reading/notation pair, the flags it is checked under, the answer and the errors listed.
struct PairCase {
    const char* name;
    std::string reading;
    std::string notation;
    Flags flags;
    bool ok;
    std::vector<int> errors;
};

// The list that the checks a test calls record their faults in.
inline ErrorList& testFaults() {
    static ErrorList list;
    return list;
}

// Empties the test's list and makes it the one the checks record in.
inline void clearErrors() {
    testFaults() = ErrorList{};
    recordFaultsIn(&testFaults());
}

// Resets flags, error list, configuration lists and substitution table before every test.
class CheckStateTest : public ::testing::Test {
  protected:
    void SetUp() override { resetCheckState(); }
    void TearDown() override { resetCheckState(); }

    static void resetCheckState() {
        resetProcessState();
        clearErrors();
    }

    // Sets each flag of the list to the given value.
    static void apply(const Flags& flags) {
        for (const auto& [flag, value] : flags) setOptionFlag(flag, value);
    }
};

// Returns the codes of the test's list, in list order.
inline std::vector<int> listedErrors() {
    const ErrorList& list = testFaults();
    return std::vector<int>(list.codes, list.codes + list.count);
}

// Runs body with standard output sent to a scratch file and returns the bytes written to it.
// Returns false in *usable when standard output is a terminal (its text is then converted).
template <typename Body>
std::string captureStdout(Body body, bool* usable) {
    *usable = isatty(1) != 1;
    flushAllStreams();
    std::fflush(stdout);
    char path[] = "/tmp/kanvet-unit-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) std::abort();
    int saved = dup(1);
    dup2(fd, 1);
    body();
    flushAllStreams();
    dup2(saved, 1);
    close(saved);
    std::string bytes;
    lseek(fd, 0, SEEK_SET);
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
    close(fd);
    unlink(path);
    return bytes;
}
