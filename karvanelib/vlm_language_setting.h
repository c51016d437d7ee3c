// CVlmLanguageSetting: the choice of the language of every localised text; a language the settings
// file names that is not offered yet becomes a new option.
#pragma once

#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_settings.h"

class CVlmLanguageSetting : public CVlmEnumSetting
{
public:
    // Offers l_english, selected.
    explicit CVlmLanguageSetting(const CString& name);
    ~CVlmLanguageSetting() override;

    // The value statement selects the language it names, adding it when it is new.
    void ReadStatement(CReader& reader, int keyId) override;

    // Selects the option of exactly that name, appended first when there is none.
    void SelectLanguage(const CString& key);

private:
    // Switches the localisation to the selected language once it exists and uses another one.
    void OnLanguageChanged(CVlmSetting* setting);
};

extern const CVlmPtr<CVlmLanguageSetting> g_languageSetting;
