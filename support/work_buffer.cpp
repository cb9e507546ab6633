// Reusable work buffers: grown by the checked allocator, never shrunk, so memory stays flat.
#include "support/work_buffer.h"

#include <cstring>

#include "support/memory.h"

namespace kanvet {

namespace {

constexpr std::size_t kMinimumCapacity = 256;

}  // namespace

char* reserveWork(WorkBuffer& buffer, std::size_t size) {
    if (size <= buffer.capacity) return buffer.block.get();
    std::size_t capacity = buffer.capacity * 2;
    if (capacity < size) capacity = size;
    if (capacity < kMinimumCapacity) capacity = kMinimumCapacity;
    // The contents are not kept: the old block goes before the new one is taken, so no copy is made.
    buffer.block.reset();
    buffer.capacity = 0;
    buffer.block.reset(static_cast<char*>(checkedMalloc(capacity)));
    buffer.capacity = capacity;
    return buffer.block.get();
}

char* copyToWork(WorkBuffer& buffer, const char* text, std::size_t length) {
    // strnlen stops at a NUL or at length, so text needs no terminator within length bytes.
    return copyBytesToWork(buffer, text, strnlen(text, length));
}

char* copyBytesToWork(WorkBuffer& buffer, const char* text, std::size_t length) {
    // The extra byte is for the terminator. text must not point into this buffer: growing frees
    // the block, and memcpy allows no overlap.
    char* p = reserveWork(buffer, length + 1);
    std::memcpy(p, text, length);
    p[length] = '\0';
    return p;
}

}  // namespace kanvet
