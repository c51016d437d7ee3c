// The localisation's life: initialisation, language switches, reloads, the callbacks told of each
// change, and the one-argument lookups every text of the program goes through.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_string.h"

#include <boost/function.hpp>

// What the program starts with.
constexpr const char* kDefaultLocalizationLanguage = "l_english";
constexpr const char* kDefaultLocalizationFolder = "localization";
constexpr const char* kDefaultLocalizationListFile = "localization/languages.yml";

// Builds the localisation from the list file and the folder's files of the language; a language the
// list does not name falls back to the list's first one. A list naming no language selects none,
// and every lookup then gives its key.
void InitLocalization(const char* language, const char* folder, const char* listFile, bool delimitersEnabled);
// Rebuilds for another language from every remembered folder and tells the change callbacks.
void SetLocalizationLanguage(const char* language);
// Rebuilds for the language from every remembered folder; true when each of them loaded.
bool ReloadLocalization(const char* language);
// Throws the state away and starts a new one holding only the list file's languages.
bool ResetLocalization(const char* listFile, bool delimitersEnabled);
// The names of all language tables, in list order; empty when there is no state.
void ListLanguageNames(CVlmArray<CString>& out);

// The text of a key with no arguments.
CString LocalizeKey(const char* key);
CString LocalizeString(const CString& key);

// One callback per owner, run after every language switch and every reload.
class LocalizationChangedCallbacks
{
public:
    using TCallback = boost::function<void()>;
    using TTable = CVlmRobinHoodTable<const void*, TCallback>;
    using SEntry = TTable::SEntry;

    static LocalizationChangedCallbacks& GetInstance();

    // An owner that already has a callback keeps it; an empty callback is refused.
    void Register(const void* owner, const TCallback& callback);
    // The owner's entry, or End().
    SEntry* Find(const void* owner);
    SEntry* End();
    void Erase(SEntry* entry);
    // Runs the callbacks of the owners registered when it starts, in table order. Callbacks may
    // register and remove owners meanwhile: an owner removed before its turn is not called, and one
    // added meanwhile waits for the next change.
    void NotifyAll();
    int GetCount() const;

private:
    LocalizationChangedCallbacks() = default;

    TTable m_Callbacks;
};
