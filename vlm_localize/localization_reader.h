// Localisation files: the line reader of the .yml format, the loading of files and folders into the
// language tables, the duplicate report and the list of folders loaded since the last rebuild.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct SLanguageTable;

// The three bytes every localisation file begins with.
constexpr const char* kLocalizationByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kLocalizationFileExtension = ".yml";
// Files under a folder of this name are loaded last and override what the others define.
constexpr const char* kLocalizationReplaceFolder = "/replace/";

// Carried from line to line of one file.
struct SLocalizationReaderContext
{
    // Index of the file in the current table's file list; 0 until a header is read.
    int fileIndex = 0;
    bool replace = false;
    CString fileName;
    // Null until the first language header.
    SLanguageTable* table = nullptr;
};

struct SLocalizationFolder
{
    CString folder;
    bool allLanguages = false;
};

using TLocalizationEntryCallback = void (*)(const CString& key, const CString& value, int version, int line,
                                            SLocalizationReaderContext* context);

// Parses one file held in memory: language headers go to OnLanguageHeader, entries to onEntry.
// fileName may be null ("Unknown file" in messages).
void ReadLocalizationFile(const char* data, size_t size, const char* fileName,
                          TLocalizationEntryCallback onEntry, SLocalizationReaderContext* context);
// Decodes the line starting at start (up to a line feed or end, a carriage return before the line
// feed dropped) into code points and returns the position after it. A byte that is not valid
// UTF-8 becomes U+FFFD and sets *invalid.
const char* ReadLocalizationLine(const char* start, const char* end, std::vector<uint32_t>& codePoints,
                                 bool* invalid);
bool IsLocalizationSpace(uint32_t codePoint);

void OnLanguageHeader(const CString& key, int line, SLocalizationReaderContext* context);
void OnLocalizationEntry(const CString& key, const CString& value, int version, int line,
                         SLocalizationReaderContext* context);

// Parses a file's bytes into the tables of the global localisation state.
void LoadLocalizationBuffer(const char* data, size_t size, const char* fileName, bool replace);
// Loads one file of the virtual file system through the reused buffer; true when it exists and
// is not empty.
bool LoadLocalizationFile(const char* path, CVlmArray<char>& buffer, bool replace);
// Loads the folder's .yml files whose paths name the language (every one with allLanguages), plain
// files first and files under a replace folder after them.
void LoadLocalizationFolder(const char* folder, const char* language, bool allLanguages);
// Loads the folder for the current language, reports duplicates and remembers the folder.
bool LoadLanguageFolder(const char* folder, bool allLanguages);

// The duplicate report of every table; true when any key is defined twice.
bool CheckLocalizationDuplicates();
bool CheckLanguageDuplicates(const SLanguageTable* table);
void LogDuplicateLocalizations(const char* const* keys, const char* const* texts,
                               const char* const* fileNames, int count, const char* language);

// The list file of the last initialisation, which the folder loader never loads as a language file.
const CString& GetLocalizationListFile();
void SetLocalizationListFile(const CString& path);
// Every folder loaded since the last rebuild, in load order.
std::vector<SLocalizationFolder>& GetLocalizationFolders();
