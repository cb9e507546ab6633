// Checked allocation and the text helpers.
#include "support/memory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/process.h"

namespace kanvet {

namespace {

#ifdef KANVET_FAULT_INJECTION
std::uint64_t allocations = 0;
std::uint64_t failAt = 0;
bool failAtRead = false;

// Returns true when this allocation is the one the test asked to fail.
bool injectedFailure() {
    // The variable is read once, at the first allocation; a later change to it has no effect.
    if (!failAtRead) {
        failAtRead = true;
        const char* v = std::getenv("KANVET_FAIL_ALLOC");
        // Text that does not start with a number gives 0, which makes no allocation fail.
        failAt = v != nullptr ? std::strtoull(v, nullptr, 10) : 0;
    }
    // Counted before the comparison, so the first allocation is number 1: a setting of 3 fails the
    // third call alone, and the fourth succeeds again.
    ++allocations;
    return failAt != 0 && allocations == failAt;
}
#else
constexpr bool injectedFailure() { return false; }
#endif

// Writes the two-line out-of-memory message and ends the program with exit code 1. The message is
// made on the stack: the heap has just refused a block.
[[noreturn]] void outOfMemory(const char* format, std::size_t a, std::size_t b) {
    char message[256];
    int n = std::snprintf(message, sizeof message, "%s: %s\n",
                          "\x83\x81\x83\x82\x83\x8a\x81\x5b\x95\x73\x91\xab\x81\x49", std::strerror(ENOMEM));
    // If the first line failed or was cut short, the request is written over it from the start.
    // This also keeps n below the buffer size, so that room cannot wrap round.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof message) n = 0;
    char* request = message + n;
    const std::size_t room = sizeof message - static_cast<std::size_t>(n);
    // A second number of all one bits (kNone, declared below) marks a format with a single %zu.
    if (b == static_cast<std::size_t>(-1))
        std::snprintf(request, room, format, a);
    else
        std::snprintf(request, room, format, a, b);
    writeExitMessage(message);
    exitProgram(1);
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

}  // namespace

#ifdef KANVET_FAULT_INJECTION
std::uint64_t allocationCount() { return allocations; }
#endif

void* checkedCalloc(std::size_t size) {
    // A request for 0 bytes asks for 1, since calloc may answer 0 with a null pointer, which would
    // be taken for exhaustion. The message still names the size the caller gave.
    void* p = injectedFailure() ? nullptr : std::calloc(1, size == 0 ? 1 : size);
    if (p == nullptr) outOfMemory("     calloc(%zu,%zu)\n", 1, size);
    return p;
}

void* checkedMalloc(std::size_t size) {
    void* p = injectedFailure() ? nullptr : std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) outOfMemory("     malloc(%zu)\n", size, kNone);
    return p;
}

void* checkedRealloc(void* block, std::size_t size) {
    // A null block makes this a plain allocation. Size 0 is raised to 1 because realloc might
    // otherwise free the block and return null.
    void* p = injectedFailure() ? nullptr : std::realloc(block, size == 0 ? 1 : size);
    if (p == nullptr) outOfMemory("     realloc(%zu)\n", size, kNone);
    return p;
}

void* checkedTableCalloc(std::size_t size) {
    void* p = injectedFailure() ? nullptr : std::calloc(1, size == 0 ? 1 : size);
    if (p == nullptr) outOfMemory("     farcalloc(%zu,%zu)\n", 1, size);
    return p;
}

void* checkedTableMalloc(std::size_t size) {
    void* p = injectedFailure() ? nullptr : std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) outOfMemory("     famcalloc(%zu)\n", size, kNone);
    return p;
}

void freeIfSet(void* block) {
    if (block != nullptr) std::free(block);
}

char* dupString(const char* text) {
    std::size_t n = std::strlen(text);
    char* p = static_cast<char*>(checkedMalloc(n + 1));
    std::memcpy(p, text, n + 1);
    return p;
}

char* dupStringN(const char* text, std::size_t n) {
    // strnlen looks at no more than n bytes, so text needs no terminator when it holds at least n.
    std::size_t k = strnlen(text, n);
    char* p = static_cast<char*>(checkedMalloc(k + 1));
    std::memcpy(p, text, k);
    p[k] = '\0';
    return p;
}

char* concatStrings(const char* a, const char* b) {
    std::size_t na = std::strlen(a), nb = std::strlen(b);
    char* p = static_cast<char*>(checkedMalloc(na + nb + 1));
    std::memcpy(p, a, na);
    // The extra byte is b's terminator, which ends the joined text.
    std::memcpy(p + na, b, nb + 1);
    return p;
}

char* stripExtension(const char* path) {
    char* copy = dupString(path);
    char* dot = std::strrchr(copy, '.');
    char* slash = std::strrchr(copy, '/');
    // The length counts the full stop: "a/b.txt" becomes "a/b" (".txt" is 4), while "b.html" (5)
    // and "a.d/b" (the stop precedes the slash) stay whole. A name such as ".rc" becomes empty.
    if (dot != nullptr && (slash == nullptr || slash < dot) && std::strlen(dot) <= 4) *dot = '\0';
    return copy;
}

char* shrinkString(char* text) { return static_cast<char*>(checkedRealloc(text, std::strlen(text) + 1)); }

}  // namespace kanvet
