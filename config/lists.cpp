// The four character lists of the configuration file. They only grow and live for the whole run.
// Each list keeps its entries in file order, duplicates included; membership is also kept in a
// bit set so that the queries asked for every character of every line cost one look-up.
#include "config/lists.h"

#include <cstring>

#include "support/memory.h"

namespace kanvet {

std::uint8_t gSpecialKanjiBits[kCodeBitsetBytes];
std::uint8_t gSkipCharBits[kCodeBitsetBytes];
std::uint8_t gSpecialHiraganaBits[kCodeBitsetBytes];

namespace {

struct ConversionPair {
    SjisChar key;
    SjisChar value;
};

// A growable sequence from the checked allocator.
template <typename T>
struct Sequence {
    T* items = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;

    void append(const T& item) {
        if (count == capacity) {
            capacity = capacity == 0 ? 16 : capacity * 2;
            items = static_cast<T*>(checkedRealloc(items, capacity * sizeof(T)));
        }
        items[count++] = item;
    }
    void clear() {
        freeIfSet(items);
        items = nullptr;
        count = capacity = 0;
    }
};

Sequence<ConversionPair> conversionList;  // [漢字変換]
Sequence<SjisChar> specialKanjiList;      // [特殊漢字]
Sequence<SjisChar> skipCharList;          // [読み飛ばし]
Sequence<SjisChar> specialHiraganaList;   // [特殊平仮名]

// Appends code to list and marks it in bits.
void addTo(Sequence<SjisChar>& list, std::uint8_t* bits, SjisChar code) {
    list.append(code);
    bits[code >> 3] = static_cast<std::uint8_t>(bits[code >> 3] | 1u << (code & 7));
}

}  // namespace

void addConversionPair(SjisChar key, SjisChar value) { conversionList.append({key, value}); }

SjisChar convertChar(SjisChar code) {
    for (std::size_t i = 0; i < conversionList.count; ++i)
        if (conversionList.items[i].key == code) return conversionList.items[i].value;
    return code;
}

void addSpecialKanji(SjisChar code) { addTo(specialKanjiList, gSpecialKanjiBits, code); }

void addSkipChar(SjisChar code) { addTo(skipCharList, gSkipCharBits, code); }

void addSpecialHiragana(SjisChar code) { addTo(specialHiraganaList, gSpecialHiraganaBits, code); }

bool isJoiningKanjiMark(std::optional<CharClass> previous, const char* p) {
    if (previous != Kanji) return false;
    if (!codeInBitset(gSpecialKanjiBits, charAt(p))) return false;
    return charClassAt(sjisAdvance(p, 1)) == Kanji;
}

void clearConfigurationLists() {
    conversionList.clear();
    specialKanjiList.clear();
    skipCharList.clear();
    specialHiraganaList.clear();
    std::memset(gSpecialKanjiBits, 0, sizeof gSpecialKanjiBits);
    std::memset(gSkipCharBits, 0, sizeof gSkipCharBits);
    std::memset(gSpecialHiraganaBits, 0, sizeof gSpecialHiraganaBits);
}

}  // namespace kanvet
