/*
 * Implements the setting kinds and the manager that lists them by category. Static initialisers
 * fill function-local arrays with kinds, settings and load callbacks, and CreateSettingsManager
 * copies these into each new manager, which orders the categories by rank. Saving goes through
 * each kind's Write, the version statement before the value. Reading hands each statement to
 * ReadStatement, where a kind takes its own key and passes other keys to CVlmSetting. Values read
 * from the file go through the same setters the program uses, so change callbacks run on loading
 * too, but only when the value differs.
 */
#include "vlm_core/vlm_settings.h"

#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/parser/writer.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_log.h"

#include <cstdio>
#include <cstring>

namespace
{
// The keys of the statements in a setting's block. Write and ReadStatement must agree on them, or
// saved values are not read back.
constexpr int kTokenVersion = 238;
constexpr int kTokenValue = 722;
constexpr int kTokenEnabled = 773;

// Room for the longest text "%f" makes of a float (FLT_MAX has 39 digits) and its decimals.
constexpr int kValueTextBufferSize = 64;

// Starts at 0 so that the ids can serve directly as indices into the manager's type table; atomic
// so that kinds first used on different threads still get different ids.
std::atomic<int> g_settingTypeCounter{0};

// A tag for the one registered kind that has no class.
struct SVlmArrayDummySetting
{
};

// The kinds the settings window knows, by name.
const bool g_settingTypesRegistered = []
{
    // The ids are handed out as these lines run, unless another static initialiser asked for a
    // kind earlier, so an id may differ between builds and must not be saved. The names stay the
    // same.
    CVlmArray<SVlmSettingTypeRegistration>& types = GetSettingTypeRegistrations();
    types.Add({"CVlmFloatSetting", GetSettingTypeId<CVlmFloatSetting>()});
    types.Add({"CVlmFixedPointSetting", GetSettingTypeId<CVlmFixedPointSetting>()});
    types.Add({"CVlmIntSetting", GetSettingTypeId<CVlmIntSetting>()});
    types.Add({"CVlmEnumSetting", GetSettingTypeId<CVlmEnumSetting>()});
    types.Add({"CVlmBoolSetting", GetSettingTypeId<CVlmBoolSetting>()});
    types.Add({"CVlmStringSetting", GetSettingTypeId<CVlmStringSetting>()});
    types.Add({"CVlmArrayDummySetting", GetSettingTypeId<SVlmArrayDummySetting>()});
    return true;
}();

// The value texts of the number settings and their reading; false for a text that is no number.
void FormatSettingValue(float value, char* buffer)
{
    // The array size is lost in the pointer, so a caller must pass kValueTextBufferSize bytes. A
    // sign, 39 digits, the point, 6 decimals and the terminator make 48, which fits. Six decimals
    // also limit what is kept: 0.0000001 is saved as 0.000000 and comes back as zero.
    std::snprintf(buffer, kValueTextBufferSize, "%f", value);
}
void FormatSettingValue(int value, char* buffer)
{
    std::snprintf(buffer, kValueTextBufferSize, "%d", value);
}
void FormatSettingValue(CFixedPoint value, char* buffer)
{
    std::snprintf(buffer, kValueTextBufferSize, "%s", FixedPointToString(value).c_str());
}

bool ParseSettingValue(const char* text, float& out)
{
    // A NaN would pass every range check and then be compared and stored as if it were a number.
    return std::sscanf(text, "%f", &out) == 1 && !std::isnan(out);
}
bool ParseSettingValue(const char* text, int& out)
{
    // Reads the leading number and ignores what follows it, so "3.7" gives 3 and "12abc" gives 12,
    // while "abc" fails.
    return std::sscanf(text, "%d", &out) == 1;
}
bool ParseSettingValue(const char* text, CFixedPoint& out)
{
    // The second test refuses an empty text even if the parser accepts it.
    return ParseFixedPointText(text, &out) && *text != '\0';
}
} // namespace

int NextSettingTypeId()
{
    // fetch_add returns the value before the addition: the first kind gets 0, the next 1.
    return g_settingTypeCounter.fetch_add(1);
}

// ---- CVlmSetting

CVlmSetting::CVlmSetting(const CString& name, const CString& displayKey, int typeId, bool requiresRestart)
    : m_name(name), m_displayKey(displayKey), m_typeId(typeId), m_requiresRestart(requiresRestart)
{
}

CVlmSetting::~CVlmSetting() = default;

// The writer's flag has the opposite sense of quoted, hence the negation.
void CVlmSetting::WriteStatement(CWriter& writer, int keyId, const char* text, bool quoted)
{
    writer.WriteIndent();
    writer.WriteToken(keyId);
    writer.WriteToken(TOKEN_EQUALS);
    writer.WriteQuotedString(text, !quoted);
    writer.WriteToken(TOKEN_NEWLINE);
}

// A derived Write must call this before writing its value, because the version check on reading
// can only hold back statements that come after it.
void CVlmSetting::Write(CWriter& writer)
{
    char text[kValueTextBufferSize];
    std::snprintf(text, sizeof(text), "%u", m_version);
    WriteStatement(writer, kTokenVersion, text, false);
}

// With version 1 in the file and 2 in m_version, the rest of the block is skipped, so the value
// statement behind it never reaches the derived class. An unreadable version is treated the same
// way. A block with no version statement has its value taken without this check.
void CVlmSetting::ReadStatement(CReader& reader, int keyId)
{
    if (keyId != kTokenVersion)
    {
        reader.ReportUnexpectedToken();
        return;
    }
    unsigned version = 0;
    const bool readable = std::sscanf(reader.m_ValueToken.GetText(), "%u", &version) == 1;
    if (!readable)
        reader.ReportMalformedToken();
    // A value saved under another version means something else now: the setting keeps its own.
    if (!readable || version != m_version)
        reader.SkipToBlockEnd();
}

void CVlmSetting::Shutdown()
{
}

// ---- CVlmBoolSetting

CVlmBoolSetting::CVlmBoolSetting(const CString& name, const CString& displayKey, bool requiresRestart)
    : CVlmSetting(name, displayKey, GetSettingTypeId<CVlmBoolSetting>(), requiresRestart)
{
}

CVlmBoolSetting::CVlmBoolSetting(const CString& name, const CString& displayKey, bool& variable,
                                 bool requiresRestart)
    : CVlmBoolSetting(name, displayKey, requiresRestart)
{
    // The variable supplies the starting value, and no callback runs for it. The callback keeps
    // the variable's address, so the variable must live as long as the setting can change.
    m_value = variable;
    bool* bound = &variable;
    GetChangeCallbacks().Add(this, [bound](CVlmSetting* setting)
                             { *bound = static_cast<CVlmBoolSetting*>(setting)->GetValue(); });
}

void CVlmBoolSetting::Write(CWriter& writer)
{
    CVlmSetting::Write(writer);
    WriteStatement(writer, kTokenEnabled, m_value ? "yes" : "no", false);
}

void CVlmBoolSetting::ReadStatement(CReader& reader, int keyId)
{
    if (keyId != kTokenEnabled)
    {
        CVlmSetting::ReadStatement(reader, keyId);
        return;
    }
    // Starts from the current value, so if ReadBool leaves its argument untouched, SetValue sees
    // no change.
    bool value = m_value;
    reader.ReadBool(value);
    SetValue(value);
}

void CVlmBoolSetting::Clone(CVlmPtr<CVlmSetting>& out) const
{
    // Uses the constructor without a variable, so changing the clone does not write to the
    // variable the original is bound to. The value is set directly because the clone has no
    // callbacks to run yet.
    CVlmBoolSetting* clone = new CVlmBoolSetting(GetName(), GetDisplayKey(), RequiresRestart());
    clone->m_value = m_value;
    out = clone;
}

void CVlmBoolSetting::SetValue(bool value)
{
    if (value == m_value)
        return;
    // Stored before the callbacks run, since they read the new value through GetValue.
    m_value = value;
    NotifyChanged();
}

// ---- CVlmValueSetting

template <typename T>
void CVlmValueSetting<T>::Write(CWriter& writer)
{
    CVlmSetting::Write(writer);
    char text[kValueTextBufferSize];
    // The type T picks the overload, here and in ParseSettingValue.
    FormatSettingValue(m_value, text);
    WriteStatement(writer, kTokenValue, text, false);
}

template <typename T>
void CVlmValueSetting<T>::ReadStatement(CReader& reader, int keyId)
{
    if (keyId != kTokenValue)
    {
        CVlmSetting::ReadStatement(reader, keyId);
        return;
    }
    T value{};
    if (!ParseSettingValue(reader.m_ValueToken.GetText(), value))
    {
        reader.ReportMalformedToken();
        return;
    }
    // SetValue clamps to the range in force now. A 5 stored by SetValueUnclamped under a minimum
    // of 10 is saved as 5 but read back as 10.
    SetValue(value);
}

// Write and ReadStatement are defined only in this unit, so other units can link just the types
// instantiated here. A further number type needs its own FormatSettingValue and ParseSettingValue
// overloads and a line here.
template class CVlmValueSetting<float>;
template class CVlmValueSetting<int>;
template class CVlmValueSetting<CFixedPoint>;

// ---- CVlmStringSetting

CVlmStringSetting::CVlmStringSetting(const CString& name, const CString& displayKey, const CString& value,
                                     bool requiresRestart)
    : CVlmSetting(name, displayKey, GetSettingTypeId<CVlmStringSetting>(), requiresRestart), m_value(value)
{
}

void CVlmStringSetting::Write(CWriter& writer)
{
    CVlmSetting::Write(writer);
    WriteStatement(writer, kTokenValue, m_value.c_str(), true);
}

void CVlmStringSetting::ReadStatement(CReader& reader, int keyId)
{
    if (keyId != kTokenValue)
    {
        CVlmSetting::ReadStatement(reader, keyId);
        return;
    }
    CString value;
    reader.ReadString(value);
    // SetValue is virtual, so a derived class that overrides it also handles the text read from
    // the file.
    SetValue(value);
}

void CVlmStringSetting::Clone(CVlmPtr<CVlmSetting>& out) const
{
    out = new CVlmStringSetting(GetName(), GetDisplayKey(), m_value, RequiresRestart());
}

bool CVlmStringSetting::SetValue(const CString& value)
{
    if (value == m_value)
        return false;
    m_value = value;
    NotifyChanged();
    return true;
}

// ---- CVlmEnumSetting

CVlmEnumSetting::CVlmEnumSetting(const CString& name, const CString& displayKey, bool requiresRestart)
    : CVlmSetting(name, displayKey, GetSettingTypeId<CVlmEnumSetting>(), requiresRestart)
{
}

// The index is stored unchecked and without callbacks; GetSelectedName returns null if it names no
// option.
CVlmEnumSetting::CVlmEnumSetting(const CString& name, const CString& displayKey, bool requiresRestart,
                                 int index, const CVlmArray<CString>& optionNames,
                                 const CVlmArray<CString>& optionDisplayKeys)
    : CVlmEnumSetting(name, displayKey, requiresRestart)
{
    m_optionNames = optionNames;
    m_optionDisplayKeys = optionDisplayKeys;
    m_index = index;
}

// The pointer leads into m_optionNames, so it must not be kept across ReplaceOptions.
const CString* CVlmEnumSetting::GetSelectedName() const
{
    return m_index >= 0 && m_index < m_optionNames.GetSize() ? &m_optionNames[m_index] : nullptr;
}

void CVlmEnumSetting::Write(CWriter& writer)
{
    CVlmSetting::Write(writer);
    const CString* selected = GetSelectedName();
    if (!selected)
    {
        // Without a value statement the next load keeps the setting's default.
        VLM_LOG_ERROR("Setting '%s' has no option at index %d; its choice is not saved", GetName().c_str(),
                      m_index);
        return;
    }
    WriteStatement(writer, kTokenValue, selected->c_str(), true);
}

// Matching by name lets the list change between runs: "High" saved from Low, High is found at
// index 2 in Low, Medium, High. An unknown name leaves the index as it is, so the default named in
// the log is the current selection.
void CVlmEnumSetting::ReadStatement(CReader& reader, int keyId)
{
    if (keyId != kTokenValue)
    {
        CVlmSetting::ReadStatement(reader, keyId);
        return;
    }
    CString text;
    reader.ReadString(text);
    for (int i = 0; i < m_optionNames.GetSize(); ++i)
    {
        if (m_optionNames[i] == text)
        {
            SetIndex(i);
            return;
        }
    }
    const CString* selected = GetSelectedName();
    VLM_LOG_DEBUG("Could not find enum '%s' for '%s', will use default '%s'", text.c_str(), GetName().c_str(),
                  selected ? selected->c_str() : "");
}

// CVlmEnumValueSetting inherits this, so its clone is a plain CVlmEnumSetting with names, display
// keys and index but no option values. Do not cast it back.
void CVlmEnumSetting::Clone(CVlmPtr<CVlmSetting>& out) const
{
    out = new CVlmEnumSetting(GetName(), GetDisplayKey(), RequiresRestart(), m_index, m_optionNames,
                              m_optionDisplayKeys);
}

bool CVlmEnumSetting::SetIndex(int index)
{
    // Tested before the range, so passing the current index again returns false without a log line
    // even when it names no option.
    if (index == m_index)
        return false;
    if (index < 0 || index >= m_optionNames.GetSize())
    {
        VLM_LOG_ERROR("Setting '%s' has no option at index %d (it has %d)", GetName().c_str(), index,
                      m_optionNames.GetSize());
        return false;
    }
    m_index = index;
    NotifyChanged();
    return true;
}

// The new lists are in place before any callback runs, so callbacks see names that fit the index.
// If index 1 stays 1 but now names another option, only the options-changed callbacks report it.
// The index is not checked, so it may name no option, for instance when the list is empty.
void CVlmEnumSetting::ReplaceOptions(int index, CVlmArray<CString>&& names, CVlmArray<CString>&& displayKeys)
{
    m_optionNames = std::move(names);
    m_optionDisplayKeys = std::move(displayKeys);
    if (index != m_index)
    {
        m_index = index;
        NotifyChanged();
    }
    m_optionsChangedCallbacks.Invoke(this);
}

// ---- Categories and static registrations

CVlmSetting* SVlmSettingCategory::FindSetting(const char* name) const
{
    // The returned pointer carries no reference of its own; the category's reference keeps the
    // setting alive.
    for (const CVlmPtr<CVlmSetting>& setting : settings)
        if (std::strcmp(setting->GetName().c_str(), name) == 0)
            return setting.Get();
    return nullptr;
}

// A function-local static is built on the first call, so static initialisers can add to it in
// whatever order their units run. The three functions below work the same way.
CVlmArray<SVlmSettingTypeRegistration>& GetSettingTypeRegistrations()
{
    static CVlmArray<SVlmSettingTypeRegistration> registrations;
    return registrations;
}

CVlmArray<SVlmPendingSetting>& GetSettingCategoryRegistrations()
{
    static CVlmArray<SVlmPendingSetting> registrations;
    return registrations;
}

CVlmArray<TSettingsLoadCallback>& GetPendingBeforeLoadCallbacks()
{
    static CVlmArray<TSettingsLoadCallback> callbacks;
    return callbacks;
}

CVlmArray<TSettingsLoadCallback>& GetPendingAfterLoadCallbacks()
{
    static CVlmArray<TSettingsLoadCallback> callbacks;
    return callbacks;
}

CVlmSettingRegistration::CVlmSettingRegistration(const char* category, CVlmSetting* setting,
                                                 std::uint32_t version, std::uint32_t writeRank)
{
    // The record keeps its reference for good, so a static setting outlives the manager, and a
    // manager created later lists the same object with the value it then has.
    GetSettingCategoryRegistrations().Add({category, CVlmPtr<CVlmSetting>(setting), version, writeRank});
}

std::uint32_t GetSettingCategoryRank(const char* name)
{
    static const struct
    {
        const char* name;
        std::uint32_t rank;
    } kRanks[] = {{"System", SETTING_CATEGORY_RANK_SYSTEM},
                  {"Graphics", SETTING_CATEGORY_RANK_GRAPHICS},
                  {"GUI", SETTING_CATEGORY_RANK_GUI}};
    // Compared byte for byte: "gui" is not "GUI" and gets the rank behind the known categories.
    for (const auto& known : kRanks)
        if (std::strcmp(known.name, name) == 0)
            return known.rank;
    return SETTING_CATEGORY_RANK_OTHER;
}

// ---- CVlmSettingsManager

CVlmSettingsManager* g_settingsManager = nullptr;

CVlmSettingsManager::CVlmSettingsManager() : m_fileName(kDefaultSettingsFileName)
{
    CString fileName;
    // The default name stays when there is no command line or it lacks the option, so the command
    // line must exist before the manager is made.
    if (g_commandLine && g_commandLine->GetCommandLineValue("settings", fileName))
        m_fileName = fileName;
}

CVlmSettingsManager::~CVlmSettingsManager()
{
    // Every setting is shut down before any reference is released, so a Shutdown can still use
    // other settings. One that is listed twice gets the call twice.
    for (SVlmSettingCategory* category : m_categories)
        for (CVlmPtr<CVlmSetting>& setting : category->settings)
            setting->Shutdown();
    m_afterLoadCallbacks.Clear();
    m_beforeLoadCallbacks.Clear();
    // Releasing the last reference deletes a setting.
    m_categories.DeleteAll();
}

void CVlmSettingsManager::ApplyStaticRegistrations()
{
    for (const SVlmSettingTypeRegistration& type : GetSettingTypeRegistrations())
    {
        if (type.typeId < 0)
            continue;
        // The id is the index: with 3 entries, id 4 resizes the table to 5, and entry 3 has no
        // name unless id 3 is registered too.
        if (type.typeId >= m_settingTypes.GetSize())
            m_settingTypes.Resize(type.typeId + 1);
        m_settingTypes[type.typeId].name = type.name;
    }
    // A copy: a setting's change callback may register further settings statically.
    const CVlmArray<SVlmPendingSetting> pending = GetSettingCategoryRegistrations();
    for (const SVlmPendingSetting& record : pending)
        RegisterSetting(record.category.c_str(), record.setting.Get(), record.version, record.writeRank);
    for (const TSettingsLoadCallback& callback : GetPendingBeforeLoadCallbacks())
        m_beforeLoadCallbacks.Add(this, callback);
    for (const TSettingsLoadCallback& callback : GetPendingAfterLoadCallbacks())
        m_afterLoadCallbacks.Add(this, callback);
}

void CVlmSettingsManager::RegisterSetting(const char* category, CVlmSetting* setting, std::uint32_t version,
                                          std::uint32_t writeRank)
{
    if (!category || !setting)
    {
        VLM_LOG_ERROR("Refusing to register a setting without %s", setting ? "a category" : "an object");
        return;
    }
    // Only logs; the setting is still added.
    if (m_lockdown)
        VLM_LOG_ERROR("Setting '%s/%s' registered after setting lockdown, may get lost", category,
                      setting->GetName().c_str());
    SVlmSettingCategory* found = FindCategory(category);
    if (!found)
    {
        found = new SVlmSettingCategory;
        found->name = category;
        found->rank = GetSettingCategoryRank(category);
        // Walks back past higher ranks and stops at an equal or lower one, so equal ranks keep
        // their order of creation. With ranks 0, 2, 3 in the list, a new rank 1 goes from position
        // 3 down to 1.
        int at = m_categories.GetSize();
        while (at > 0 && m_categories[at - 1]->rank > found->rank)
            --at;
        m_categories.Insert(at, found);
    }
    // The version must be set before the stored text is parsed below, since ReadStatement compares
    // the saved version with it. The setting must also be in its category by then, because the
    // parse is given only names.
    setting->SetVersion(version);
    setting->SetWriteRank(writeRank);
    found->settings.Add(CVlmPtr<CVlmSetting>(setting));
    if (!m_storedText.IsEmpty())
        ParseStoredText(found->name, setting->GetName());
}

SVlmSettingCategory* CVlmSettingsManager::FindCategory(const char* name) const
{
    for (SVlmSettingCategory* category : m_categories)
        if (std::strcmp(category->name.c_str(), name) == 0)
            return category;
    return nullptr;
}

bool CreateSettingsManager()
{
    // The old manager goes first, so two never exist at once. The global is set before the
    // registrations are applied, so code they run can already reach the new manager.
    DestroySettingsManager();
    g_settingsManager = new CVlmSettingsManager;
    g_settingsManager->ApplyStaticRegistrations();
    return true;
}

void DestroySettingsManager()
{
    CVlmSettingsManager* manager = g_settingsManager;
    // Cleared before the delete, so a Shutdown that looks at g_settingsManager finds null rather
    // than a manager being destroyed. With no manager, the delete of null does nothing.
    g_settingsManager = nullptr;
    delete manager;
}
