// Which recorded signal the program acts on when several arrive before its next safe point.
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "support/process.h"

using namespace kanvet;

namespace {

TEST(RecordedSignals, ARequestToTerminateOutweighsAnInterrupt) {
    // The signals in the order they arrive, and the one the next safe point acts on: an interrupt
    // pending when SIGTERM, SIGHUP or SIGQUIT comes gives way to it (the run ends by that signal),
    // and an interrupt after one of them changes nothing.
    struct Case {
        std::vector<int> arrive;
        int recorded;
    } cases[] = {
        {{SIGINT}, SIGINT},
        {{SIGINT, SIGINT}, SIGINT},
        {{SIGINT, SIGTERM}, SIGTERM},
        {{SIGINT, SIGHUP}, SIGHUP},
        {{SIGINT, SIGQUIT}, SIGQUIT},
        {{SIGTERM, SIGINT}, SIGTERM},
        {{SIGHUP, SIGINT, SIGINT}, SIGHUP},
        {{SIGTERM, SIGHUP}, SIGHUP},
    };
    for (const Case& c : cases) {
        pendingSignal = 0;
        for (int sig : c.arrive) onInterrupt(sig);
        EXPECT_EQ(pendingSignal, c.recorded) << testing::PrintToString(c.arrive);
    }
    pendingSignal = 0;
}

}  // namespace
