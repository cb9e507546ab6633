// The one growable byte buffer: texts assembled before they are written (converted texts, tool formats,
// the options text, the kept progress text) and, through support/work_buffer.h, the line check's work buffers.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "support/memory.h"

namespace kanvet {

// Bytes appended at the end; the block grows by doubling and is released with the buffer.
struct TextBuffer {
    HeapPtr<char> block;
    std::size_t length = 0;
    std::size_t capacity = 0;

    // Makes room for n more bytes; returns the place where they go.
    char* reserve(std::size_t n) {
        if (length + n > capacity) {
            std::size_t want = capacity < 256 ? 256 : capacity * 2;
            while (want < length + n) want *= 2;
            block.reset(static_cast<char*>(checkedRealloc(block.release(), want)));
            capacity = want;
        }
        return block.get() + length;
    }
    // Appends n bytes.
    void append(const char* bytes, std::size_t n) {
        if (n == 0) return;
        std::memcpy(reserve(n), bytes, n);
        length += n;
    }
    // Appends a byte range.
    void append(std::string_view text) { append(text.data(), text.size()); }
    // Appends one byte.
    void push(char c) {
        *reserve(1) = c;
        ++length;
    }
    // Appends n as a decimal number.
    void appendNumber(unsigned long long n) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        char* p = reserve(static_cast<std::size_t>(count));
        while (count > 0) *p++ = digits[--count];
        length = static_cast<std::size_t>(p - block.get());
    }
    // Returns the bytes held.
    std::string_view view() const { return {block.get(), length}; }
    // Forgets the bytes held; the block is kept for reuse.
    void clear() { length = 0; }
};

}  // namespace kanvet
