// Reusable work buffers for the texts the line check makes and drops again on every line.
#pragma once

#include <cstddef>

namespace kanvet {

// A grow-only block from the checked allocator; it lives until the program ends.
struct WorkBuffer {
    char* data = nullptr;
    std::size_t capacity = 0;
};

// Returns the buffer's block, grown to hold at least size bytes; its contents are not kept.
char* reserveWork(WorkBuffer& buffer, std::size_t size);
// Returns the buffer's block holding the first length bytes of text, terminated.
char* copyToWork(WorkBuffer& buffer, const char* text, std::size_t length);
// Returns the buffer's block holding the length bytes of text (which hold no NUL), terminated.
char* copyBytesToWork(WorkBuffer& buffer, const char* text, std::size_t length);

}  // namespace kanvet
