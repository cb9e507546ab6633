// Checked allocation (fatal on exhaustion), release operations and the text helpers that build new texts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kanvet {

// Every allocator below either returns a block or ends the program with the two-line
// out-of-memory message and exit code 1; callers never test the result.

// Returns a zero-filled block of size bytes from the ordinary heap.
void* checkedCalloc(std::size_t size);
// Returns an uninitialised block of size bytes from the ordinary heap.
void* checkedMalloc(std::size_t size);
// Returns the block resized to size bytes (possibly moved), contents kept up to the smaller size.
void* checkedRealloc(void* block, std::size_t size);
// The substitution table's blocks: the same as checkedCalloc and checkedMalloc, but a failure
// names the request "farcalloc" and "famcalloc".
// Returns a zero-filled block of size bytes.
void* checkedTableCalloc(std::size_t size);
// Returns an uninitialised block of size bytes.
void* checkedTableMalloc(std::size_t size);

// Releases a block of any allocator above; a null pointer is ignored.
void freeIfSet(void* block);

// Returns a new copy of text.
char* dupString(const char* text);
// Returns a new copy of at most the first n bytes of text, terminated.
char* dupStringN(const char* text, std::size_t n);
// Returns a new text holding a followed by b.
char* concatStrings(const char* a, const char* b);
// Returns a new copy of path without its extension (a full stop after the last "/",
// followed by at most three bytes).
char* stripExtension(const char* path);
// Returns the text's block shrunk to its length plus one; the old pointer is no longer valid.
char* shrinkString(char* text);

// RAII owner of a block from one of the checked allocators; Release is the family's release operation.
template <typename T, void (*Release)(void*)>
class OwnedBlock {
  public:
    OwnedBlock() = default;
    explicit OwnedBlock(T* p) : p_(p) {}
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;
    OwnedBlock(OwnedBlock&& o) noexcept : p_(o.release()) {}
    OwnedBlock& operator=(OwnedBlock&& o) noexcept {
        reset(o.release());
        return *this;
    }
    ~OwnedBlock() { Release(p_); }
    // Returns the block.
    T* get() const { return p_; }
    // Returns the block and gives up its ownership.
    T* release() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    // Releases the block held and takes p.
    void reset(T* p = nullptr) {
        if (p != p_) {
            Release(p_);
            p_ = p;
        }
    }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T* p_ = nullptr;
};

// Owner of a block from any allocator above (released with freeIfSet).
template <typename T>
using HeapPtr = OwnedBlock<T, freeIfSet>;

#ifdef KANVET_FAULT_INJECTION
// Test-only: the number of allocations made so far, and the number of the allocation
// that is made to fail (0 = none). Set from the environment variable KANVET_FAIL_ALLOC.
std::uint64_t allocationCount();
#endif

}  // namespace kanvet
