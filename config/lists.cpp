// The four character lists of the configuration file. They only grow and live for the whole run.
#include "config/lists.h"

#include <algorithm>
#include <vector>

namespace {

struct ConversionPair {
    SjisChar key;
    SjisChar value;
};

std::vector<ConversionPair> conversionList;  // [漢字変換]
std::vector<SjisChar> specialKanjiList;      // [特殊漢字]
std::vector<SjisChar> skipCharList;          // [読み飛ばし]
std::vector<SjisChar> specialHiraganaList;   // [特殊平仮名]

// Returns true when code is an entry of list.
bool contains(const std::vector<SjisChar>& list, SjisChar code) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

}  // namespace

void addConversionPair(SjisChar key, SjisChar value) { conversionList.push_back({key, value}); }

SjisChar convertChar(SjisChar code) {
    for (const ConversionPair& pair : conversionList)
        if (pair.key == code) return pair.value;
    return code;
}

void addSpecialKanji(SjisChar code) { specialKanjiList.push_back(code); }

void addSkipChar(SjisChar code) { skipCharList.push_back(code); }

void addSpecialHiragana(SjisChar code) { specialHiraganaList.push_back(code); }

bool isJoiningKanjiMark(std::optional<CharClass> previous, const char* p) {
    if (previous != Kanji) return false;
    if (!contains(specialKanjiList, charAt(p))) return false;
    return charClassAt(sjisAdvance(p, 1)) == Kanji;
}

bool isSkipChar(const char* p) { return contains(skipCharList, charAt(p)); }

bool isSpecialHiragana(SjisChar code) { return contains(specialHiraganaList, code); }

void clearConfigurationLists() {
    conversionList.clear();
    specialKanjiList.clear();
    skipCharList.clear();
    specialHiraganaList.clear();
}
