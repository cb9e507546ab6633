// The configuration file loader: header, sections, data lines, structure messages and progress.
#include "check/loader.h"

#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "match/substitution.h"
#include "report/progress.h"
#include "support/flags.h"
#include "support/memory.h"
#include "support/process.h"
#include "support/sjis.h"
#include "support/streams.h"
#include "support/terminal.h"
#include "support/terminal_text.h"
#include "support/text_buffer.h"
#include "support/text_codec.h"
#include "support/writer.h"
#include "support/work_buffer.h"
#include "support/writer.h"
#include "text/lists.h"
#include "text/quotes.h"
#include "text/split.h"

namespace kanvet {

namespace {

// The loader's state between lines; 8 only names the header row of the bracket table.
enum ConfigSection : std::uint8_t {
    BeforeHeader = 0,         // no header read yet
    OutsideSection = 1,       // after the header, or after a refused bracket line
    KanjiConversion = 2,      // [漢字変換]
    SpecialKanji = 3,         // [特殊漢字]
    SkipChars = 4,            // [読み飛ばし]
    SpecialHiragana = 5,      // [特殊平仮名]
    NonConversion = 6,        // [非変換]
    ReadingSubstitution = 7,  // [読み替え]
    HeaderRow = 8,            // [Kanvet.Cfg]
};

// One known bracket line: a line that begins with text is that header or section.
struct SectionName {
    ConfigSection section;
    std::string_view text;
};

// The known bracket lines in the order a line is compared with them.
constexpr SectionName kSectionNames[] = {
    {HeaderRow, "[Kanvet.Cfg]"},
    {KanjiConversion, "[\x8a\xbf\x8e\x9a\x95\xcf\x8a\xb7]"},          // [漢字変換]
    {SpecialKanji, "[\x93\xc1\x8e\xea\x8a\xbf\x8e\x9a]"},             // [特殊漢字]
    {SkipChars, "[\x93\xc7\x82\xdd\x94\xf2\x82\xce\x82\xb5]"},        // [読み飛ばし]
    {SpecialHiragana, "[\x93\xc1\x8e\xea\x95\xbd\x89\xbc\x96\xbc]"},  // [特殊平仮名]
    {NonConversion, "[\x94\xf1\x95\xcf\x8a\xb7]"},                    // [非変換]
    {ReadingSubstitution, "[\x93\xc7\x82\xdd\x91\xd6\x82\xa6]"},      // [読み替え]
};

// The structure message: "設定ファイル（" name "）の構造（" line "行目）が正しくありません！\n".
constexpr const char* kStructureHead = "\x90\xdd\x92\xe8\x83\x74\x83\x40\x83\x43\x83\x8b\x81\x69";
constexpr const char* kStructureMiddle = "\x81\x6a\x82\xcc\x8d\x5c\x91\xa2\x81\x69";
constexpr const char* kStructureTail =
    "\x8d\x73\x96\xda\x81\x6a\x82\xaa\x90\xb3\x82\xb5\x82\xad\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x49\n";

// A read takes at most kLineBufferSize - 1 bytes; longer lines arrive in pieces.
constexpr std::size_t kLineBufferSize = 1024;

// What one call of loadConfiguration works with.
struct LoadContext {
    const char* name;           // the file name as received, for messages and progress
    InputStream* in;            // the open configuration file
    ConfigSection state;        // BeforeHeader at the start of every call
    long lineNumber;            // of the line (piece) being handled
    HeapPtr<FieldTable> table;  // made at the first table line, reused for every later one
};

// Returns the field table of the load, made zero-filled when first needed.
FieldTable& fieldTable(LoadContext& ctx) {
    if (!ctx.table) ctx.table.reset(static_cast<FieldTable*>(checkedCalloc(sizeof(FieldTable))));
    return *ctx.table.get();
}

// Returns the known bracket line that line begins with, or nullptr for an unlisted one.
const SectionName* findSectionName(const char* line) {
    std::string_view text(line);
    for (const SectionName& row : kSectionNames)
        if (text.starts_with(row.text)) return &row;
    return nullptr;
}

// Applies a bracket line to the state; returns true when the line is fine.
bool handleBracketLine(LoadContext& ctx, const char* line) {
    const SectionName* row = findSectionName(line);
    if (row == nullptr) {
        // An unlisted bracket line leaves the current section; before the header there is none.
        if (ctx.state != BeforeHeader) ctx.state = OutsideSection;
        return false;
    }
    if (row->section == HeaderRow) {
        bool first = ctx.state == BeforeHeader;
        ctx.state = OutsideSection;
        return first;
    }
    if (ctx.state == BeforeHeader) return false;
    ctx.state = row->section;
    return true;
}

// Work buffers of the substitution lines: the key with its doubled quotes made single, and the
// folded texts. They grow to the longest line and are kept.
WorkBuffer unescapedKeyWork;
WorkBuffer foldedReplacementWork;
WorkBuffer foldedKeyWork;

// Returns the bytes of the field where they lie in the line (the split ends a line at its first
// NUL, so a field holds none).
std::string_view fieldBytes(const FieldEntry& field) {
    return {field.start, static_cast<std::size_t>(field.byteLength)};
}

// Returns true when text is made only of double-byte characters that folding keeps.
inline bool foldKeepsWhole(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    // Two characters a step while four bytes are left, then one.
    while (end - p >= 4 && kFoldKeptCodes.has(p[0], p[1]) && kFoldKeptCodes.has(p[2], p[3])) p += 4;
    while (end - p >= 2 && kFoldKeptCodes.has(p[0], p[1])) p += 2;
    return p == end;
}

// Returns text as folded for comparing: text itself when folding keeps every character of it,
// else its folded form in work.
std::string_view foldedText(std::string_view text, WorkBuffer& work) {
    if (foldKeepsWhole(text)) return text;
    char* copy = reserveWork(work, 3 * text.size() + 5);
    char* folded = copy + text.size() + 1;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    const char* end = foldForCompareInto(folded, copy);
    return {folded, static_cast<std::size_t>(end - folded)};
}

// Stores a reading substitution from the first two fields of a table line. Both fields are
// taken exactly as the split delimits them: the replacement as written; the key without one
// pair of enclosing quotes and with its doubled quotes made single, as a notation is prepared.
// The texts are read where they lie in the line (which has room to be read past its end); only a
// key with quotes inside, and a text that folding changes, are copied.
void addSubstitutionFromFields(const FieldEntry& first, const FieldEntry& second) {
    std::string_view replacement = fieldBytes(first);
    std::string_view key = fieldBytes(second);
    const bool fold = optionFlag(FlagFoldCase) != 0;
    // Most keys are kanji: folding keeps them, and they hold no quote to strip or make single.
    const bool keyKept = fold && foldKeepsWhole(key);
    // The common line: kana for kanji, both kept by folding and read where they lie.
    if (keyKept && foldKeepsWhole(replacement)) {
        addPaddedSubstitution(replacement, key);
        return;
    }
    bool inLine = true;
    if (!keyKept) {
        if (key.size() >= 2 && key.front() == '"' && key.back() == '"') key = key.substr(1, key.size() - 2);
        if (key.find('"') != std::string_view::npos) {
            char* copy = copyBytesToWork(unescapedKeyWork, key.data(), key.size());
            key = unescapeQuotesInPlace(copy);
            inLine = false;
        }
        if (fold) {
            const char* const unfolded = key.data();
            key = foldedText(key, foldedKeyWork);
            if (key.data() != unfolded) inLine = false;
        }
    }
    if (fold) {
        replacement = foldedText(replacement, foldedReplacementWork);
        if (replacement.data() != first.start) inLine = false;
    }
    if (inLine)
        addPaddedSubstitution(replacement, key);
    else
        addSubstitutionBytes(replacement, key);
}

// Handles a [漢字変換] data line; returns true when it holds one character, a TAB and one character.
bool handleConversionLine(LoadContext& ctx, char* line) {
    FieldTable& table = fieldTable(ctx);
    int count = splitFields(line, table);
    const FieldEntry& first = table.rows[0];
    const FieldEntry& second = table.rows[1];
    if (count < 2 || first.separator != '\t' || first.charCount != 1 || second.charCount != 1) return false;
    if (optionFlag(FlagSubstitute) && optionFlag(FlagConvertOldKana))
        addSubstitutionFromFields(first, second);
    else
        addConversionPair(charAt(second.start), charAt(first.start));
    return true;
}

// Returns where the run of double-byte characters that folding keeps, from p on, ends. Reads the
// byte after the one that ends it (the terminator has room after it).
inline const char* keptRunEnd(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    // Two characters a step, then the one that may be left.
    while (kFoldKeptCodes.has(u[0], u[1]) && kFoldKeptCodes.has(u[2], u[3])) u += 4;
    if (kFoldKeptCodes.has(u[0], u[1])) u += 2;
    return reinterpret_cast<const char*>(u);
}

// Stores the substitution of the common table line in one walk over it: both fields only double-byte
// characters that folding keeps, one TAB between them, the second not empty. Such a line holds no
// other separator and no quote (neither is a byte of those characters), so it splits into those two
// fields, and its texts are stored as they lie, whether folding is on or off. Returns false, having
// stored nothing, for any other line.
bool addKeptSubstitutionLine(const char* line) {
    const char* const tab = keptRunEnd(line);
    if (*tab != '\t') return false;
    const char* const end = keptRunEnd(tab + 1);
    if (end == tab + 1 || (*end != '\n' && *end != '\0')) return false;
    addPaddedSubstitution({line, static_cast<std::size_t>(tab - line)},
                          {tab + 1, static_cast<std::size_t>(end - (tab + 1))});
    return true;
}

// Handles a [読み替え] data line split into table; returns true when it holds a field, a TAB and a
// non-empty field.
bool handleSplitSubstitutionLine(char* line, FieldTable& table) {
    int count = splitFields(line, table);
    const FieldEntry& first = table.rows[0];
    const FieldEntry& second = table.rows[1];
    if (count < 2 || first.separator != '\t' || second.charCount < 1) return false;
    if (optionFlag(FlagSubstitute)) addSubstitutionFromFields(first, second);
    return true;
}

// Handles a [読み替え] data line; returns true when it holds a field, a TAB and a non-empty field.
bool handleSubstitutionLine(LoadContext& ctx, char* line) {
    if (optionFlag(FlagSubstitute) && addKeptSubstitutionLine(line)) return true;
    return handleSplitSubstitutionLine(line, fieldTable(ctx));
}

// Handles a data line of a single-character list; returns true when it holds one character
// (and its line feed). A line that holds no character at all (it starts with a zero byte)
// is refused too: listing the terminator would make every text end in a listed character.
bool handleCharacterLine(ConfigSection state, const char* line) {
    if (line[0] == '\0' || sjisLength(line) > 2) return false;
    SjisChar code = charAt(line);
    if (state == SpecialKanji)
        addSpecialKanji(code);
    else if (state == SkipChars)
        addSkipChar(code);
    else
        addSpecialHiragana(code);
    return true;
}

// Handles a data line by the current state; returns true when it is fine.
bool handleDataLine(LoadContext& ctx, char* line) {
    switch (ctx.state) {
    case KanjiConversion:
        return handleConversionLine(ctx, line);
    case ReadingSubstitution:
        return handleSubstitutionLine(ctx, line);
    case SpecialKanji:
    case SkipChars:
    case SpecialHiragana:
        return handleCharacterLine(ctx.state, line);
    default:
        // Before the header, outside a section and in [非変換] data lines are ignored.
        return true;
    }
}

// Handles one line (piece) by its first byte; returns true when it is fine.
bool handleLine(LoadContext& ctx, char* line) {
    switch (line[0]) {
    case '\n':
    case ';':
        return true;
    case '[':
        return handleBracketLine(ctx, line);
    default:
        return handleDataLine(ctx, line);
    }
}

// Returns true when the loader's progress is written at all.
bool progressShown() { return !optionFlag(FlagQuiet) && !outputIsStdout(); }

// Writes the progress text of the line just handled (percent: how much of the file it has read).
void showProgress(const LoadContext& ctx, int percent) {
    if (optionFlag(FlagPercent))
        showConfigurationProgress(ctx.name, percent, true);
    else
        showConfigurationProgress(ctx.name, ctx.lineNumber, false);
}

// Writes the structure message of the line being handled in the file at path.
void reportStructureProblem(const LoadContext& ctx, const char* path) {
    char tail[96];
    std::snprintf(tail, sizeof tail, "%s%ld%s", kStructureMiddle, ctx.lineNumber, kStructureTail);
    writeNamedMessage(kStructureHead, ctx.name, path, tail);
}

// The last load of a file, kept so that loading the same file again while it is unchanged
// reads nothing: the lists and the table already hold what it would add (adding an entry again
// changes neither), and its messages and progress are written again from what is kept here.
struct LoadRecord {
    bool usable = false;
    bool alone = false;  // the lists and the table were emptied right before the load
    HeapPtr<char> path;  // as received
    HeapPtr<char> name;  // as messages and progress show it
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    unsigned char flags[kFlagCount] = {};  // the options the load saw
    std::uint64_t listsRevision = 0;       // of the lists and the table when the load ended
    std::uint64_t tableRevision = 0;
    long lines = 0;
    TextBuffer problems;      // the line numbers (long) that had a structure message
    bool looksUtf8 = false;   // the file's bytes are valid UTF-8 and hold a byte above 0x7F
    TextBuffer percentSteps;  // under -q: PercentStep for each line whose percentage differs from the line before
};

// Under -q: from line on, the loader's progress shows percent.
struct PercentStep {
    long line;
    int percent;
};

// A file whose load leaves more than this many entries in either list is loaded afresh each time.
constexpr std::size_t kMostRecordedEntries = 4096;

LoadRecord lastLoad;

// Returns true when a and b are the same moment.
bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Appends the entry's bytes to list; returns false (the load is not kept) once the list is full.
template <typename Entry>
bool recordEntry(TextBuffer& list, const Entry& entry) {
    if (list.length >= kMostRecordedEntries * sizeof entry) return false;
    list.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    return true;
}

// Returns the index-th entry of list.
template <typename Entry>
Entry recordedEntry(const TextBuffer& list, std::size_t index) {
    Entry entry;
    std::memcpy(&entry, list.block.get() + index * sizeof entry, sizeof entry);
    return entry;
}

// Returns the number of entries in list.
template <typename Entry>
std::size_t recordedCount(const TextBuffer& list) {
    return list.length / sizeof(Entry);
}

// Starts the record of a load of the file st describes, about to be read; started is the time
// just before it was opened. A file changed so recently that a change made during the load might
// leave its modification time as it is now is not kept.
void beginRecord(const char* path, const char* name, const struct stat& st, const timespec& started, bool alone) {
    LoadRecord& r = lastLoad;
    r.usable = S_ISREG(st.st_mode) && st.st_mtim.tv_sec + 3 < started.tv_sec;
    r.alone = alone;
    r.path.reset(dupString(path));
    r.name.reset(dupString(name));
    r.device = st.st_dev;
    r.inode = st.st_ino;
    r.size = st.st_size;
    r.modified = st.st_mtim;
    r.changed = st.st_ctim;
    std::memcpy(r.flags, optionFlags, sizeof r.flags);
    r.lines = 0;
    r.problems.length = 0;
    r.percentSteps.length = 0;
}

// Notes the line just handled in the record: whether it had a structure message, and its percentage.
void recordLine(const LoadContext& ctx, bool problem, int percent) {
    LoadRecord& r = lastLoad;
    if (!r.usable) return;
    r.lines = ctx.lineNumber;
    if (problem && !recordEntry(r.problems, ctx.lineNumber)) r.usable = false;
    if (!optionFlag(FlagPercent)) return;
    std::size_t steps = recordedCount<PercentStep>(r.percentSteps);
    if (steps == 0 || recordedEntry<PercentStep>(r.percentSteps, steps - 1).percent != percent)
        if (!recordEntry(r.percentSteps, PercentStep{ctx.lineNumber, percent})) r.usable = false;
}

// Ends the record of the load just made: what the lists and the table hold now is what it left.
void endRecord() {
    lastLoad.listsRevision = configurationListsRevision();
    lastLoad.tableRevision = substitutionRevision();
}

// Returns true when loading path now would read the file of the last load unchanged, under the
// same options, into lists and a table that nothing has touched since (emptied first if alone).
bool lastLoadStands(const char* path, bool alone) {
    const LoadRecord& r = lastLoad;
    if (!r.usable || (alone && !r.alone) || std::strcmp(r.path.get(), path) != 0) return false;
    if (r.listsRevision != configurationListsRevision() || r.tableRevision != substitutionRevision()) return false;
    if (std::memcmp(r.flags, optionFlags, sizeof r.flags) != 0) return false;
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return st.st_dev == r.device && st.st_ino == r.inode && st.st_size == r.size && sameTime(st.st_mtim, r.modified) &&
           sameTime(st.st_ctim, r.changed);
}

// What a load's lines tell of the file's encoding.
struct EncodingTally {
    bool allUtf8 = true;
    bool highByte = false;

    void add(std::string_view line) {
        if (!allUtf8) return;
        for (char c : line)
            if (static_cast<unsigned char>(c) > 0x7F) {
                highByte = true;
                allUtf8 = isValidUtf8(line);
                return;
            }
    }
    bool looksUtf8() const { return allUtf8 && highByte; }
};

// Writes the hint for a file with a structure message whose bytes look like UTF-8 (path as opened).
void warnLooksLikeUtf8(const char* path) {
    TextBuffer text;
    text.append("kanvet: ");
    text.append(path);
    text.append(" looks like UTF-8: kanvet.cfg is read as Shift-JIS\n");
    writeRawStderr(text.view());
}

// Writes again what the last load wrote: its structure messages and, where shown, its progress,
// line by line as the load did.
void replayLastLoad() {
    const LoadRecord& r = lastLoad;
    LoadContext ctx{r.name.get(), nullptr, BeforeHeader, 1, {}};
    const std::size_t problems = recordedCount<long>(r.problems);
    std::size_t nextProblem = 0;
    if (!progressShown()) {
        for (; nextProblem < problems; ++nextProblem) {
            ctx.lineNumber = recordedEntry<long>(r.problems, nextProblem);
            reportStructureProblem(ctx, r.path.get());
        }
    } else {
        // The progress texts fit the terminal's width as it is now.
        measureProgressWidth();
        const std::size_t steps = recordedCount<PercentStep>(r.percentSteps);
        std::size_t nextStep = 0;
        int percent = -1;
        for (; ctx.lineNumber <= r.lines; ++ctx.lineNumber) {
            if (nextProblem < problems && recordedEntry<long>(r.problems, nextProblem) == ctx.lineNumber) {
                reportStructureProblem(ctx, r.path.get());
                ++nextProblem;
            }
            if (nextStep < steps && recordedEntry<PercentStep>(r.percentSteps, nextStep).line == ctx.lineNumber)
                percent = recordedEntry<PercentStep>(r.percentSteps, nextStep++).percent;
            showProgress(ctx, percent);
        }
    }
    finishProgress();
    if (problems > 0 && r.looksUtf8) warnLooksLikeUtf8(r.path.get());
    if (!inputIsStdin()) keyboardBreakPoll();
    checkInterrupt();
}

// Opens the configuration file at path for reading; returns false when there is none: no such file, a
// missing directory on the way, or a directory. Any other failure to open one that is there ends the
// program with the open-failure message, since a run without it would report other lines.
bool openConfigurationFile(InputStream& in, const char* path, const char* name) {
    for (;;) {
        if (openReadStream(in, path, name)) return true;
        int error = errno;
        if (error == ENOENT || error == ENOTDIR || error == EISDIR) return false;
        if (error == EINTR) {
            checkInterrupt();
            continue;
        }
        exitCannotOpen(name, path);
    }
}

}  // namespace

namespace {

// Loads the configuration file at path as loadConfiguration does, into emptied lists and table
// when alone.
bool loadFile(const char* path, bool alone) {
    if (lastLoadStands(path, alone)) {
        replayLastLoad();
        return true;
    }
    if (alone) {
        clearConfigurationLists();
        clearSubstitutions();
    }
    // The line is followed by room that the substitution table's copies may read.
    HeapPtr<char> buffer(static_cast<char*>(checkedCalloc(kLineBufferSize + kSubstitutionReadPast)));
    // Messages and progress name the file by its path, written into Shift-JIS text.
    HeapPtr<char> shownName(nameInShiftJis(path));
    const char* name = shownName.get();
    timespec started{};
    clock_gettime(CLOCK_REALTIME, &started);
    InputStream in;
    if (!openConfigurationFile(in, path, name)) return false;
    struct stat st;
    if (fstat(in.fd, &st) == 0)
        beginRecord(path, name, st, started, alone);
    else
        lastLoad.usable = false;

    LoadContext ctx{name, &in, BeforeHeader, 1, {}};
    const bool shown = progressShown();
    // The progress texts fit the terminal's width as it is now.
    if (shown) measureProgressWidth();
    const bool percent = optionFlag(FlagPercent) != 0;
    EncodingTally encoding;
    bool anyProblem = false;
    for (long length; (length = readLineInto(in, buffer.get(), kLineBufferSize)) >= 0;) {
        encoding.add(std::string_view(buffer.get(), static_cast<std::size_t>(length)));
        const bool fine = handleLine(ctx, buffer.get());
        if (!fine) reportStructureProblem(ctx, path);
        anyProblem |= !fine;
        const int read = percent ? streamPercent(in) : 0;
        recordLine(ctx, !fine, read);
        if (shown) showProgress(ctx, read);
        if (!inputIsStdin()) keyboardBreakPoll();
        checkInterrupt();
        ++ctx.lineNumber;
    }
    storeHandedOverSubstitutions();
    finishProgress();
    lastLoad.looksUtf8 = encoding.looksUtf8();
    if (anyProblem && encoding.looksUtf8()) warnLooksLikeUtf8(path);
    closeReadStream(in);
    endRecord();
    return true;
}

}  // namespace

bool loadConfiguration(const char* path) { return loadFile(path, false); }

bool handleReadingSubstitutionLine(char* line, bool splitFirst) {
    if (!splitFirst && optionFlag(FlagSubstitute) && addKeptSubstitutionLine(line)) return true;
    HeapPtr<FieldTable> table(static_cast<FieldTable*>(checkedCalloc(sizeof(FieldTable))));
    return handleSplitSubstitutionLine(line, *table.get());
}

bool loadConfigurationAlone(const char* path) { return loadFile(path, true); }

void resetLoaderState() { lastLoad.usable = false; }

}  // namespace kanvet
