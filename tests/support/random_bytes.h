// Test helper: random byte strings weighted towards chosen edge bytes, from a seeded generator.
#pragma once

#include <cstddef>
#include <random>
#include <span>
#include <string>

// Returns a random byte string of at most maxLength bytes without NUL: about a third of its
// bytes are any byte, the others are drawn from edges.
inline std::string randomBytes(std::mt19937& rng, std::size_t maxLength, std::span<const unsigned char> edges) {
    std::uniform_int_distribution<std::size_t> len(0, maxLength);
    std::uniform_int_distribution<int> pick(0, 2);
    std::uniform_int_distribution<int> anyByte(1, 255);
    std::uniform_int_distribution<std::size_t> edge(0, edges.size() - 1);
    std::string s(len(rng), '\0');
    for (char& c : s) c = static_cast<char>(pick(rng) == 0 ? anyByte(rng) : edges[edge(rng)]);
    return s;
}
