#include "vlm_localize/vlm_localize.h"

#include "vlm_core/vlm_log.h"
#include "vlm_localize/localization_reader.h"
#include "vlm_localize/localize.h"

#include <vector>

namespace
{
// Selects the language when the list names it, else the list's first language; false when the list
// names none.
bool SelectListedLanguage(const char* language)
{
    CVlmArray<CString> names;
    ListLanguageNames(names);
    if (names.IsEmpty())
        return false;
    const bool listed = language && names.Find(CString(language)) >= 0;
    SelectLanguage(listed ? language : names[0].c_str());
    return true;
}

// Throws the state away and loads the list file and then the folders for the language. With
// fallBack, a language the list does not name becomes the list's first one; without it, it gets a
// table of its own. True when every folder loaded.
bool RebuildLocalization(const char* language, std::vector<SLocalizationFolder> folders,
                         bool delimitersEnabled, bool fallBack)
{
    const CString listFile = GetLocalizationListFile();
    ResetLocalization(listFile.c_str(), delimitersEnabled);
    if (fallBack)
    {
        if (!SelectListedLanguage(language))
            VLM_LOG_ERROR("Localization list '%s' names no language, texts show their keys",
                          listFile.c_str());
    }
    else
    {
        SelectLanguage(language);
    }

    const SLocalizationState* state = GetLocalizationState();
    if (!state->current || state->current->name.empty())
    {
        // Kept for the next rebuild, which may find a language.
        GetLocalizationFolders() = std::move(folders);
        return false;
    }
    bool loaded = true;
    for (const SLocalizationFolder& folder : folders)
        loaded &= LoadLanguageFolder(folder.folder.c_str(), folder.allLanguages);
    return loaded;
}
} // namespace

bool ResetLocalization(const char* listFile, bool delimitersEnabled)
{
    GetLocalizationFolders().clear();
    CreateLocalizationState(delimitersEnabled);
    SetLocalizationListFile(CString(listFile ? listFile : ""));
    CVlmArray<char> buffer;
    LoadLocalizationFile(listFile, buffer, true);
    return true;
}

void InitLocalization(const char* language, const char* folder, const char* listFile, bool delimitersEnabled)
{
    SetLocalizationListFile(CString(listFile ? listFile : ""));
    RebuildLocalization(language, {{CString(folder ? folder : ""), false}}, delimitersEnabled, true);
}

void SetLocalizationLanguage(const char* language)
{
    const SLocalizationState* state = GetLocalizationState();
    if (!state)
    {
        VLM_LOG_ERROR("Localization is not initialised, cannot switch to '%s'", language ? language : "");
        return;
    }
    std::vector<SLocalizationFolder> folders = GetLocalizationFolders();
    if (folders.empty())
        folders.push_back({CString(kDefaultLocalizationFolder), false});
    if (RebuildLocalization(language, std::move(folders), state->delimitersEnabled, true))
        LocalizationChangedCallbacks::GetInstance().NotifyAll();
}

bool ReloadLocalization(const char* language)
{
    const SLocalizationState* state = GetLocalizationState();
    // A reload keeps the state's text conversion.
    const bool delimitersEnabled = state ? state->delimitersEnabled : true;
    return RebuildLocalization(language, GetLocalizationFolders(), delimitersEnabled, false);
}

void ListLanguageNames(CVlmArray<CString>& out)
{
    out.Clear();
    int count = 0;
    GetLanguageNames(nullptr, &count);
    std::vector<const char*> names(static_cast<size_t>(count));
    GetLanguageNames(names.data(), &count);
    for (const char* name : names)
        out.Add(CString(name));
}

CString LocalizeKey(const char* key)
{
    return Localize(key, nullptr, 0, 0);
}

CString LocalizeString(const CString& key)
{
    return Localize(key.c_str(), nullptr, 0, 0);
}

LocalizationChangedCallbacks& LocalizationChangedCallbacks::GetInstance()
{
    // Never destroyed: settings held by other libraries' static registrations unregister from it
    // while the process exits, in an order across libraries that the linker decides.
    static LocalizationChangedCallbacks* const instance = new LocalizationChangedCallbacks;
    return *instance;
}

void LocalizationChangedCallbacks::Register(const void* owner, const TCallback& callback)
{
    if (callback.empty())
    {
        VLM_LOG_ERROR("An empty localization change callback was not registered for owner %p", owner);
        return;
    }
    m_Callbacks.FindOrInsert(m_Callbacks.HashKey(owner), owner, callback);
}

LocalizationChangedCallbacks::SEntry* LocalizationChangedCallbacks::Find(const void* owner)
{
    return m_Callbacks.Find(owner);
}

LocalizationChangedCallbacks::SEntry* LocalizationChangedCallbacks::End()
{
    return m_Callbacks.End();
}

void LocalizationChangedCallbacks::Erase(SEntry* entry)
{
    if (entry && entry != m_Callbacks.End())
        m_Callbacks.Erase(entry);
}

void LocalizationChangedCallbacks::NotifyAll()
{
    std::vector<const void*> owners;
    owners.reserve(static_cast<size_t>(m_Callbacks.GetCount()));
    for (SEntry* entry = m_Callbacks.Begin(); entry != m_Callbacks.End(); entry = TTable::Next(entry))
        owners.push_back(entry->GetKey());
    for (const void* owner : owners)
    {
        SEntry* entry = m_Callbacks.Find(owner);
        if (entry == m_Callbacks.End() || entry->GetValue().empty())
            continue;
        // A copy, so that a callback may erase its own entry while it runs.
        const TCallback callback = entry->GetValue();
        callback();
    }
}

int LocalizationChangedCallbacks::GetCount() const
{
    return m_Callbacks.GetCount();
}
