// The exit path's connection to the streams and the terminal: the process module sits below them,
// so it reaches them through the functions set here.
#include "driver/exit_path.h"

#include <cstdlib>

#include "support/memory.h"
#include "driver/input_warnings.h"
#include "support/process.h"
#include "support/replaced_files.h"
#include "support/streams.h"
#include "support/terminal.h"
#include "support/writer.h"

namespace kanvet {

namespace {

// Marks the start of the end, writes out and closes every stream and restores the terminal; what
// closing writes (a failure message) is written out last.
void closeEverything() {
    beginExit();
    flushAllStreams();
    closeStreams();
    restoreTerminal();
    flushAllStreams();
}

bool outputIsFile() { return !outputIsStdout(); }

bool endOutputs(bool keep) {
    if (keep) return commitReplacements();
    discardReplacements();
    return true;
}

#ifdef KANVET_FAULT_INJECTION
void writeCounts() {
    if (const char* v = std::getenv("KANVET_COUNT"); v != nullptr && *v == '1') {
        printStderr("KANVET_COUNT allocations=%llu writes=%llu\n", static_cast<unsigned long long>(allocationCount()),
                    static_cast<unsigned long long>(writeCallCount()));
    }
}
#endif

}  // namespace

void connectExitPath() {
    ExitStreams streams;
    streams.closeAll = closeEverything;
    streams.flushAll = flushAllStreams;
    streams.writeLost = writeFailureSeen;
    streams.outputIsFile = outputIsFile;
    streams.writeMessage = writeMessage;
    streams.writeError = writeStderr;
    streams.endOutputs = endOutputs;
    streams.writeClosingNote = warnTrailingArguments;
#ifdef KANVET_FAULT_INJECTION
    streams.writeCounts = writeCounts;
#endif
    connectExitStreams(streams);
}

}  // namespace kanvet
