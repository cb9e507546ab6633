// The option table, the flags, the options text, the help screen and the usage message.
#include "driver/options.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "driver/identity.h"
#include "support/memory.h"
#include "support/process.h"
#include "support/streams.h"
#include "support/text_buffer.h"

namespace kanvet {

// Descriptions are Shift-JIS, padded with blanks to 34 bytes so the help screen's state column lines up.
const OptionEntry kOptionTable[kOptionCount] = {
    // デバッグ用動作
    {"-D", FlagDebug, 0, "\x83\x66\x83\x6f\x83\x62\x83\x4f\x97\x70\x93\xae\x8d\xec                    "},
    // 漢字を"で囲んでいるかチェック
    {"-W", FlagRequireQuotes, 0,
     "\x8a\xbf\x8e\x9a\x82\xf0\"\x82\xc5\x88\xcd\x82\xf1\x82\xc5\x82\xa2\x82\xe9\x82\xa9\x83\x60\x83\x46\x83\x62\x83\x4e     "},
    // 漢字のカタカナや半角をチェック
    {"-u", FlagConvertKana, 1,
     "\x8a\xbf\x8e\x9a\x82\xcc\x83\x4a\x83\x5e\x83\x4a\x83\x69\x82\xe2\x94\xbc\x8a\x70\x82\xf0\x83\x60\x83\x46\x83\x62\x83\x4e    "},
    // 旧字（ゑ,ヱ）を“え”とする
    {"-L", FlagConvertOldKana, 0,
     "\x8b\x8c\x8e\x9a\x81\x69\x82\xef,\x83\x91\x81\x6a\x82\xf0\x81\x67\x82\xa6\x81\x68\x82\xc6\x82\xb7\x82\xe9       "},
    // “・”を無視する
    {"-P", FlagSkipChars, 0, "\x81\x67\x81\x45\x81\x68\x82\xf0\x96\xb3\x8e\x8b\x82\xb7\x82\xe9                  "},
    // 記号を厳格にチェックする
    {"-K", FlagStrictSymbols, 0,
     "\x8b\x4c\x8d\x86\x82\xf0\x8c\xb5\x8a\x69\x82\xc9\x83\x60\x83\x46\x83\x62\x83\x4e\x82\xb7\x82\xe9          "},
    // 漢字[ヵ,ヶ]漢字を漢字とする
    {"-G", FlagJoinSpecialKanji, 0,
     "\x8a\xbf\x8e\x9a[\x83\x95,\x83\x96]\x8a\xbf\x8e\x9a\x82\xf0\x8a\xbf\x8e\x9a\x82\xc6\x82\xb7\x82\xe9       "},
    // アラビア数字を記号としない
    {"-N", FlagArabicAsKanji, 0,
     "\x83\x41\x83\x89\x83\x72\x83\x41\x90\x94\x8e\x9a\x82\xf0\x8b\x4c\x8d\x86\x82\xc6\x82\xb5\x82\xc8\x82\xa2        "},
    // 見出し・漢字の文字数をチェック
    {"-s", FlagCheckLength, 1,
     "\x8c\xa9\x8f\x6f\x82\xb5\x81\x45\x8a\xbf\x8e\x9a\x82\xcc\x95\xb6\x8e\x9a\x90\x94\x82\xf0\x83\x60\x83\x46\x83\x62\x83\x4e    "},
    // 文字数が、見出し≧漢字かチェック
    {"-j", FlagLengthOrder, 1,
     "\x95\xb6\x8e\x9a\x90\x94\x82\xaa\x81\x41\x8c\xa9\x8f\x6f\x82\xb5\x81\x86\x8a\xbf\x8e\x9a\x82\xa9\x83\x60\x83\x46\x83\x62\x83\x4e  "},
    // 平仮名・片仮名と－の混合をチェック
    {"--", FlagCheckDashes, 0,
     "\x95\xbd\x89\xbc\x96\xbc\x81\x45\x95\xd0\x89\xbc\x96\xbc\x82\xc6\x81\x7c\x82\xcc\x8d\xac\x8d\x87\x82\xf0\x83\x60\x83\x46\x83\x62\x83\x4e"},
    // 漢字の読み替えを行ないチェック
    {"-Y", FlagSubstitute, 0,
     "\x8a\xbf\x8e\x9a\x82\xcc\x93\xc7\x82\xdd\x91\xd6\x82\xa6\x82\xf0\x8d\x73\x82\xc8\x82\xa2\x83\x60\x83\x46\x83\x62\x83\x4e    "},
    // 読み替え時に大文字小文字を同一視
    {"-z", FlagFoldCase, 1,
     "\x93\xc7\x82\xdd\x91\xd6\x82\xa6\x8e\x9e\x82\xc9\x91\xe5\x95\xb6\x8e\x9a\x8f\xac\x95\xb6\x8e\x9a\x82\xf0\x93\xaf\x88\xea\x8e\x8b  "},
    // 読み替え時に漢字も厳格にチェック
    {"-X", FlagExactSubstitution, 0,
     "\x93\xc7\x82\xdd\x91\xd6\x82\xa6\x8e\x9e\x82\xc9\x8a\xbf\x8e\x9a\x82\xe0\x8c\xb5\x8a\x69\x82\xc9\x83\x60\x83\x46\x83\x62\x83\x4e  "},
    // エラーしていない行も出力
    {"-A", FlagWriteAll, 0,
     "\x83\x47\x83\x89\x81\x5b\x82\xb5\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x8d\x73\x82\xe0\x8f\x6f\x97\xcd          "},
    // エラー情報を抑制
    {"-E", FlagSuppressErrors, 0, "\x83\x47\x83\x89\x81\x5b\x8f\xee\x95\xf1\x82\xf0\x97\x7d\x90\xa7                  "},
    // エラー情報を詳しく出力
    {"-M", FlagExplain, 0,
     "\x83\x47\x83\x89\x81\x5b\x8f\xee\x95\xf1\x82\xf0\x8f\xda\x82\xb5\x82\xad\x8f\x6f\x97\xcd            "},
    // 動作状況を％単位で表示する
    {"-q", FlagPercent, 0,
     "\x93\xae\x8d\xec\x8f\xf3\x8b\xb5\x82\xf0\x81\x93\x92\x50\x88\xca\x82\xc5\x95\x5c\x8e\xa6\x82\xb7\x82\xe9        "},
    // 動作状況表示を抑制する
    {"-Q", FlagQuiet, 0,
     "\x93\xae\x8d\xec\x8f\xf3\x8b\xb5\x95\x5c\x8e\xa6\x82\xf0\x97\x7d\x90\xa7\x82\xb7\x82\xe9            "},
    // チェックにかかった時間を表示する
    {"-T", FlagTiming, 0,
     "\x83\x60\x83\x46\x83\x62\x83\x4e\x82\xc9\x82\xa9\x82\xa9\x82\xc1\x82\xbd\x8e\x9e\x8a\xd4\x82\xf0\x95\x5c\x8e\xa6\x82\xb7\x82\xe9  "},
};

namespace {

// The options text grows as options are given; it starts as one blank. It is kept terminated.
TextBuffer optionsText;

// The byte after the text is set to zero through reserve(1) instead of being pushed, so it is not
// part of the text. optionText() hands out the buffer's block as a C string, so every append has
// to end this way.
void appendOptionText(std::string_view text) {
    optionsText.append(text);
    *optionsText.reserve(1) = '\0';
}

}  // namespace

// Four rows default to 1 (-u, -s, -j and -z) and the other rows to 0. This has to run before the
// first applyOption(), which inverts whatever value it finds; running it later would undo the
// options already given. The options text is left alone.
void setDefaultFlags() {
    for (const OptionEntry& row : kOptionTable) setOptionFlag(row.flag, row.defaultValue);
}

// The whole argument is compared, case included: "-q" and "-Q" find different rows, while a
// cluster such as "-us" finds none. "--" is a row of its own, and "--help" does not match it.
const OptionEntry* findOption(const char* arg) {
    for (const OptionEntry& row : kOptionTable)
        if (std::strcmp(row.text, arg) == 0) return &row;
    // Callers must test for this before applyOption(), which reads the row unconditionally.
    return nullptr;
}

// An option toggles its flag, so "-u" turns a check off, since its default is 1, and a second "-u"
// turns it on again. The text records each use, not the outcome: after a reset, "-u -u" leaves "
// -u -u " although the flag is back at 1.
void applyOption(const OptionEntry* row, const char* arg) {
    invertOptionFlag(row->flag);
    appendOptionText(arg);
    appendOptionText(" ");
}

// Before the first reset or option the buffer is empty and may have no block yet, so a literal
// blank stands in for it. Otherwise the pointer leads into the buffer, and a later append may move
// the text, so fetch it again after one.
const char* optionText() { return optionsText.length != 0 ? optionsText.block.get() : " "; }

// Goes through appendOptionText() so that the single blank is terminated too. That blank also
// leads the options added later: "-L" then gives " -L ".
void resetOptionText() {
    optionsText.clear();
    appendOptionText(" ");
}

void appendHelpScreen(TextBuffer& out) {
    // Each formatted line passes through this buffer. A table row needs about 63 bytes, with 34
    // for the description and at most 6 for the state; snprintf would cut a longer line and still
    // terminate it.
    char line[256];
    // Program : %s [flg] -o 出力ファイル名  入力ファイル名
    std::snprintf(line, sizeof line,
                  "Program : %s [flg] -o \x8f\x6f\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc  "
                  "\x93\xfc\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\n",
                  kTitle);
    // The length is measured in the buffer because snprintf returns the untruncated length, which
    // could run past the end of a cut line.
    out.append(line, std::strlen(line));
    std::snprintf(line, sizeof line, "                   %s  %s\n", kVersion, kNotice);
    out.append(line, std::strlen(line));
    out.append("     [flg]\n");
    // Starts at 1, so row 0, "-D", works as an option but is not listed. Moving another row to the
    // front would hide that one instead.
    for (int i = 1; i < kOptionCount; ++i) {
        // The state comes from the live flag, not from defaultValue: once "-u" has been applied,
        // its row shows しない.
        const OptionEntry& row = kOptionTable[i];
        // する / しない
        std::snprintf(line, sizeof line, "          %s : %s     [%s]\n", row.text, row.description,
                      optionFlag(row.flag) != 0 ? "\x82\xb7\x82\xe9" : "\x82\xb5\x82\xc8\x82\xa2");
        out.append(line, std::strlen(line));
    }
    // [動作]
    out.append("     [\x93\xae\x8d\xec]\n");
    // ＷＸII・IIIの辞書テキスト形式をチェックする
    out.append(
        "          \x82\x76\x82\x77II\x81\x45III\x82\xcc\x8e\xab\x8f\x91\x83\x65\x83\x4c\x83\x58\x83\x67"
        "\x8c\x60\x8e\xae\x82\xf0\x83\x60\x83\x46\x83\x62\x83\x4e\x82\xb7\x82\xe9\n");
    // 入・出力ファイル名が指定されない時は、標準入出力を用いる。
    out.append(
        "          \x93\xfc\x81\x45\x8f\x6f\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa\x8e\x77"
        "\x92\xe8\x82\xb3\x82\xea\x82\xc8\x82\xa2\x8e\x9e\x82\xcd\x81\x41\x95\x57\x8f\x80\x93\xfc\x8f\x6f"
        "\x97\xcd\x82\xf0\x97\x70\x82\xa2\x82\xe9\x81\x42\n");
}

void showHelp() {
    TextBuffer text;
    appendHelpScreen(text);
    putBytes(standardError(), text.view());
    exitProgram(0);
}

// Control does not come back, so a line naming the faulty argument, such as the one from
// appendLongOptionProblem(), must be written before this call.
void showUsage() {
    TextBuffer text;
    text.append("Usage: ");
    text.append(kTitle);
    text.append(" [-(etc. flag)] [-?] [-o OutFileName] InFileName...\n");
    writeMessage(text.view());
    exitProgram(1);
}

}  // namespace kanvet
