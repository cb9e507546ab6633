// Benchmark of checkLine over typical dictionary lines: one iteration is one line checked.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "text/lists.h"
#include "driver/check_run.h"
#include "driver/options.h"
#include "check/line_check.h"
#include "match/substitution.h"
#include "report/errors.h"
#include "sjis_literal.h"

using namespace kanvet;

namespace {

// Returns lines in the proportions of a real dictionary (and of bench/make-dictionary): mostly
// standard lines of kanji with okurigana, some katakana, letters and digits, compound lines,
// comments, and a few faulty lines of every kind.
const std::vector<std::string>& typicalLines() {
    static const std::vector<std::string> lines = [] {
        const std::u8string_view table[] = {
            u8"ひきだし\t引き出し:名詞\n",
            u8"とりあつかい\t取り扱い:サ変名詞\n",
            u8"しんかんせん\t新幹線:名詞\n",
            u8"かぶしきがいしゃ\t株式会社:名詞\n",
            u8"あたらしい\t新しい:形容詞\n",
            u8"うちあわせ\t打ち合わせ:名詞:サ変名詞\n",
            u8"こうそくどうろ\t高速道路:名詞\n",
            u8"もうしこみしょ\t申し込み書:名詞\n",
            u8"ききとりちょうさ\t聞き取り調査:サ変名詞\n",
            u8"ちゅうおうせん\t中央線:固有名詞\n",
            u8"たなか\t田中:人名\n",
            u8"おおさか\t大阪:地名\n",
            u8"すみやか\t速やか:形容動詞\n",
            u8"こーひー\tコーヒー:名詞\n",
            u8"ぱそこんきょうしつ\tパソコン教室:名詞\n",
            u8"しーでぃーばん\tＣＤ盤:名詞\n",
            u8"だいいっかい\t第１回:名詞\n",
            u8"にちべい\t日・米:名詞\n",
            u8"がっこう\t\"学校\":名詞\n",
            u8"ひき/だし\t引き/出し:名詞\n",
            u8"おもい/で\t思い/出:名詞\n",
            u8"; 追加分\n",
            u8"\n",
            u8"かんじがな\t漢字かな:名詞\n",  // mismatch
            u8"かxんじ\t漢字:名詞\n",         // invalid reading
            u8"かんじ\t:名詞\n",              // empty notation
            u8"かんじ 漢字:名詞\n",           // invalid line
            u8"か\t漢字体:名詞\n",            // notation longer than reading
        };
        std::vector<std::string> out;
        for (const auto& line : table) out.push_back(sj(line));
        return out;
    }();
    return lines;
}

// Checks one line per iteration with the flags as set; the line is copied first, since the
// check cuts its line feed.
void checkLines(benchmark::State& state) {
    const std::vector<std::string>& lines = typicalLines();
    char buffer[2048];
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& line = lines[i];
        std::memcpy(buffer, line.c_str(), line.size() + 1);
        benchmark::DoNotOptimize(checkLine(buffer));
        if (++i == lines.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// Starts from the defaults with empty lists and no substitutions, then sets the given flags.
void setUp(std::initializer_list<int> flags) {
    resetProcessState();
    for (int f : flags) setOptionFlag(f, optionFlag(f) != 0 ? 0 : 1);
}

// Adds the letter and digit readings and a reading for each kanji of the typical lines, as a
// configuration's [読み替え] section would.
void addTypicalSubstitutions() {
    const std::u8string_view pairs[][2] = {
        {u8"しー", u8"Ｃ"},   {u8"でぃー", u8"Ｄ"}, {u8"いち", u8"１"},   {u8"", u8"・"},       {u8"ひき", u8"引"},
        {u8"だ", u8"出"},     {u8"と", u8"取"},     {u8"あつか", u8"扱"}, {u8"しん", u8"新"},   {u8"かん", u8"幹"},
        {u8"せん", u8"線"},   {u8"かぶ", u8"株"},   {u8"しき", u8"式"},   {u8"かい", u8"会"},   {u8"しゃ", u8"社"},
        {u8"あたら", u8"新"}, {u8"う", u8"打"},     {u8"あ", u8"合"},     {u8"こう", u8"高"},   {u8"そく", u8"速"},
        {u8"どう", u8"道"},   {u8"ろ", u8"路"},     {u8"もう", u8"申"},   {u8"こ", u8"込"},     {u8"しょ", u8"書"},
        {u8"き", u8"聞"},     {u8"ちょう", u8"調"}, {u8"さ", u8"査"},     {u8"ちゅう", u8"中"}, {u8"おう", u8"央"},
        {u8"た", u8"田"},     {u8"なか", u8"中"},   {u8"おお", u8"大"},   {u8"さか", u8"阪"},   {u8"すみ", u8"速"},
        {u8"ばん", u8"盤"},   {u8"だい", u8"第"},   {u8"かい", u8"回"},   {u8"にち", u8"日"},   {u8"べい", u8"米"},
        {u8"がっ", u8"学"},   {u8"こう", u8"校"},   {u8"おも", u8"思"},   {u8"で", u8"出"},     {u8"かん", u8"漢"},
        {u8"じ", u8"字"},     {u8"きょう", u8"教"}, {u8"しつ", u8"室"},
    };
    for (const auto& p : pairs) addSubstitution(sj(p[0]).c_str(), sj(p[1]).c_str());
}

// Default options.
void BM_CheckLineDefaults(benchmark::State& state) {
    setUp({});
    checkLines(state);
}
BENCHMARK(BM_CheckLineDefaults);

// Strict symbols, joined special kanji, skipped characters and the dash check.
void BM_CheckLineStrict(benchmark::State& state) {
    setUp({FlagStrictSymbols, FlagJoinSpecialKanji, FlagSkipChars, FlagCheckDashes});
    addSpecialKanji(0x8396);  // ヶ
    addSkipChar(0x8145);      // ・
    checkLines(state);
}
BENCHMARK(BM_CheckLineStrict);

// Reading substitution with strict symbols ("-Y -K").
void BM_CheckLineSubstitution(benchmark::State& state) {
    setUp({FlagSubstitute, FlagStrictSymbols});
    addTypicalSubstitutions();
    checkLines(state);
}
BENCHMARK(BM_CheckLineSubstitution);

// Exact reading substitution ("-Y -X"): every kanji must be covered by a substitution.
void BM_CheckLineExactSubstitution(benchmark::State& state) {
    setUp({FlagSubstitute, FlagExactSubstitution});
    addTypicalSubstitutions();
    checkLines(state);
}
BENCHMARK(BM_CheckLineExactSubstitution);

}  // namespace
