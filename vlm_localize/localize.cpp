/*
 * Keeps the localised texts and turns a key into the text shown. Keys and texts lie behind one
 * another in a growing character pool; tables hold only offsets into it, next to an index that is
 * partly sorted. Localize finds the key's text and hands it to ExpandLocalizationReferences, which
 * fills each $name$ from the arguments or, failing that, calls Localize again one level deeper.
 * Scopes opened by both share one thread-local budget that limits the work of the outermost call.
 * The state must be created and a language selected before keys resolve; pool pointers last only
 * until more text is added.
 */
#include "vlm_localize/localize.h"

#include "vlm_core/convert_utf.h"
#include "vlm_core/murmur_hash3.h"
#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_unicode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_set>

namespace
{
// Owned here. Creating or destroying the state ends the life of its tables and pool, so pointers
// taken from them must not be kept across either call.
SLocalizationState* g_LocalizationState = nullptr;

uint32_t HashKey(const char* key)
{
    return MurmurHash3(key, static_cast<int>(std::strlen(key)));
}

// Failures already reported for a key since the localisation was last built, as "failure\nname".
struct SReportedFailures
{
    std::mutex mutex;
    std::unordered_set<std::string> reported;
};

SReportedFailures& GetReportedFailures()
{
    static SReportedFailures failures;
    return failures;
}

void ForgetReportedFailures()
{
    SReportedFailures& failures = GetReportedFailures();
    const std::lock_guard<std::mutex> lock(failures.mutex);
    failures.reported.clear();
}

// Pool offsets are 32-bit; a pool that would pass them refuses the entry.
constexpr size_t kMaxPoolSize = std::numeric_limits<uint32_t>::max();

// Appends the key and the converted text; false when the pool has no room left for them.
bool AppendToPool(SLocalizationState* state, const char* key, const char* text, uint32_t* keyOffset,
                  uint32_t* textOffset)
{
    // Growing the pool may move it, so neither key nor text may point into it, and only offsets
    // are stored.
    std::vector<char>& pool = state->pool;
    const size_t keyLength = std::strlen(key);
    const size_t textLength = std::strlen(text);
    const size_t start = pool.size();
    // Every append passes this test, so start never exceeds the maximum and the subtraction cannot
    // wrap. The 2 stands for the two terminators.
    if (kMaxPoolSize - start < keyLength + textLength + 2)
    {
        VLM_LOG_ERROR("Localization text pool is full, key '%s' is dropped", key);
        return false;
    }
    // Sized for the unconverted text, which is enough because conversion never lengthens it. For
    // a##b five bytes are set aside, four are written with the terminator, and the second resize
    // gives the last one back.
    pool.resize(start + keyLength + 1 + textLength + 1);
    std::memcpy(pool.data() + start, key, keyLength + 1);
    const size_t textStart = start + keyLength + 1;
    const int written = MatchTextTagDelimiter(pool.data() + textStart, text);
    pool.resize(textStart + static_cast<size_t>(written));
    *keyOffset = static_cast<uint32_t>(start);
    *textOffset = static_cast<uint32_t>(textStart);
    return true;
}

const char* PoolText(const SLocalizationState* state, uint32_t offset)
{
    return state->pool.data() + offset;
}

// Index order: hash, then key bytes, then text bytes (unsigned), so that every definition of one key
// stands together and the one whose text sorts first answers.
bool IndexEntryBefore(const SLocalizationState* state, const SLanguageIndexEntry& a,
                      const SLanguageIndexEntry& b)
{
    if (a.hash != b.hash)
        return a.hash < b.hash;
    const int keyOrder = std::strcmp(PoolText(state, a.keyOffset), PoolText(state, b.keyOffset));
    if (keyOrder != 0)
        return keyOrder < 0;
    return std::strcmp(PoolText(state, a.textOffset), PoolText(state, b.textOffset)) < 0;
}

// The first index element of the key: binary search over the sorted part, then the elements
// added since the last sort.
template <typename Table>
auto FindIndexEntry(const SLocalizationState* state, Table* table, uint32_t hash, const char* key)
    -> decltype(table->index.data())
{
    auto* begin = table->index.data();
    auto* sortedEnd = begin + std::min(table->sortedCount, table->index.size());
    auto* end = begin + table->index.size();
    // Only the hash is compared here; different keys may share one, so the loop after it goes
    // through the equal hashes and compares the key bytes.
    auto* element = std::lower_bound(begin, sortedEnd, hash,
                                     [](const SLanguageIndexEntry& e, uint32_t h) { return e.hash < h; });
    for (; element != sortedEnd && element->hash == hash; ++element)
    {
        if (std::strcmp(PoolText(state, element->keyOffset), key) == 0)
            return element;
    }
    // Elements added since the last sort are searched one by one in load order. A key present in
    // both parts answers from the sorted one.
    for (element = sortedEnd; element != end; ++element)
    {
        if (element->hash == hash && std::strcmp(PoolText(state, element->keyOffset), key) == 0)
            return element;
    }
    return nullptr;
}
} // namespace

SLanguageTable::SLanguageTable(const char* languageName) : name(languageName)
{
    index.reserve(kLanguageTableReserve);
    entries.reserve(kLanguageTableReserve);
}

SLocalizationState::SLocalizationState(bool enableDelimiters) : delimitersEnabled(enableDelimiters)
{
    pool.reserve(kLocalizationPoolReserve);
}

SLocalizationState* GetLocalizationState()
{
    return g_LocalizationState;
}

SLocalizationState* CreateLocalizationState(bool enableDelimiters)
{
    DestroyLocalizationState();
    g_LocalizationState = new SLocalizationState(enableDelimiters);
    // Registered whether or not conversion is enabled, as the flag is read when a text is
    // converted. Texts are converted while being added, so the delimiters have to be in place
    // before the first entry.
    AddTextTagDelimiter(g_LocalizationState, '#', kTextTagFormatByte);
    AddTextTagDelimiter(g_LocalizationState, '@', kTextTagIconByte);
    return g_LocalizationState;
}

void DestroyLocalizationState()
{
    delete g_LocalizationState;
    g_LocalizationState = nullptr;
    // A language built again may have mended its texts: report their failures anew.
    ForgetReportedFailures();
}

// The line feed keeps the two parts apart: a with bc and ab with c give different entries. The
// answer is true once per pair until the state is destroyed or created anew; the lock lets several
// threads ask.
bool IsFirstLocalizeReport(const char* failure, const char* name)
{
    std::string entry = failure ? failure : "";
    entry += '\n';
    entry += name ? name : "";
    SReportedFailures& failures = GetReportedFailures();
    const std::lock_guard<std::mutex> lock(failures.mutex);
    return failures.reported.insert(std::move(entry)).second;
}

void AddTextTagDelimiter(SLocalizationState* state, uint32_t codePoint, char controlByte)
{
    UTF8 encoded[4] = {};
    const UTF32* source = &codePoint;
    UTF8* target = encoded;
    if (ConvertUTF32toUTF8(source, source + 1, target, encoded + sizeof(encoded)) != CONVERSION_OK)
        return;
    const uint32_t length = static_cast<uint32_t>(target - encoded);
    if (length >= 3)
        return;
    STextTagDelimiter delimiter = {
        length, {static_cast<char>(encoded[0]), static_cast<char>(encoded[1])}, controlByte};
    state->delimiters.push_back(delimiter);
}

// Writes no more bytes than source takes up with its terminator, and returns the count including
// the terminator. Without a state, or with delimiters disabled, the text is copied unchanged. The
// delimiters come from the global state, not from a state passed in.
int MatchTextTagDelimiter(char* destination, const char* source)
{
    const SLocalizationState* state = g_LocalizationState;
    const bool convert = state && state->delimitersEnabled;
    char* out = destination;
    while (*source)
    {
        const STextTagDelimiter* match = nullptr;
        if (convert)
        {
            for (const STextTagDelimiter& delimiter : state->delimiters)
            {
                if (delimiter.length == 0)
                    break;
                if (std::strncmp(source, delimiter.bytes, delimiter.length) == 0)
                {
                    match = &delimiter;
                    break;
                }
            }
        }
        if (!match)
        {
            *out++ = *source++;
            continue;
        }
        source += match->length;
        // The first delimiter is already consumed. With # registered, #b gives the control byte
        // and b, ## gives one #, and ###b gives # followed by the control byte and b.
        if (std::strncmp(source, match->bytes, match->length) == 0)
        {
            // A doubled delimiter stands for the character itself; all of its bytes are kept so that
            // a two-byte delimiter stays valid UTF-8.
            std::memcpy(out, match->bytes, match->length);
            out += match->length;
            source += match->length;
        }
        else
        {
            *out++ = match->controlByte;
        }
    }
    *out++ = '\0';
    return static_cast<int>(out - destination);
}

// Tables are held by pointer, so a table returned here stays where it is while further languages
// are added. Names are compared exactly.
SLanguageTable* FindOrCreateLanguage(SLocalizationState* state, const char* name)
{
    if (!state || !name)
        return nullptr;
    for (const std::unique_ptr<SLanguageTable>& table : state->languages)
    {
        if (table->name == name)
            return table.get();
    }
    state->languages.push_back(std::make_unique<SLanguageTable>(name));
    return state->languages.back().get();
}

// Files are only appended, so the indexes stored in entries stay right. -1 stands for a missing
// table or name.
int FindOrAddLanguageFile(SLanguageTable* table, const char* name)
{
    if (!table || !name)
        return -1;
    for (size_t i = 0; i < table->files.size(); ++i)
    {
        if (table->files[i] == name)
            return static_cast<int>(i);
    }
    table->files.emplace_back(name);
    return static_cast<int>(table->files.size()) - 1;
}

// An unknown name creates an empty table and a null name clears the selection; in both cases keys
// then show as themselves.
void SelectLanguage(const char* name)
{
    if (g_LocalizationState)
        g_LocalizationState->current = FindOrCreateLanguage(g_LocalizationState, name);
}

// On entry count is the room in out, on return the number of languages. With five languages and a
// count of 3, three names are copied and count becomes 5; a null out only asks for the number. The
// names belong to the tables.
void GetLanguageNames(const char** out, int* count)
{
    const int languages = g_LocalizationState ? static_cast<int>(g_LocalizationState->languages.size()) : 0;
    if (out)
    {
        const int copied = std::min(*count, languages);
        for (int i = 0; i < copied; ++i)
            out[i] = g_LocalizationState->languages[i]->name.c_str();
    }
    *count = languages;
}

void AddLocalizationEntry(SLanguageTable* table, const char* key, const char* text, int fileIndex,
                          int version, bool replace)
{
    SLocalizationState* state = g_LocalizationState;
    if (!state || !table || !key || !text)
        return;
    const uint32_t hash = HashKey(key);
    // Without replace, a key already present gets a second index element, which is what the
    // duplicate report counts. A replacement for an unknown key falls through and is added as new.
    if (replace && FindIndexEntry(state, table, hash, key))
    {
        ReplaceLocalizationEntry(table, key, text, fileIndex, version);
        return;
    }
    uint32_t keyOffset = 0;
    uint32_t textOffset = 0;
    if (!AppendToPool(state, key, text, &keyOffset, &textOffset))
        return;
    table->index.push_back({hash, keyOffset, textOffset});
    table->entries.push_back({hash, keyOffset, textOffset, fileIndex, version});
}

void ReplaceLocalizationEntry(SLanguageTable* table, const char* key, const char* text, int fileIndex,
                              int version)
{
    SLocalizationState* state = g_LocalizationState;
    if (!state || !table || !key || !text)
        return;
    const uint32_t hash = HashKey(key);
    uint32_t keyOffset = 0;
    uint32_t textOffset = 0;
    // The pool is extended before anything is changed, so when it is full the old text stays in
    // use.
    if (!AppendToPool(state, key, text, &keyOffset, &textOffset))
        return;

    // The old key and text stay in the pool; only the index moves to the new copy.
    if (SLanguageIndexEntry* element = FindIndexEntry(state, table, hash, key))
    {
        // The element may be updated in place because hash and key bytes are unchanged. Only its
        // order by text among duplicates may be off until the next sort.
        element->keyOffset = keyOffset;
        element->textOffset = textOffset;
    }
    else
    {
        table->index.push_back({hash, keyOffset, textOffset});
    }

    // Entries are matched by file too. A key from file 0 that file 3 overrides keeps its first
    // entry and gets a second one for file 3, while the index has one element for it. Should file
    // 3 override it again, that second entry is updated.
    for (SLocalizationEntry& entry : table->entries)
    {
        if (entry.hash == hash && entry.fileIndex == fileIndex &&
            std::strcmp(PoolText(state, entry.keyOffset), key) == 0)
        {
            entry.keyOffset = keyOffset;
            entry.textOffset = textOffset;
            if (version >= 0)
                entry.version = version;
            return;
        }
    }
    table->entries.push_back({hash, keyOffset, textOffset, fileIndex, version});
}

// hash must come from HashKey on the same key, since the search compares hashes before bytes. Null
// means no such key, no state or an empty table; a key defined with an empty text gives an empty
// string instead.
const char* FindLocalizedText(const SLanguageTable* table, uint32_t hash, const char* key)
{
    const SLocalizationState* state = g_LocalizationState;
    if (!state || !table || !key || table->index.empty())
        return nullptr;
    const SLanguageIndexEntry* element = FindIndexEntry(state, table, hash, key);
    return element ? PoolText(state, element->textOffset) : nullptr;
}

void SortLanguageIndexes()
{
    const SLocalizationState* state = g_LocalizationState;
    if (!state)
        return;
    for (const std::unique_ptr<SLanguageTable>& table : state->languages)
    {
        // A stable sort keeps load order for elements with equal key and text. Setting sortedCount
        // afterwards opens the whole index to binary search; elements pushed later lie beyond it.
        std::stable_sort(table->index.begin(), table->index.end(),
                         [state](const SLanguageIndexEntry& a, const SLanguageIndexEntry& b)
                         { return IndexEntryBefore(state, a, b); });
        table->sortedCount = table->index.size();
    }
}

thread_local CLocalizeExpansionScope::SBudget* CLocalizeExpansionScope::s_current = nullptr;
thread_local const char* CLocalizeExpansionScope::s_currentKey = nullptr;

namespace
{
bool IsDefinedKey(const char* name)
{
    const SLocalizationState* state = g_LocalizationState;
    return state && state->current && FindLocalizedText(state->current, HashKey(name), name);
}
} // namespace

CLocalizeExpansionScope::CLocalizeExpansionScope(const char* name, bool isKey)
    : m_name(name ? name : ""), m_outerKey(s_currentKey), m_opened(s_current == nullptr)
{
    // Only a key scope changes the current key, so a text expanded inside it still reports under
    // that key. The old value comes back in the destructor.
    if (isKey)
        s_currentKey = m_name;
    if (!m_opened)
        return;
    m_budget.name = m_name;
    m_budget.isKey = isKey;
    s_current = &m_budget;
}

CLocalizeExpansionScope::~CLocalizeExpansionScope()
{
    s_currentKey = m_outerKey;
    // Undoes just what TakeLookup booked as open for this scope. The totals of look-ups and bytes
    // stay, as they count work already done.
    if (m_lookup)
    {
        --s_current->openLookups;
        if (m_repeat)
            --s_current->openRepeats;
    }
    if (!m_opened)
        return;
    s_current = nullptr;
    if (!m_budget.spent || !IsFirstLocalizeReport("expansion budget", m_budget.name))
        return;
    // A GUI text or a statement's text given as it stands is no key: it is quoted instead.
    if (m_budget.isKey && IsDefinedKey(m_budget.name))
        VLM_LOG_ERROR("Localization key '%s' needs more than %d look-ups inside the keys it repeats, %d in "
                      "all or %zu bytes to expand; it shows what was expanded until then",
                      m_budget.name, kLocalizeMaxLookups, kLocalizeMaxTextLookups, kLocalizeMaxExpandedBytes);
    else
        VLM_LOG_ERROR("Localized text \"%.64s\" needs more than %d look-ups inside the keys it repeats, %d "
                      "in all or %zu bytes to expand; it shows what was expanded until then",
                      m_budget.name, kLocalizeMaxLookups, kLocalizeMaxTextLookups, kLocalizeMaxExpandedBytes);
}

bool CLocalizeExpansionScope::TakeLookup()
{
    SBudget* budget = s_current;
    if (!budget || m_lookup)
        return true;
    if (budget->spent)
        return false;
    // No look-up is open, so this one starts a new branch directly under the outermost text: the
    // keys seen and the look-ups inside repeats start afresh, while the total goes on.
    if (budget->openLookups == 0)
    {
        budget->branchKeys.clear();
        budget->repeatedLookups = 0;
    }
    // Taken before this key is marked, so a repeat does not count on its own account, only the
    // look-ups made inside it. If B refers to C twice, the second C is a repeat, and the keys
    // inside that second C count towards kLocalizeMaxLookups.
    const bool insideRepeat = budget->openRepeats > 0;
    if (budget->lookups >= kLocalizeMaxTextLookups ||
        (insideRepeat && budget->repeatedLookups >= kLocalizeMaxLookups))
    {
        budget->spent = true;
        return false;
    }
    ++budget->lookups;
    if (insideRepeat)
        ++budget->repeatedLookups;
    m_repeat = !budget->branchKeys.emplace(m_name).second;
    m_lookup = true;
    ++budget->openLookups;
    if (m_repeat)
        ++budget->openRepeats;
    return true;
}

void CLocalizeExpansionScope::TakeBytes(size_t bytes)
{
    SBudget* budget = s_current;
    if (!budget)
        return;
    // Each level adds its own output, so text passed up through three levels counts three times.
    // Passing the limit only marks the budget; the text in hand is kept.
    budget->bytes += bytes;
    if (budget->bytes > kLocalizeMaxExpandedBytes)
        budget->spent = true;
}

bool CLocalizeExpansionScope::IsSpent()
{
    const SBudget* budget = s_current;
    return budget && budget->spent;
}

CString Localize(const char* key, const SLocalizeArgument* arguments, int count, int depth)
{
    // Ends circular references: a text that names its own key comes back here one level deeper
    // each time until the limit is passed.
    if (depth > kMaxLocalizeDepth)
        return CString(kMaxRecursiveDepthText);
    if (!key)
        return CString();
    CLocalizeExpansionScope scope(key, true);
    // A key referenced by a text, or looked up by one of its statements, past the budget adds
    // nothing: the text stops where the work stopped.
    if (scope.IsJoined() && !scope.TakeLookup())
        return CString();
    // Without a current language (no languages.yml, or one naming none) every key shows as itself.
    const SLocalizationState* state = g_LocalizationState;
    if (!state || !state->current)
        return CString(key);
    // An unknown key shows as itself, so $FOO$ with no such argument or key gives FOO.
    const char* text = FindLocalizedText(state->current, HashKey(key), key);
    if (!text)
        return CString(key);
    return ExpandLocalizationReferences(text, arguments, count, depth);
}

namespace
{
// Output after a formatted value may not pass this many bytes.
constexpr int kLocalizeOutputLimit = kLocalizeBufferSize - kLocalizeBufferReserve;

const char* const kThousandsSuffixes[] = {"", "k", "M", "G"};
constexpr int kThousandsSuffixCount = 4;

// How many of the first count bytes of text can be kept without splitting a UTF-8 sequence.
size_t CutAtCodePoint(const char* text, size_t count)
{
    // text[count] is read, so count must lie below the text's length. For the bytes 61 C3 A9 and a
    // count of 2, byte 2 is a continuation byte, so one byte is kept and not half a letter.
    while (count > 0 && (static_cast<unsigned char>(text[count]) & 0xC0) == 0x80)
        --count;
    return count;
}

// Appends into a fixed buffer and cuts what does not fit.
struct SBoundedWriter
{
    char* cursor;
    char* end;
    bool cut = false;

    void Append(const char* text, size_t length)
    {
        // cursor never passes end, so room cannot be negative. No terminator is written, and cut
        // stays set once something was shortened.
        const size_t room = static_cast<size_t>(end - cursor);
        if (length > room)
        {
            length = CutAtCodePoint(text, room);
            cut = true;
        }
        std::memcpy(cursor, text, length);
        cursor += length;
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }
    void Append(char byte) { Append(&byte, 1); }
    void CloseTag()
    {
        Append(kTextTagFormatByte);
        Append('!');
    }
};

struct SValueFlags
{
    bool percent = false;
    bool divideOff = false;
    bool scale = false;
    // 0 off, 1 normal, -1 reversed.
    int signColour = 0;
    bool showPlus = false;
    bool hideZero = false;
    bool trimDecimals = false;
    bool upperFirst = false;
    bool lowerFirst = false;
    int decimals = 2;
    char colourLetter = 0;
};

// Reads the characters between the bar and the closing $. Their order matters only where two set
// the same field, and then the later one wins: +=1G gives sign colour, a plus, one decimal and the
// letter G.
SValueFlags ParseValueFlags(const char* flags, const char* end)
{
    SValueFlags result;
    for (const char* c = flags; c < end; ++c)
    {
        const char flag = *c;
        switch (flag)
        {
        case '%':
            result.percent = true;
            break;
        case '/':
            result.divideOff = true;
            break;
        case '*':
            result.scale = true;
            break;
        case '+':
            result.signColour = 1;
            break;
        case '-':
            result.signColour = -1;
            break;
        case '=':
            result.showPlus = true;
            break;
        case '_':
            result.hideZero = true;
            break;
        case '^':
            result.trimDecimals = true;
            break;
        case 'U':
            result.upperFirst = true;
            break;
        case 'l':
            result.lowerFirst = true;
            break;
        default:
            if (flag >= '0' && flag <= '9')
                result.decimals = flag - '0';
            else if ((flag >= 'a' && flag <= 'z') || (flag >= 'A' && flag <= 'Z'))
                result.colourLetter = flag;
            break;
        }
    }
    return result;
}

const SLocalizeArgument* FindArgument(const SLocalizeArgument* arguments, int count, const char* name,
                                      size_t length)
{
    for (int i = 0; arguments && i < count; ++i)
    {
        const SLocalizeArgument& argument = arguments[i];
        if (argument.type == LOCALIZE_ARGUMENT_NONE)
            continue;
        // The pointer name goes before the owned nameText. The searched name is a slice of the
        // text without a terminator, hence the comparison by length and bytes.
        const char* argumentName = argument.name ? argument.name : argument.nameText.c_str();
        if (std::strlen(argumentName) == length && std::memcmp(argumentName, name, length) == 0)
            return &argument;
    }
    return nullptr;
}

// The text with its first code point's case changed.
void AppendCasedText(SBoundedWriter& out, const char* text, bool upper, bool lower)
{
    const size_t length = std::strlen(text);
    const int sequence = length > 0 ? GetUTF8SequenceLength(static_cast<UTF8>(text[0])) : 0;
    const UTF8* first = reinterpret_cast<const UTF8*>(text);
    if ((!upper && !lower) || sequence == 0 || static_cast<size_t>(sequence) > length ||
        !IsLegalUTF8Sequence(first, sequence))
    {
        out.Append(text, length);
        return;
    }
    UTF32 codePoint = DecodeUTF8Sequence(first, sequence);
    codePoint = upper ? UnicodeToUpper(codePoint) : ToLowerCodePoint(codePoint);
    UTF8 encoded[4];
    const UTF32* source = &codePoint;
    UTF8* target = encoded;
    if (ConvertUTF32toUTF8(source, source + 1, target, encoded + sizeof(encoded)) != CONVERSION_OK)
    {
        out.Append(text, length);
        return;
    }
    out.Append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(target - encoded));
    out.Append(text + sequence, length - static_cast<size_t>(sequence));
}

// Writes the argument's number into number (kDoubleTextBufferSize bytes) and tells its sign.
void FormatArgumentNumber(const SLocalizeArgument& argument, const SValueFlags& flags, char* number,
                          bool* positive, bool* negative)
{
    // A share of 0.25 is shown as 25 with the % flag; adding / leaves it at 0.25. Integers ignore
    // this: 5 stays 5 and only gets the percent sign appended.
    const bool multiply = flags.percent && !flags.divideOff;
    const int decimals = flags.trimDecimals ? -1 : flags.decimals;
    number[0] = '\0';
    *positive = false;
    *negative = false;
    switch (argument.type)
    {
    case LOCALIZE_ARGUMENT_FLOAT:
    case LOCALIZE_ARGUMENT_DOUBLE:
    {
        double value = argument.type == LOCALIZE_ARGUMENT_FLOAT
                           ? static_cast<double>(argument.scalar.floatValue)
                           : argument.scalar.doubleValue;
        *positive = value > 0;
        *negative = value < 0;
        if (multiply)
            value *= 100;
        FormatDouble(number, kDoubleTextBufferSize, decimals, value);
        break;
    }
    case LOCALIZE_ARGUMENT_INT:
        *positive = argument.scalar.intValue >= 1;
        *negative = argument.scalar.intValue < 0;
        if (flags.scale)
            ScaleInt(number, argument.scalar.intValue, flags.decimals);
        else
            FormatInt(number, argument.scalar.intValue);
        break;
    case LOCALIZE_ARGUMENT_UINT:
        *positive = argument.scalar.uintValue != 0;
        if (flags.scale)
            ScaleUInt(number, argument.scalar.uintValue, flags.decimals);
        else
            FormatUint(number, argument.scalar.uintValue);
        break;
    case LOCALIZE_ARGUMENT_FIXED:
    {
        const int32_t raw = argument.fixedValue.GetRaw();
        *positive = raw >= 1;
        *negative = raw < 0;
        if (flags.scale)
        {
            ScaleFixed(number, argument.fixedValue, flags.decimals);
            break;
        }
        // Multiplied in 64 bits: a raw value of 30000000 becomes 3000000000, which the clamp
        // lowers to 2147483647.
        int64_t shown = multiply ? int64_t(raw) * 100 : raw;
        // A percentage past the 32-bit range shows the range's end rather than a wrapped number.
        shown = std::clamp<int64_t>(shown, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max());
        FormatFixedPoint(number, CFixedPoint::FromRaw(static_cast<int32_t>(shown)), decimals);
        break;
    }
    case LOCALIZE_ARGUMENT_FIXED64:
    {
        const int64_t raw = argument.longFixedValue.GetRaw();
        *positive = raw > 0;
        *negative = raw < 0;
        if (flags.scale)
        {
            ScaleFixed64(number, argument.longFixedValue, flags.decimals);
            break;
        }
        double value = argument.longFixedValue.ToDouble();
        if (multiply)
            value *= 100;
        FormatDouble(number, kDoubleTextBufferSize, decimals, value);
        break;
    }
    default:
        break;
    }
}

// Called only with a sign colour of 1 or -1; -1 swaps the two names, and zero has its own either
// way.
const char* SignTag(const SValueFlags& flags, bool positive, bool negative)
{
    if (positive)
        return flags.signColour > 0 ? "positive_value" : "negative_value";
    if (negative)
        return flags.signColour > 0 ? "negative_value" : "positive_value";
    return "zero_value";
}

// Writes sign, whole part, optional decimals and suffix of a magnitude already divided into e steps.
char* WriteScaled(char* buffer, const char* sign, uint64_t magnitude, const char* const* suffixes,
                  int suffixCount, int decimals)
{
    // With the thousands suffixes and two decimals, 1234567 takes two steps to the divisor
    // 1000000, leaving whole part 1 and rest 234567, so 1.23M. Digits are cut, not rounded.
    int steps = 0;
    uint64_t divisor = 1;
    // Never past the last suffix: larger values keep it and show more whole digits.
    while (magnitude / divisor >= 1000 && steps + 1 < suffixCount)
    {
        divisor *= 1000;
        ++steps;
    }
    int length = 0;
    if (steps == 0)
    {
        length = std::snprintf(buffer, kLocalizeNumberBufferSize, "%s%llu", sign,
                               static_cast<unsigned long long>(magnitude));
    }
    else
    {
        const unsigned long long whole = magnitude / divisor;
        const int shown = std::min({decimals, 4, 3 * steps});
        if (shown <= 0)
        {
            length =
                std::snprintf(buffer, kLocalizeNumberBufferSize, "%s%llu%s", sign, whole, suffixes[steps]);
        }
        else
        {
            char digits[kLocalizeNumberBufferSize];
            // Zeros in front keep the place value: 1050 leaves a rest of 50, written 050, so two
            // decimals show 1.05k and not 1.50k.
            std::snprintf(digits, sizeof(digits), "%0*llu", 3 * steps,
                          static_cast<unsigned long long>(magnitude % divisor));
            length = std::snprintf(buffer, kLocalizeNumberBufferSize, "%s%llu.%.*s%s", sign, whole, shown,
                                   digits, suffixes[steps]);
        }
    }
    // snprintf returns the length it would have needed, so the clamp keeps the returned pointer
    // inside the buffer.
    return buffer + std::clamp(length, 0, kLocalizeNumberBufferSize - 1);
}
} // namespace

// buffer must hold kLocalizeNumberBufferSize bytes. The sign is split off first, so negative
// numbers are cut towards zero like positive ones: -1999 without decimals gives -1k.
char* ScaleSigned(char* buffer, int64_t value, const char* const* suffixes, int suffixCount, int decimals)
{
    // The magnitude is taken in unsigned arithmetic, so the most negative value has one too.
    const uint64_t magnitude =
        value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return WriteScaled(buffer, value < 0 ? "-" : "", magnitude, suffixes, suffixCount, decimals);
}

char* ScaleUnsigned(char* buffer, uint64_t value, const char* const* suffixes, int suffixCount, int decimals)
{
    return WriteScaled(buffer, "", value, suffixes, suffixCount, decimals);
}

char* ScaleInt(char* buffer, int32_t value, int decimals)
{
    return ScaleSigned(buffer, value, kThousandsSuffixes, kThousandsSuffixCount, decimals);
}

char* ScaleUInt(char* buffer, uint32_t value, int decimals)
{
    return ScaleUnsigned(buffer, value, kThousandsSuffixes, kThousandsSuffixCount, decimals);
}

char* ScaleFixed(char* buffer, CFixedPoint value, int decimals)
{
    // The division cuts towards zero. Below a thousand the value is formatted with its fraction,
    // as for 999.5; from a thousand on only the whole part is scaled, and 1234.5 with two decimals
    // gives 1.23k.
    const int32_t whole = value.GetRaw() / CFixedPoint::kOne;
    if (whole > -1000 && whole < 1000)
    {
        FormatFixedPoint(buffer, value, decimals);
        return buffer + std::strlen(buffer);
    }
    return ScaleSigned(buffer, whole, kThousandsSuffixes, kThousandsSuffixCount, decimals);
}

char* ScaleFixed64(char* buffer, CFixedPoint64 value, int decimals)
{
    const int64_t whole = value.GetRaw() / CFixedPoint64::kOne;
    if (whole > -1000 && whole < 1000)
    {
        char text[kDoubleTextBufferSize];
        FormatDouble(text, decimals, value.ToDouble());
        const size_t length = std::min(std::strlen(text), size_t(kLocalizeNumberBufferSize - 1));
        std::memcpy(buffer, text, length);
        buffer[length] = '\0';
        return buffer + length;
    }
    return ScaleSigned(buffer, whole, kThousandsSuffixes, kThousandsSuffixCount, decimals);
}

// start stands on the opening $ and end on the closing one. For $VAL|+1$ the name is VAL and the
// flags are +1. When no argument has that name nothing is written and handled stays false, which
// tells the expansion to try the name as a key.
char* FormatLocalizedValue(char* destination, char* destinationEnd, const char* start, const char* end,
                           const SLocalizeArgument* arguments, int count, bool* handled)
{
    if (handled)
        *handled = false;
    if (!destination || !start || end <= start)
        return destination;
    const char* name = start + 1;
    const char* bar = static_cast<const char*>(std::memchr(name, '|', static_cast<size_t>(end - name)));
    const char* nameEnd = bar ? bar : end;
    const SLocalizeArgument* argument =
        FindArgument(arguments, count, name, static_cast<size_t>(nameEnd - name));
    if (!argument)
        return destination;
    if (handled)
        *handled = true;

    const SValueFlags flags = bar ? ParseValueFlags(bar + 1, end) : SValueFlags();
    SBoundedWriter out{destination, destinationEnd};
    if (flags.colourLetter)
    {
        out.Append(kTextTagFormatByte);
        out.Append(flags.colourLetter);
        out.Append(' ');
    }
    if (argument->type == LOCALIZE_ARGUMENT_STRING || argument->type == LOCALIZE_ARGUMENT_CHARS)
    {
        const char* text =
            argument->type == LOCALIZE_ARGUMENT_STRING ? argument->text.c_str() : argument->scalar.chars;
        AppendCasedText(out, text ? text : "", flags.upperFirst, flags.lowerFirst && !flags.upperFirst);
    }
    else
    {
        char number[kDoubleTextBufferSize];
        bool positive = false;
        bool negative = false;
        FormatArgumentNumber(*argument, flags, number, &positive, &negative);
        const bool zero = !positive && !negative;
        // A hidden zero leaves out the number, its percent sign and its sign colour. A colour
        // letter's tag is still written, around nothing.
        if (!(flags.hideZero && zero))
        {
            // For 0.25 with the flags %=+0 the pieces are the positive_value tag, a plus, 25, a
            // percent sign and the closing tag.
            if (flags.signColour != 0)
            {
                out.Append(kTextTagFormatByte);
                out.Append(SignTag(flags, positive, negative));
                out.Append(' ');
            }
            if (flags.showPlus && positive)
                out.Append('+');
            out.Append(number);
            if (flags.percent)
                out.Append('%');
            if (flags.signColour != 0)
                out.CloseTag();
        }
    }
    if (flags.colourLetter)
        out.CloseTag();
    if (out.cut)
    {
        // A key's text is worked out again at every update that shows it: its cut is said once.
        const int nameLength = static_cast<int>(end - name);
        const int room = static_cast<int>(destinationEnd - destination);
        if (const char* key = CLocalizeExpansionScope::GetCurrentKey())
        {
            if (IsFirstLocalizeReport("value cut",
                                      (std::string(key) + '\n' + std::string(name, end)).c_str()))
                VLM_LOG_ERROR("Localized value '%.*s' of key '%s' was cut to the %d bytes left for it",
                              nameLength, name, key, room);
        }
        else
        {
            VLM_LOG_ERROR("Localized value '%.*s' was cut to the %d bytes left for it", nameLength, name,
                          room);
        }
    }
    return out.cursor;
}

CString ExpandLocalizationReferences(const char* text, const SLocalizeArgument* arguments, int count,
                                     int depth)
{
    if (!text)
        return CString();
    // Inside Localize this joins the budget already open; a direct call with a text opens one of
    // its own, under the text instead of a key.
    const CLocalizeExpansionScope scope(text, false);
    // A budget spent before this call (by text expanded earlier) stops none of it: key references
    // then add nothing, and the rest is kept.
    const bool spentBefore = CLocalizeExpansionScope::IsSpent();
    // One byte stays free so that the output never reaches the buffer's end.
    char output[kLocalizeBufferSize];
    // Each nesting level has its own output buffer on the stack, so the buffer size and
    // kMaxLocalizeDepth together decide the stack needed.
    SBoundedWriter out{output, output + kLocalizeBufferSize - 1};
    const char* cursor = text;
    bool stopped = false;
    // Works through pairs of $. Inserted values go to the output while the scan goes on in the
    // source text, so a $ inside a value is not expanded again.
    for (const char* first = std::strchr(cursor, '$'); first; first = std::strchr(cursor, '$'))
    {
        const char* second = std::strchr(first + 1, '$');
        if (!second)
        {
            VLM_LOG(LOG_CHANNEL_TEXT_WARNINGS, ": Unmatched \"$\" in string \"%s\"", text);
            break;
        }
        // A doubled $ stands for one: the copied range reaches up to the second sign and so
        // includes the first. 5$$ gives 5$.
        if (second == first + 1)
        {
            out.Append(cursor, static_cast<size_t>(second - cursor));
        }
        else
        {
            out.Append(cursor, static_cast<size_t>(first - cursor));
            bool handled = false;
            out.cursor = FormatLocalizedValue(out.cursor, out.end, first, second, arguments, count, &handled);
            if (out.cursor - output > kLocalizeOutputLimit)
            {
                stopped = true;
                break;
            }
            if (!handled)
            {
                // The whole slice is used, flags included: $KEY|x$ without a matching argument
                // looks up KEY|x.
                const CString key(first + 1, static_cast<size_t>(second - first - 1));
                const CString nested = Localize(key.c_str(), arguments, count, depth + 1);
                out.Append(nested.data(), nested.size());
                if (!spentBefore && CLocalizeExpansionScope::IsSpent())
                    break;
            }
        }
        cursor = second + 1;
    }
    // A spent budget is reported once, by the expansion that opened it.
    const bool spent = !spentBefore && CLocalizeExpansionScope::IsSpent();
    if (!stopped && !spent)
        out.Append(cursor);
    // The outermost scope reports a spent budget itself, so no cut is reported on top of it. A cut
    // under a key is logged once, one without a key each time.
    if ((stopped || out.cut) && !spent)
    {
        const int size = static_cast<int>(out.cursor - output);
        if (const char* key = CLocalizeExpansionScope::GetCurrentKey())
        {
            if (IsFirstLocalizeReport("text cut", key))
                VLM_LOG_ERROR("Localized text was cut at %d bytes: key '%s'", size, key);
        }
        else
        {
            VLM_LOG_ERROR("Localized text was cut at %d bytes: \"%.64s\"...", size, text);
        }
    }
    const size_t size = static_cast<size_t>(out.cursor - output);
    // Has to happen while scope is open, since without an open budget the bytes would not be
    // counted.
    CLocalizeExpansionScope::TakeBytes(size);
    return CString(output, size);
}

CString GetTextFormatTagStart()
{
    return CString(1, kTextTagFormatByte);
}

CString GetTextFormatTagEnd()
{
    CString end(1, kTextTagFormatByte);
    end += '!';
    return end;
}

namespace
{
// Puts the control bytes in directly, because # is converted only when texts are added to the
// pool. BOLD and a text give the control byte, BOLD, a space, the text, the control byte and an
// exclamation mark.
CString WrapInTag(const char* tagName, const CString& text)
{
    CString result = GetTextFormatTagStart();
    result += tagName;
    result += ' ';
    result += text;
    result += GetTextFormatTagEnd();
    return result;
}
} // namespace

CString FormatTextBold(const CString& text)
{
    return WrapInTag("BOLD", text);
}

CString FormatTextItalic(const CString& text)
{
    return WrapInTag("ITALIC", text);
}

// The four numbers are joined by commas without spaces; the one space that parts the tag from the
// text is added by WrapInTag.
CString FormatTextColor(float r, float g, float b, float a, const CString& text)
{
    CString tag("COLOR:{");
    const float components[] = {r, g, b, a};
    for (int i = 0; i < 4; ++i)
    {
        char number[kDoubleTextBufferSize];
        FormatFloat(number, -1, components[i]);
        if (i > 0)
            tag += ',';
        tag += number;
    }
    tag += '}';
    return WrapInTag(tag.c_str(), text);
}
