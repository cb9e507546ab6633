// Reusable work buffers for the texts the line check makes and drops again on every line.
#pragma once

#include <cstddef>

#include "support/text_buffer.h"

namespace kanvet {

// A work buffer is a text buffer used through the functions below: each use replaces its contents,
// its block only grows, and it lives until the program ends, so memory stays flat.
using WorkBuffer = TextBuffer;

// Returns the buffer's block, grown to hold at least size bytes; its contents are not kept.
char* reserveWork(WorkBuffer& buffer, std::size_t size);
// Returns the buffer's block holding the first length bytes of text, terminated.
char* copyToWork(WorkBuffer& buffer, const char* text, std::size_t length);
// Returns the buffer's block holding the length bytes of text (which hold no NUL), terminated.
char* copyBytesToWork(WorkBuffer& buffer, const char* text, std::size_t length);

}  // namespace kanvet
