/*
 * Turns the bytes of .yml localisation files into entries of the global language tables and
 * reports keys that are defined twice. A folder load splits its paths into plain files and
 * overrides, sends each file through one reused buffer to the line parser, and sorts the indexes
 * after each of the two passes. The parser works with a reader context: a language header sets the
 * table and file index there, and the entries after it land in that table until another header
 * comes. The duplicate report compares neighbours in the sorted index, so it has to run after the
 * sort.
 */
#include "vlm_localize/localization_reader.h"

#include "vlm_core/convert_utf.h"
#include "vlm_core/virtualfilesystem_listings.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_log.h"
#include "vlm_localize/localize.h"

#include <climits>
#include <cstring>

namespace
{
CString g_ListFile;
std::vector<SLocalizationFolder> g_Folders;

constexpr uint32_t kReplacementCharacter = 0xFFFD;

bool IsKeyCharacter(uint32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
           c == '_' || c == '-' || c == '\'';
}

CString EncodeUtf8(const uint32_t* begin, const uint32_t* end)
{
    CString text;
    for (const uint32_t* c = begin; c < end; ++c)
    {
        UTF8 encoded[4];
        const UTF32* source = c;
        UTF8* target = encoded;
        // The line decoder only produces valid code points, so this never fails.
        if (ConvertUTF32toUTF8(source, source + 1, target, encoded + sizeof(encoded)) == CONVERSION_OK)
            text.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(target - encoded));
    }
    return text;
}

// The quoted value [begin, end) with its escapes resolved; bad escapes are logged and dropped.
std::vector<uint32_t> UnescapeValue(const uint32_t* lineStart, const uint32_t* begin, const uint32_t* end,
                                    int line, const char* fileName)
{
    std::vector<uint32_t> value;
    value.reserve(static_cast<size_t>(end - begin));
    for (const uint32_t* c = begin; c < end; ++c)
    {
        // A backslash right before the closing mark is a plain backslash.
        if (*c != '\\' || c + 1 >= end)
        {
            value.push_back(*c);
            continue;
        }
        ++c;
        switch (*c)
        {
        case '"':
            value.push_back('"');
            break;
        case '\\':
            value.push_back('\\');
            break;
        case 'n':
        case 'N':
            value.push_back('\n');
            break;
        case 't':
        case 'T':
            value.push_back('\t');
            break;
        default:
            VLM_LOG_ERROR("Illegal break character (utf32=%u) at line %d and column %d in %s", *c, line,
                          static_cast<int>(c - lineStart) + 1, fileName);
            break;
        }
    }
    return value;
}

// Reads one decoded line: a comment, a language header or a key with its quoted value.
void ReadLine(const std::vector<uint32_t>& codePoints, int line, const char* fileName,
              TLocalizationEntryCallback onEntry, SLocalizationReaderContext* context)
{
    const uint32_t* const start = codePoints.data();
    const uint32_t* const end = start + codePoints.size();
    const uint32_t* c = start;
    const auto column = [start](const uint32_t* at) { return static_cast<int>(at - start) + 1; };

    while (c < end && IsLocalizationSpace(*c))
        ++c;
    if (c == end || *c == '#')
        return;

    const uint32_t* const keyStart = c;
    while (c < end && IsKeyCharacter(*c))
        ++c;
    if (c == keyStart)
    {
        VLM_LOG_ERROR("Invalid key name at line %d and column %d in %s", line, column(c), fileName);
        return;
    }
    const CString key = EncodeUtf8(keyStart, c);
    if (c == end || *c != ':')
    {
        VLM_LOG_ERROR("Expected colon(:) at line %d and column %d in %s", line, column(c), fileName);
        return;
    }
    ++c;

    // -1 means that no number was written; ReplaceLocalizationEntry then keeps the version an
    // entry already has.
    int version = -1;
    if (c < end && *c >= '0' && *c <= '9')
    {
        // Clamped after each digit, so number * 10 + 9 stays far inside long long however many
        // digits follow; 99999999999 ends as INT_MAX.
        long long number = 0;
        for (; c < end && *c >= '0' && *c <= '9'; ++c)
            number = std::min<long long>(number * 10 + (*c - '0'), INT_MAX);
        version = static_cast<int>(number);
    }
    while (c < end && IsLocalizationSpace(*c))
        ++c;
    // Nothing after the colon makes the line a language header, even when a number was read: both
    // l_english: and l_english:0 switch the table.
    if (c == end)
    {
        OnLanguageHeader(key, line, context);
        return;
    }
    if (*c != '"')
    {
        VLM_LOG_ERROR("Expected quotation mark (\") at line %d and column %d in %s", line, column(c),
                      fileName);
        return;
    }

    const uint32_t* const valueStart = c + 1;
    // The closing mark is the last quotation mark of the line, searched from the back, and closing
    // ends up one past it. Unescaped marks inside the value are therefore kept and what follows
    // the last one is ignored: "a "b" c" # x gives a "b" c.
    const uint32_t* closing = end;
    while (closing > valueStart && closing[-1] != '"')
        --closing;
    // No second mark was found, so the key is still defined, with an empty text. The message is
    // left out when at most one code point follows the opening mark. A proper pair "" does not
    // come here, because closing then stands one past valueStart.
    if (closing == valueStart)
    {
        if (end - valueStart >= 2)
            VLM_LOG_ERROR("Expected quotation mark (\") at end of line %d in %s", line, fileName);
        onEntry(key, CString(), version, line, context);
        return;
    }
    const std::vector<uint32_t> value = UnescapeValue(start, valueStart, closing - 1, line, fileName);
    onEntry(key, EncodeUtf8(value.data(), value.data() + value.size()), version, line, context);
}

// Loads one list of files with the same replace flag through the shared buffer.
void LoadFiles(const std::vector<CString>& paths, CVlmArray<char>& buffer, bool replace)
{
    for (const CString& path : paths)
        LoadLocalizationFile(path.c_str(), buffer, replace);
}
} // namespace

bool IsLocalizationSpace(uint32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x14 || (c >= 0x1C && c <= 0x20) || c == 0xA0 || c == 0x2007 ||
           c == 0x202F;
}

const char* ReadLocalizationLine(const char* start, const char* end, std::vector<uint32_t>& codePoints,
                                 bool* invalid)
{
    codePoints.clear();
    // Bounded by end, because the data need not be terminated. For ab CR LF cd, next points at c
    // while lineEnd moves back to the CR; a CR with no line feed after it stays in the line.
    const char* lineEnd =
        static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(end - start)));
    const char* next = lineEnd ? lineEnd + 1 : end;
    if (!lineEnd)
        lineEnd = end;
    else if (lineEnd > start && lineEnd[-1] == '\r')
        --lineEnd;

    const UTF8* byte = reinterpret_cast<const UTF8*>(start);
    const UTF8* const stop = reinterpret_cast<const UTF8*>(lineEnd);
    while (byte < stop)
    {
        const int length = GetUTF8SequenceLength(*byte);
        // The length is compared first so that a sequence cut off by the end of the line is not
        // read past it. E2 82 before a line feed announces three bytes with two left: each of the
        // two becomes U+FFFD.
        if (length <= stop - byte && IsLegalUTF8Sequence(byte, length))
        {
            codePoints.push_back(DecodeUTF8Sequence(byte, length));
            byte += length;
        }
        else
        {
            codePoints.push_back(kReplacementCharacter);
            ++byte;
            if (invalid)
                *invalid = true;
        }
    }
    return next;
}

void ReadLocalizationFile(const char* data, size_t size, const char* fileName,
                          TLocalizationEntryCallback onEntry, SLocalizationReaderContext* context)
{
    const char* name = fileName ? fileName : "Unknown file";
    const size_t bomLength = std::strlen(kLocalizationByteOrderMark);
    if (!data || size < bomLength || std::memcmp(data, kLocalizationByteOrderMark, bomLength) != 0)
    {
        VLM_LOG_ERROR("Missing UTF8 BOM in %s", name);
        return;
    }
    const char* const end = data + size;
    std::vector<uint32_t> codePoints;
    int line = 1;
    for (const char* cursor = data + bomLength; cursor < end; ++line)
    {
        bool invalid = false;
        cursor = ReadLocalizationLine(cursor, end, codePoints, &invalid);
        if (invalid)
            VLM_LOG_ERROR("Invalid UTF-8 at line %d in %s, shown as U+FFFD", line, name);
        ReadLine(codePoints, line, name, onEntry, context);
    }
}

// With no localisation state the table becomes null again, and OnLocalizationEntry refuses the
// entries below the header. A header that names a known language takes up its existing table.
void OnLanguageHeader(const CString& key, int, SLocalizationReaderContext* context)
{
    context->table = FindOrCreateLanguage(GetLocalizationState(), key.c_str());
    // A buffer without a name gets index -1, which the duplicate report prints as Unknown.
    context->fileIndex = FindOrAddLanguageFile(
        context->table, context->fileName.empty() ? nullptr : context->fileName.c_str());
}

void OnLocalizationEntry(const CString& key, const CString& value, int version, int,
                         SLocalizationReaderContext* context)
{
    if (!context->table)
    {
        VLM_LOG_ERROR("Trying to import a localization key outside of a language: %s", key.c_str());
        return;
    }
    AddLocalizationEntry(context->table, key.c_str(), value.c_str(), context->fileIndex, version,
                         context->replace);
}

// The context starts afresh for each buffer, so a header never carries over into the next file.
// Added entries stand in the unsorted tail of the index, where look-ups still find them, until the
// caller runs SortLanguageIndexes.
void LoadLocalizationBuffer(const char* data, size_t size, const char* fileName, bool replace)
{
    SLocalizationReaderContext context;
    context.replace = replace;
    context.fileName = fileName ? fileName : "";
    ReadLocalizationFile(data, size, fileName, OnLocalizationEntry, &context);
}

bool LoadLocalizationFile(const char* path, CVlmArray<char>& buffer, bool replace)
{
    if (!path || !*path || !VfsFileExists(path))
        return false;
    SVfsFileHandle* file = OpenVfsFile(path, VFS_OPEN_READ);
    if (!file)
        return false;
    if (GetVfsFileLength(file) == 0)
    {
        CloseVfsFile(file);
        return false;
    }
    if (!ReadVfsFileToEnd(file, buffer))
        VLM_LOG_ERROR("Localization file '%s' could not be read whole", path);
    const size_t size = static_cast<size_t>(buffer.GetSize());
    const size_t bomLength = std::strlen(kLocalizationByteOrderMark);
    if (size < bomLength || std::memcmp(buffer.GetData(), kLocalizationByteOrderMark, bomLength) != 0)
        VLM_LOG_ERROR("Localization file '%s' should be in in utf-8-bom encoding", path);
    LoadLocalizationBuffer(buffer.GetData(), size, path, replace);
    CloseVfsFile(file);
    return true;
}

void LoadLocalizationFolder(const char* folder, const char* language, bool allLanguages)
{
    if (!folder || !*folder || !VfsFileExists(folder))
        return;
    TVfsFileList files;
    GetPreEnumeratedFiles(folder, files, kLocalizationFileExtension);

    std::vector<CString> plain;
    std::vector<CString> overrides;
    for (const CString& relative : files)
    {
        // A plain substring test on the path below the folder: l_english matches
        // sub/a_l_english.yml. An empty or null language is found in every path and so filters
        // nothing.
        if (!allLanguages && relative.find(language ? language : "") == CString::npos)
            continue;
        CString path(folder);
        path += '/';
        path += relative;
        if (path == g_ListFile)
            continue;
        (path.find(kLocalizationReplaceFolder) != CString::npos ? overrides : plain).push_back(path);
    }

    CVlmArray<char> buffer;
    LoadFiles(plain, buffer, false);
    // Overrides look up the key they replace. Sorting first lets them use the binary search
    // instead of walking every element added by the plain files.
    SortLanguageIndexes();
    LoadFiles(overrides, buffer, true);
    // Overrides change text offsets, which are part of the index order, and may append new keys,
    // so the order has to be restored.
    SortLanguageIndexes();
}

bool LoadLanguageFolder(const char* folder, bool allLanguages)
{
    const SLocalizationState* state = GetLocalizationState();
    if (!state)
        return false;
    const char* language = state->current ? state->current->name.c_str() : "";
    // Without a current language an empty filter would let every file through, so this is accepted
    // only when all languages are wanted.
    if (!*language && !allLanguages)
        return false;
    LoadLocalizationFolder(folder, language, allLanguages);
    CheckLocalizationDuplicates();
    g_Folders.push_back({CString(folder ? folder : ""), allLanguages});
    return true;
}

bool CheckLocalizationDuplicates()
{
    const SLocalizationState* state = GetLocalizationState();
    if (!state)
        return false;
    bool found = false;
    // The first hit does not end the loop: each table has to be checked for its duplicates to be
    // logged.
    for (const std::unique_ptr<SLanguageTable>& table : state->languages)
        found |= CheckLanguageDuplicates(table.get());
    return found;
}

// Depends on equal keys standing together in the index. For an index holding a, a, b the first run
// spans 0 to 2 and is reported; the next holds b alone and is not.
bool CheckLanguageDuplicates(const SLanguageTable* table)
{
    const SLocalizationState* state = GetLocalizationState();
    if (!state || !table)
        return false;
    const char* const pool = state->pool.data();
    const auto sameKey = [pool](uint32_t hashA, uint32_t keyA, uint32_t hashB, uint32_t keyB)
    { return hashA == hashB && std::strcmp(pool + keyA, pool + keyB) == 0; };

    bool found = false;
    const std::vector<SLanguageIndexEntry>& index = table->index;
    for (size_t first = 0; first < index.size();)
    {
        size_t last = first + 1;
        while (last < index.size() &&
               sameKey(index[first].hash, index[first].keyOffset, index[last].hash, index[last].keyOffset))
            ++last;
        const size_t run = last - first;
        if (run >= 2)
        {
            found = true;
            std::vector<const char*> keys;
            std::vector<const char*> texts;
            std::vector<const char*> fileNames;
            // The index knows no files, so the definitions are gathered from the entries, in load
            // order, until as many as the run are found. The walk is linear but happens only for
            // duplicated keys.
            for (const SLocalizationEntry& entry : table->entries)
            {
                if (keys.size() == run)
                    break;
                if (!sameKey(entry.hash, entry.keyOffset, index[first].hash, index[first].keyOffset))
                    continue;
                keys.push_back(pool + entry.keyOffset);
                texts.push_back(pool + entry.textOffset);
                const bool named =
                    entry.fileIndex >= 0 && entry.fileIndex < static_cast<int>(table->files.size());
                fileNames.push_back(named ? table->files[entry.fileIndex].c_str() : nullptr);
            }
            LogDuplicateLocalizations(keys.data(), texts.data(), fileNames.data(),
                                      static_cast<int>(keys.size()), table->name.c_str());
        }
        first = last;
    }
    return found;
}

void LogDuplicateLocalizations(const char* const* keys, const char* const* texts,
                               const char* const* fileNames, int count, const char* language)
{
    for (int i = 0; i < count; ++i)
    {
        VLM_LOG(LOG_CHANNEL_TEXT_WARNINGS, "%s: Duplicate localization found, key: %s, file: %s, value: %s",
                language, keys[i], fileNames[i] ? fileNames[i] : "Unknown", texts[i]);
    }
}

const CString& GetLocalizationListFile()
{
    return g_ListFile;
}

void SetLocalizationListFile(const CString& path)
{
    g_ListFile = path;
}

// Hands out the list itself. A caller that reloads the folders has to walk a copy, because
// LoadLanguageFolder appends to the list and may move its storage.
std::vector<SLocalizationFolder>& GetLocalizationFolders()
{
    return g_Folders;
}
