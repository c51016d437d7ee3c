/*
 * Connects the language setting with the localisation. A language read from a settings file is
 * selected by name, and one that is not yet among the options is appended to them first. The
 * setting's own change callback then passes the selected name on to the localisation.
 */
#include "karvanelib/vlm_language_setting.h"

#include "vlm_core/parser/reader.h"
#include "vlm_localize/localize.h"
#include "vlm_localize/vlm_localize.h"

namespace
{
constexpr int kTokenValue = 722;
constexpr const char* kDefaultLanguage = "l_english";

// Used for the option names and the display keys alike, so both lists start with the same single
// entry.
CVlmArray<CString> DefaultLanguages()
{
    CVlmArray<CString> languages;
    languages.Add(kDefaultLanguage);
    return languages;
}
} // namespace

CVlmLanguageSetting::CVlmLanguageSetting(const CString& name)
    : CVlmEnumSetting(name, "SETTING_LANGUAGE", false, 0, DefaultLanguages(), DefaultLanguages())
{
    GetChangeCallbacks().Add(this, [this](CVlmSetting* setting) { OnLanguageChanged(setting); });
}

CVlmLanguageSetting::~CVlmLanguageSetting()
{
    // An entry left under this object's address could be called after the object is gone. There
    // may be none, hence the test against End before erasing.
    LocalizationChangedCallbacks& callbacks = LocalizationChangedCallbacks::GetInstance();
    LocalizationChangedCallbacks::SEntry* entry = callbacks.Find(this);
    if (entry != callbacks.End())
        callbacks.Erase(entry);
}

void CVlmLanguageSetting::ReadStatement(CReader& reader, int keyId)
{
    if (keyId != kTokenValue)
    {
        CVlmEnumSetting::ReadStatement(reader, keyId);
        return;
    }
    CString key;
    reader.ReadString(key);
    if (key.empty())
    {
        // An empty name would become an option no localisation has.
        reader.ReportMalformedToken();
        return;
    }
    SelectLanguage(key);
}

void CVlmLanguageSetting::SelectLanguage(const CString& key)
{
    const CVlmArray<CString>& names = GetOptionNames();
    for (int i = 0; i < names.GetSize(); ++i)
    {
        if (names[i] == key)
        {
            SetIndex(i);
            return;
        }
    }
    // Works on copies because the options are replaced as whole lists. Both lists get the key,
    // which keeps them equally long: "l_french" added to {"l_english"} gives two entries in each,
    // the new one last.
    CVlmArray<CString> newNames = names;
    CVlmArray<CString> newKeys = GetOptionDisplayKeys();
    newNames.Add(key);
    newKeys.Add(key);
    ReplaceOptions(newNames.GetSize() - 1, std::move(newNames), std::move(newKeys));
}

void CVlmLanguageSetting::OnLanguageChanged(CVlmSetting*)
{
    const SLocalizationState* state = GetLocalizationState();
    const CString* selected = GetSelectedName();
    // Without a localisation state there is nothing to switch yet; the setting simply keeps its
    // choice.
    if (!state || !selected)
        return;
    // The language is already active, so a needless switch is avoided. A state without a current
    // language passes on to the switch.
    if (state->current && state->current->name == *selected)
        return;
    SetLocalizationLanguage(selected->c_str());
}

// The setting object is made and registered last among the "System" settings (systemsettings.cpp).
