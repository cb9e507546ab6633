// The sixteen-byte searches and the pairing of lead bytes agree with byte-wise walks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "support/byte_scan.h"

using namespace kanvet;

namespace {

using Stops = byte_scan::AnyOf<'"', '\n', 0>;
using Leads = byte_scan::InRanges<0x81, 0x9F, 0xE0, 0xFC>;

// Returns the second bytes of pairs walked byte by byte: a byte that starts a character and
// is a lead byte takes the byte after it.
std::uint64_t walkedSecondBytes(std::uint64_t lead, bool* carry) {
    std::uint64_t second = 0;
    bool taken = *carry;
    for (int i = 0; i < 64; ++i) {
        if (taken) {
            second |= std::uint64_t{1} << i;
            taken = false;
        } else {
            taken = (lead >> i & 1) != 0;
        }
    }
    *carry = taken;
    return second;
}

TEST(ByteScan, PairSecondBytesFollowTheWalk) {
    std::mt19937_64 rng(64);
    const std::uint64_t edges[] = {0,
                                   ~std::uint64_t{0},
                                   1,
                                   std::uint64_t{1} << 63,
                                   0x5555555555555555ULL,
                                   0xAAAAAAAAAAAAAAAAULL,
                                   0x7FFFFFFFFFFFFFFFULL,
                                   0xFFFFFFFF00000000ULL};
    for (int i = 0; i < 20000; ++i) {
        // Dense masks make long runs of lead bytes, sparse ones short runs.
        std::uint64_t lead = i < 8 ? edges[i] : (i % 3 == 0 ? rng() | rng() : i % 3 == 1 ? rng() : rng() & rng());
        for (bool carryIn : {false, true}) {
            bool walkedCarry = carryIn, carry = carryIn;
            std::uint64_t expected = walkedSecondBytes(lead, &walkedCarry);
            ASSERT_EQ(byte_scan::pairSecondBytes(lead, &carry), expected) << std::hex << lead << " " << carryIn;
            ASSERT_EQ(carry, walkedCarry) << std::hex << lead << " " << carryIn;
        }
    }
}

TEST(ByteScan, MasksAtEveryPositionAndLength) {
    // Every block position of ranges of 0 to 40 bytes, read from blocks of exactly the range's
    // size so that a read outside it is a sanitizer fault.
    const char alphabet[] = {'a', '"', '\n', '\0', '\x81', '\x9f', '\xa0', '\xe0', '\xfc', '\xfd', '\x80'};
    std::mt19937 rng(16);
    for (int length = 1; length <= 40; ++length) {
        for (int round = 0; round < 20; ++round) {
            std::unique_ptr<char[]> owner(new char[static_cast<std::size_t>(length)]);
            char* text = owner.get();
            for (int i = 0; i < length; ++i) text[i] = alphabet[rng() % sizeof alphabet];
            for (int start = 0; start < length; ++start) {
                const char* block = text + start;
                const char* end = text + length;
                std::ptrdiff_t n = std::min<std::ptrdiff_t>(byte_scan::kBlock, end - block);
                ASSERT_EQ(byte_scan::maskAt<Stops>(text, block, end), byte_scan::shortMask<Stops>(block, n));
                ASSERT_EQ(byte_scan::maskAt<Leads>(text, block, end), byte_scan::shortMask<Leads>(block, n));
            }
        }
    }
}

}  // namespace
