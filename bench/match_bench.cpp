// Benchmark of matchReading over typical dictionary pairs: one iteration is one match.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "text/lists.h"
#include "driver/options.h"
#include "match/matcher.h"
#include "sjis_literal.h"

using namespace kanvet;

namespace {

struct Pair {
    std::string reading, notation;
};

// Returns typical pairs: a few kanji and a few kana, readings of 4 to 12 characters, some mismatches.
const std::vector<Pair>& typicalPairs() {
    static const std::vector<Pair> pairs = [] {
        const std::u8string_view table[][2] = {
            {u8"ひきだし", u8"引き出し"},         {u8"とりあつかい", u8"取り扱い"},
            {u8"かんじかな", u8"漢字かな"},       {u8"さんかげつ", u8"三ヶ月"},
            {u8"しんかんせん", u8"新幹線"},       {u8"おもいで", u8"思い出"},
            {u8"たべもの", u8"食べ物"},           {u8"かぶしきがいしゃ", u8"株式会社"},
            {u8"あたらしい", u8"新しい"},         {u8"うちあわせ", u8"打ち合わせ"},
            {u8"こうそくどうろ", u8"高速道路"},   {u8"ひとりぼっち", u8"独りぼっち"},
            {u8"もうしこみしょ", u8"申し込み書"}, {u8"ききとりちょうさ", u8"聞き取り調査"},
            {u8"ちゅうおうせん", u8"中央線"},     {u8"しーでぃーばん", u8"ＣＤ盤"},
            {u8"だいいっかい", u8"第１回"},       {u8"おしいれのなか", u8"押し入れの中"},
            {u8"かんじがな", u8"漢字かな"},       {u8"とあつかりい", u8"取り扱い"},
            {u8"まちがいさがし", u8"間違い探し"}, {u8"うけつけまどぐち", u8"受付窓口"},
        };
        std::vector<Pair> out;
        for (const auto& row : table) out.push_back({sj(row[0]), sj(row[1])});
        return out;
    }();
    return pairs;
}

// Runs matchReading over the table, one pair per iteration.
void runMatches(benchmark::State& state) {
    const std::vector<Pair>& pairs = typicalPairs();
    std::size_t i = 0;
    for (auto _ : state) {
        const Pair& p = pairs[i];
        benchmark::DoNotOptimize(matchReading(p.reading.c_str(), p.notation.c_str()));
        if (++i == pairs.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_MatchReadingDefaults(benchmark::State& state) {
    clearConfigurationLists();
    setDefaultFlags();
    runMatches(state);
}

// -K -G -N -P with an entry in each list the matcher asks.
void BM_MatchReadingStrictWithLists(benchmark::State& state) {
    clearConfigurationLists();
    addSpecialKanji(charAt(sj(u8"ヶ").c_str()));
    addSkipChar(charAt(sj(u8"・").c_str()));
    addSpecialHiragana(charAt(sj(u8"ー").c_str()));
    setDefaultFlags();
    for (int flag : {FlagStrictSymbols, FlagJoinSpecialKanji, FlagArabicAsKanji, FlagSkipChars}) setOptionFlag(flag, 1);
    runMatches(state);
    clearConfigurationLists();
    setDefaultFlags();
}

}  // namespace

BENCHMARK(BM_MatchReadingDefaults);
BENCHMARK(BM_MatchReadingStrictWithLists);
