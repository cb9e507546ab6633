// Fuzz-harness helpers shared by the targets.
#include "fuzz_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "driver/options.h"

using namespace kanvet;

// Sets up state for the fuzz targets. Option flags start from their defaults and are toggled by
// bit, raw bytes are cut to one line, and files go into a directory that is made once and removed
// at exit.
void setFlagsFromBits(std::uint32_t bits) {
    setDefaultFlags();
    for (int flag = 0; flag < kFlagCount; ++flag) {
        if (flag == 14 || (bits & (1u << flag)) == 0) continue;
        setOptionFlag(flag, optionFlag(flag) != 0 ? 0 : 1);
    }
}

std::string asReadLine(std::string_view bytes) {
    std::string line;
    for (char c : bytes) {
        if (c == '\r') continue;
        // Tested before the append, so the 2048th kept byte is dropped even when it is the line
        // feed. Dropped carriage returns don't count.
        if (c == '\0' || c == '\x1a' || line.size() == 2047) break;
        line.push_back(c);
        if (c == '\n') break;
    }
    return line;
}

namespace {

std::string scratch;

void removeScratch() {
    // The error_code overload keeps a failed removal from throwing during exit.
    std::error_code ec;
    if (!scratch.empty()) std::filesystem::remove_all(scratch, ec);
}

}  // namespace

const std::string& scratchDirectory() {
    if (scratch.empty()) {
        char tmpl[] = "/tmp/kanvet-fuzz-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) std::abort();
        scratch = tmpl;
        std::atexit(removeScratch);
    }
    return scratch;
}

void writeWholeFile(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    while (!bytes.empty()) {
        // A write may take only part of the bytes, so the loop continues with the rest.
        ssize_t w = ::write(fd, bytes.data(), bytes.size());
        if (w <= 0) std::abort();
        bytes.remove_prefix(static_cast<std::size_t>(w));
    }
    ::close(fd);
}
