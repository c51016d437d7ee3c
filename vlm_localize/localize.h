// The loaded localisation: language tables over one shared text pool, the text-tag conversion, key
// lookup with the expansion of $ references, and the formatting of named values in texts.
#pragma once

#include "vlm_core/fpml_fixed_point.h"
#include "vlm_core/vlm_fixed_point.h"
#include "vlm_core/vlm_string.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

// Control bytes that the text formatter reads: 0x15 opens a formatting tag whose name runs to the
// next blank, and 0x15 followed by '!' closes it; 0x16 marks an icon.
constexpr char kTextTagFormatByte = 0x15;
constexpr char kTextTagIconByte = 0x16;

// Lookups nested deeper than this give kMaxRecursiveDepthText instead of a text.
constexpr int kMaxLocalizeDepth = 50;
constexpr const char* kMaxRecursiveDepthText = "MAX_RECURSIVE_DEPTH";

// Room reserved up front, so that loading a whole language does not reallocate.
constexpr size_t kLocalizationPoolReserve = 8 * 1024 * 1024;
constexpr size_t kLanguageTableReserve = 8192;

struct STextTagDelimiter
{
    // UTF-8 bytes of the delimiter, 1 or 2.
    uint32_t length;
    char bytes[2];
    char controlByte;
};

// One lookup element. The key's offset is kept beside the text's so that keys whose hashes collide
// are told apart by their bytes.
struct SLanguageIndexEntry
{
    uint32_t hash;
    uint32_t keyOffset;
    uint32_t textOffset;
};

// One stored key of one file, for the duplicate report and for replacements.
struct SLocalizationEntry
{
    uint32_t hash;
    uint32_t keyOffset;
    uint32_t textOffset;
    // Index into the table's files, -1 when the file had no name.
    int32_t fileIndex;
    // The number written after the key's colon, -1 when none.
    int32_t version;
};

struct SLanguageTable
{
    explicit SLanguageTable(const char* languageName);

    CString name;
    // Sorted by SortLanguageIndexes; elements added since the last sort stand unsorted behind.
    std::vector<SLanguageIndexEntry> index;
    // Elements [0, sortedCount) of the index are sorted.
    size_t sortedCount = 0;
    std::vector<SLocalizationEntry> entries;
    // Source files that contributed, in first-use order.
    std::vector<CString> files;
};

struct SLocalizationState
{
    explicit SLocalizationState(bool enableDelimiters);

    // The language that lookups use; null until one is selected.
    SLanguageTable* current = nullptr;
    // Every table, in creation order.
    std::vector<std::unique_ptr<SLanguageTable>> languages;
    // Every key and text of every language, each zero-terminated; a key is followed at once by its text.
    std::vector<char> pool;
    bool delimitersEnabled;
    std::vector<STextTagDelimiter> delimiters;
};

// The one global state, null before the first creation.
SLocalizationState* GetLocalizationState();
// Replaces the global state by a new one (the old one is destroyed first) with the number sign
// and at sign as its two delimiters.
SLocalizationState* CreateLocalizationState(bool enableDelimiters);
void DestroyLocalizationState();

// Appends a delimiter when the code point encodes in fewer than 3 UTF-8 bytes.
void AddTextTagDelimiter(SLocalizationState* state, uint32_t codePoint, char controlByte);
// Copies the zero-terminated source to destination (room for strlen(source) + 1 bytes), a single
// delimiter becoming its control byte and a doubled one the delimiter itself. Returns the bytes
// written, the terminating zero included.
int MatchTextTagDelimiter(char* destination, const char* source);

SLanguageTable* FindOrCreateLanguage(SLocalizationState* state, const char* name);
// The index of the file in the table's file list, appended when new; -1 for a null name.
int FindOrAddLanguageFile(SLanguageTable* table, const char* name);
// Makes the named language current, creating its table when there is none.
void SelectLanguage(const char* name);
// Reports the number of languages in *count and copies the first min(*count, languages) name
// pointers into out when it is given.
void GetLanguageNames(const char** out, int* count);

// Stores a key with its converted text. With replace set, a key that already has a text gets the
// new one instead (ReplaceLocalizationEntry).
void AddLocalizationEntry(SLanguageTable* table, const char* key, const char* text, int fileIndex,
                          int version, bool replace);
void ReplaceLocalizationEntry(SLanguageTable* table, const char* key, const char* text, int fileIndex,
                              int version);
// The pool text of the key in the table's sorted index, or null. Of several definitions of one key
// the first in index order answers.
const char* FindLocalizedText(const SLanguageTable* table, uint32_t hash, const char* key);
// Orders every table's index by hash, then key, then text, keeping equal elements in insertion order.
void SortLanguageIndexes();

enum ELocalizeArgumentType : int32_t
{
    LOCALIZE_ARGUMENT_NONE = 0,
    LOCALIZE_ARGUMENT_STRING = 1,
    LOCALIZE_ARGUMENT_CHARS = 2,
    LOCALIZE_ARGUMENT_FLOAT = 3,
    LOCALIZE_ARGUMENT_DOUBLE = 4,
    LOCALIZE_ARGUMENT_INT = 5,
    LOCALIZE_ARGUMENT_UINT = 6,
    LOCALIZE_ARGUMENT_FIXED = 7,
    LOCALIZE_ARGUMENT_FIXED64 = 8,
};

// A named value for $NAME|flags$ references. Records of kind LOCALIZE_ARGUMENT_NONE are skipped.
struct SLocalizeArgument
{
    int32_t type = LOCALIZE_ARGUMENT_NONE;
    // The name between the dollar signs; nameText is used when it is null.
    const char* name = nullptr;
    CString nameText;
    CString text;
    CFixedPoint fixedValue;
    CFixedPoint64 longFixedValue;
    union
    {
        float floatValue;
        double doubleValue;
        int32_t intValue;
        uint32_t uintValue;
        const char* chars;
    } scalar = {};
};

// The key's text in the current language with its references expanded; the key itself when it is
// not defined or no language is current. depth is 0 for every outside caller.
CString Localize(const char* key, const SLocalizeArgument* arguments, int count, int depth);

// Work buffers of one expansion: the output and the key of a reference.
constexpr int kLocalizeBufferSize = 32768;
// The expansion stops once a formatted value leaves less than this room in the output.
constexpr int kLocalizeBufferReserve = 1024;
// Room of the buffers that the Scale functions write into.
constexpr int kLocalizeNumberBufferSize = 64;

// The work of one localised text. What doubles is a text that repeats a key whose own text
// references keys again: two references at every level make 2^depth look-ups while the output stays
// small. The look-ups made inside such a repeat are bounded; a long text, with many references or
// statements that localise many keys, is bounded only by the whole text's look-ups and bytes.
constexpr int kLocalizeMaxLookups = 1024;
constexpr int kLocalizeMaxTextLookups = 64 * 1024;
constexpr size_t kLocalizeMaxExpandedBytes = 1024 * 1024;

// Opens the work budget of one whole localised text on this thread, named by a key or, without one,
// by the text expanded. Every road a text takes joins it: $KEY$ references, and the statements of
// its pieces that localise again (a text they select, a key they look up), whose evaluation runs
// inside the scope of the text that holds them. The scope that opened the budget logs one error
// naming its key when the budget ran out, once per key until the localisation is built again.
class CLocalizeExpansionScope
{
public:
    CLocalizeExpansionScope(const char* name, bool isKey);
    ~CLocalizeExpansionScope();
    CLocalizeExpansionScope(const CLocalizeExpansionScope&) = delete;
    CLocalizeExpansionScope& operator=(const CLocalizeExpansionScope&) = delete;

    // True when another scope's budget was running: this text is part of a larger one, and its own
    // look-up counts against that budget.
    bool IsJoined() const { return !m_opened; }
    // Counts the look-up of this scope's key, which lasts as long as the scope; false, with nothing
    // counted, once the budget is spent. A look-up made while none runs (a reference of the text
    // itself, a key its statements localise) starts a branch: repeats are told within a branch.
    bool TakeLookup();
    // The scope opened its budget, and that budget ran out.
    bool WasSpent() const { return m_opened && m_budget.spent; }

    // Counts the bytes an expansion wrote.
    static void TakeBytes(size_t bytes);
    // True once a look-up or the bytes went past the budget. Every expansion running when it ran out
    // stops with what it has; one begun after (a later pass over text already expanded) keeps all
    // of its text, and the keys it references add nothing.
    static bool IsSpent();
    // The innermost key whose text is being worked out on this thread; null outside every key.
    static const char* GetCurrentKey() { return s_currentKey; }

private:
    struct SBudget
    {
        const char* name = nullptr;
        bool isKey = false;
        int lookups = 0;
        size_t bytes = 0;
        bool spent = false;
        // Look-ups under way, and how many of them repeat a key of their branch.
        int openLookups = 0;
        int openRepeats = 0;
        // The keys of the running branch, and the look-ups made inside its repeats.
        std::unordered_set<std::string> branchKeys;
        int repeatedLookups = 0;
    };

    // The budget of the expansion running on this thread, held by the scope that opened it.
    static thread_local SBudget* s_current;
    static thread_local const char* s_currentKey;

    SBudget m_budget;
    const char* m_name;
    const char* m_outerKey;
    bool m_opened;
    bool m_lookup = false;
    bool m_repeat = false;
};

// True the first time since the localisation was last built that this failure is reported for this
// key or text: texts the GUI evaluates at every update would otherwise log it at every update.
bool IsFirstLocalizeReport(const char* failure, const char* name);

// Replaces $KEY$ by the key's text, $NAME|flags$ by the formatted argument and $$ by '$'.
CString ExpandLocalizationReferences(const char* text, const SLocalizeArgument* arguments, int count,
                                     int depth);
// Formats the argument named by [start + 1, end) (a name, then optionally '|' and flags) into
// [destination, destinationEnd) and returns the end of what was written; nothing is written past
// destinationEnd, and a value that does not fit is cut with a logged message. handled tells
// whether an argument of that name exists.
char* FormatLocalizedValue(char* destination, char* destinationEnd, const char* start, const char* end,
                           const SLocalizeArgument* arguments, int count, bool* handled);

// Numbers scaled by thousands with a suffix of the table ("1.5k"); decimals are cut, not rounded,
// and at most 4 are written. Values beyond the last suffix keep it and show more whole digits.
// The buffer holds kLocalizeNumberBufferSize bytes; the end of the text is returned.
char* ScaleSigned(char* buffer, int64_t value, const char* const* suffixes, int suffixCount, int decimals);
char* ScaleUnsigned(char* buffer, uint64_t value, const char* const* suffixes, int suffixCount, int decimals);
char* ScaleInt(char* buffer, int32_t value, int decimals);
char* ScaleUInt(char* buffer, uint32_t value, int decimals);
char* ScaleFixed(char* buffer, CFixedPoint value, int decimals);
char* ScaleFixed64(char* buffer, CFixedPoint64 value, int decimals);

// The byte that opens a formatting tag (its body follows), and the pair that closes the innermost
// open tag.
CString GetTextFormatTagStart();
CString GetTextFormatTagEnd();
CString FormatTextBold(const CString& text);
CString FormatTextItalic(const CString& text);
CString FormatTextColor(float r, float g, float b, float a, const CString& text);
