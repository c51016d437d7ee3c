// Settings: the setting kinds (bool, value, string, choice), their categories, the settings manager
// with its static registrations, and the settings file it loads and saves.
#pragma once

#include "vlm_core/parser/persistent.h"
#include "vlm_core/vlm_any_array.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_fixed_point.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"

#include <atomic>
#include <cmath>
#include <cstdint>

#include <boost/function.hpp>

class CReader;
class CWriter;
class CVlmSetting;

// Setting-type ids are handed out on first use of each kind, from one counter.
int NextSettingTypeId();
template <typename T>
int GetSettingTypeId()
{
    static const int id = NextSettingTypeId();
    return id;
}

// The counted base comes first so that the last release deletes through the object's own address.
class CVlmSetting : public CVlmRefCounted, public CPersistent
{
public:
    using ChangeCallbacks = CVlmCallbackList<void(CVlmSetting*)>;

    CVlmSetting(const CString& name, const CString& displayKey, int typeId, bool requiresRestart);
    ~CVlmSetting() override;

    // The version statement; every kind adds its value statement.
    void Write(CWriter& writer) override;
    // The version statement; every kind takes its value key first and hands the others here.
    void ReadStatement(CReader& reader, int keyId) override;
    // Called on every registered setting when the manager goes.
    virtual void Shutdown();
    // A new setting of the same kind, name, display key, restart flag and value data, with one
    // reference held by out; callbacks and version are not copied.
    virtual void Clone(CVlmPtr<CVlmSetting>& out) const = 0;

    ChangeCallbacks& GetChangeCallbacks() { return m_changeCallbacks; }
    // Run by the settings window after it saved, for the settings the user changed.
    ChangeCallbacks& GetApplyCallbacks() { return m_applyCallbacks; }
    const CString& GetName() const { return m_name; }
    const CString& GetDisplayKey() const { return m_displayKey; }
    std::uint32_t GetVersion() const { return m_version; }
    void SetVersion(std::uint32_t version) { m_version = version; }
    // The settings file lists a category's settings by rising rank, equal ranks in registration
    // order.
    std::uint32_t GetWriteRank() const { return m_writeRank; }
    void SetWriteRank(std::uint32_t rank) { m_writeRank = rank; }
    int GetTypeId() const { return m_typeId; }
    bool RequiresRestart() const { return m_requiresRestart; }
    void SetRequiresRestart(bool requiresRestart) { m_requiresRestart = requiresRestart; }

protected:
    void NotifyChanged() { m_changeCallbacks.Invoke(this); }
    // Indentation, key, "=", the value text as given and the line end.
    static void WriteStatement(CWriter& writer, int keyId, const char* text, bool quoted);

private:
    ChangeCallbacks m_changeCallbacks;
    ChangeCallbacks m_applyCallbacks;
    CString m_name;
    CString m_displayKey;
    std::uint32_t m_version = 0;
    std::uint32_t m_writeRank = 0;
    int m_typeId;
    bool m_requiresRestart;
};

class CVlmBoolSetting : public CVlmSetting
{
public:
    CVlmBoolSetting(const CString& name, const CString& displayKey, bool requiresRestart);
    // Bound to a variable of the program, which follows every change of the setting.
    CVlmBoolSetting(const CString& name, const CString& displayKey, bool& variable, bool requiresRestart);

    void Write(CWriter& writer) override;
    void ReadStatement(CReader& reader, int keyId) override;
    void Clone(CVlmPtr<CVlmSetting>& out) const override;

    bool GetValue() const { return m_value; }
    void SetValue(bool value);

private:
    bool m_value = false;
};

// A number with a step for the settings window and a range it is always kept in.
template <typename T>
class CVlmValueSetting : public CVlmSetting
{
public:
    CVlmValueSetting(const CString& name, const CString& displayKey, T value, T step, T minimum, T maximum,
                     bool requiresRestart)
        : CVlmSetting(name, displayKey, GetSettingTypeId<CVlmValueSetting<T>>(), requiresRestart),
          m_step(step), m_value(Clamp(value, minimum, maximum)), m_minimum(minimum), m_maximum(maximum)
    {
    }

    void Write(CWriter& writer) override;
    void ReadStatement(CReader& reader, int keyId) override;
    void Clone(CVlmPtr<CVlmSetting>& out) const override
    {
        out = new CVlmValueSetting<T>(GetName(), GetDisplayKey(), m_value, m_step, m_minimum, m_maximum,
                                      RequiresRestart());
    }

    // Clamped into the range; a value that is not a number is refused.
    void SetValue(T value)
    {
        if (IsNotANumber(value))
            return;
        const T clamped = Clamp(value, m_minimum, m_maximum);
        if (clamped == m_value)
            return;
        m_value = clamped;
        NotifyChanged();
    }

    // Stores the value as given, even outside the range, so that a range lowered below the minimum
    // can keep the minimum; the change callbacks run when it differs.
    void SetValueUnclamped(T value)
    {
        if (IsNotANumber(value) || value == m_value)
            return;
        m_value = value;
        NotifyChanged();
    }
    // Moves the upper end of the range; the value is left as it is.
    void SetMaximum(T maximum) { m_maximum = maximum; }

    T GetValue() const { return m_value; }
    T GetStep() const { return m_step; }
    T GetMinimum() const { return m_minimum; }
    T GetMaximum() const { return m_maximum; }

private:
    static T Clamp(T value, T minimum, T maximum)
    {
        if (minimum > value)
            return minimum;
        return maximum < value ? maximum : value;
    }
    static bool IsNotANumber(T value)
    {
        if constexpr (std::is_floating_point_v<T>)
            return std::isnan(value);
        else
            return false;
    }

    T m_step;
    T m_value;
    T m_minimum;
    T m_maximum;
};

// Keeps a program variable equal to a value setting's value through the setting's change callbacks.
template <typename T>
class CVlmSettingMirror
{
public:
    CVlmSettingMirror(CVlmValueSetting<T>* setting, T& variable) : m_setting(setting), m_variable(variable)
    {
        m_variable = setting->GetValue();
        setting->GetChangeCallbacks().Add(this, [this](CVlmSetting*) { m_variable = m_setting->GetValue(); });
    }
    ~CVlmSettingMirror() { m_setting->GetChangeCallbacks().RemoveOwner(this); }
    CVlmSettingMirror(const CVlmSettingMirror&) = delete;
    CVlmSettingMirror& operator=(const CVlmSettingMirror&) = delete;

private:
    CVlmPtr<CVlmValueSetting<T>> m_setting;
    T& m_variable;
};

using CVlmFloatSetting = CVlmValueSetting<float>;
using CVlmIntSetting = CVlmValueSetting<int>;
using CVlmFixedPointSetting = CVlmValueSetting<CFixedPoint>;

class CVlmStringSetting : public CVlmSetting
{
public:
    CVlmStringSetting(const CString& name, const CString& displayKey, const CString& value,
                      bool requiresRestart);

    void Write(CWriter& writer) override;
    void ReadStatement(CReader& reader, int keyId) override;
    void Clone(CVlmPtr<CVlmSetting>& out) const override;

    // False when the value was already this.
    virtual bool SetValue(const CString& value);
    virtual const CString& GetValue() const { return m_value; }

private:
    CString m_value;
};

// A choice of one option from a list; the file keeps the chosen option's name.
class CVlmEnumSetting : public CVlmSetting
{
public:
    CVlmEnumSetting(const CString& name, const CString& displayKey, bool requiresRestart);
    CVlmEnumSetting(const CString& name, const CString& displayKey, bool requiresRestart, int index,
                    const CVlmArray<CString>& optionNames, const CVlmArray<CString>& optionDisplayKeys);

    void Write(CWriter& writer) override;
    void ReadStatement(CReader& reader, int keyId) override;
    void Clone(CVlmPtr<CVlmSetting>& out) const override;

    // False when the index is the current one or names no option.
    virtual bool SetIndex(int index);
    virtual int GetIndex() const { return m_index; }

    // The selected option's name, or null when the index names no option.
    const CString* GetSelectedName() const;
    int GetOptionCount() const { return m_optionNames.GetSize(); }
    const CVlmArray<CString>& GetOptionNames() const { return m_optionNames; }
    const CVlmArray<CString>& GetOptionDisplayKeys() const { return m_optionDisplayKeys; }
    ChangeCallbacks& GetOptionsChangedCallbacks() { return m_optionsChangedCallbacks; }

protected:
    // Replaces the options and selects the index; the options-changed callbacks always run, the
    // change callbacks when the index moved.
    void ReplaceOptions(int index, CVlmArray<CString>&& names, CVlmArray<CString>&& displayKeys);

private:
    ChangeCallbacks m_optionsChangedCallbacks;
    CVlmArray<CString> m_optionNames;
    CVlmArray<CString> m_optionDisplayKeys;
    int m_index = 0;
};

// A choice whose options each carry a value of T.
template <typename T>
class CVlmEnumValueSetting : public CVlmEnumSetting
{
public:
    struct SOption
    {
        CString name;
        T value;
        CString displayKey;
    };

    CVlmEnumValueSetting(const CString& name, const CString& displayKey, const SOption* options, int count,
                         bool requiresRestart)
        : CVlmEnumSetting(name, displayKey, requiresRestart)
    {
        SetOptions(0, options, count);
    }

    void SetOptions(int index, const SOption* options, int count)
    {
        CVlmArray<CString> names;
        CVlmArray<CString> displayKeys;
        m_optionValues.Clear();
        for (int i = 0; i < count; ++i)
        {
            names.Add(options[i].name);
            m_optionValues.Add(options[i].value);
            displayKeys.Add(options[i].displayKey);
        }
        ReplaceOptions(index, std::move(names), std::move(displayKeys));
    }

    // Selects the first option whose value equals the given one; the change callbacks run only when
    // the index moves. False when no option matches.
    bool SelectValue(const T& value)
    {
        for (int i = 0; i < m_optionValues.GetSize(); ++i)
        {
            if (m_optionValues[i] == value)
            {
                SetIndex(i);
                return true;
            }
        }
        return false;
    }

    const CVlmArray<T>& GetOptionValues() const { return m_optionValues; }
    // The selected option's value, or null when the index names no option.
    const T* GetSelectedValue() const
    {
        const int index = GetIndex();
        return index >= 0 && index < m_optionValues.GetSize() ? &m_optionValues[index] : nullptr;
    }

private:
    CVlmArray<T> m_optionValues;
};

struct SVlmSettingType
{
    CString name;
    // Typed values other parts attach to the kind (the settings window's row factory).
    CVlmAnyArray data;
};

struct SVlmSettingCategory
{
    // First match by name, byte for byte; null when there is none.
    CVlmSetting* FindSetting(const char* name) const;

    CString name;
    // Places the category in the list and the file (GetSettingCategoryRank).
    std::uint32_t rank = 0;
    CVlmArray<CVlmPtr<CVlmSetting>> settings;
};

struct SVlmSettingTypeRegistration
{
    CString name;
    int typeId;
};

struct SVlmPendingSetting
{
    CString category;
    CVlmPtr<CVlmSetting> setting;
    std::uint32_t version;
    std::uint32_t writeRank;
};

// The written order of the System category, whose settings several libraries register, each its
// own: static initialisers of separate libraries run in link order, which must not reorder the file.
enum ESystemSettingRank : std::uint32_t
{
    // The application's own settings, in their registration order.
    SYSTEM_SETTING_RANK_APPLICATION = 0,
    SYSTEM_SETTING_RANK_STRING_ENCRYPTION_KEY = 1,
    SYSTEM_SETTING_RANK_CRASH_UPLOAD_URL = 2,
};

// The written order of the Graphics category's settings registered by static initialisers: the
// graphics settings' own first (those added at start-up follow them), then the 3D layer's.
enum EGraphicsSettingRank : std::uint32_t
{
    GRAPHICS_SETTING_RANK_APPLICATION = 0,
    GRAPHICS_SETTING_RANK_MESH = 1,
};

// The written order of the GUI category, whose two settings two units register.
enum EGuiSettingRank : std::uint32_t
{
    GUI_SETTING_RANK_SCALE = 0,
    GUI_SETTING_RANK_ANIMATION_TIME_SCALE = 1,
};

// The categories in the list and the file: the program's own in this order, whichever library
// made one first, then any other in the order it was made.
enum ESettingCategoryRank : std::uint32_t
{
    SETTING_CATEGORY_RANK_SYSTEM = 0,
    SETTING_CATEGORY_RANK_GRAPHICS = 1,
    SETTING_CATEGORY_RANK_GUI = 2,
    SETTING_CATEGORY_RANK_OTHER = 3,
};
std::uint32_t GetSettingCategoryRank(const char* name);

using TSettingsLoadCallback = boost::function<void()>;

// Filled by static initialisers and applied to each manager when it is made.
CVlmArray<SVlmSettingTypeRegistration>& GetSettingTypeRegistrations();
CVlmArray<SVlmPendingSetting>& GetSettingCategoryRegistrations();
CVlmArray<TSettingsLoadCallback>& GetPendingBeforeLoadCallbacks();
CVlmArray<TSettingsLoadCallback>& GetPendingAfterLoadCallbacks();

// Static registration of a setting: CVlmSettingRegistration r("System", setting);
struct CVlmSettingRegistration
{
    CVlmSettingRegistration(const char* category, CVlmSetting* setting, std::uint32_t version = 0,
                            std::uint32_t writeRank = 0);
};

// The name of the settings file unless the option settings gives another.
constexpr const char* kDefaultSettingsFileName = "vlm_settings.txt";

class CVlmSettingsManager
{
public:
    using LoadCallbacks = CVlmCallbackList<void()>;

    CVlmSettingsManager();
    ~CVlmSettingsManager();
    CVlmSettingsManager(const CVlmSettingsManager&) = delete;
    CVlmSettingsManager& operator=(const CVlmSettingsManager&) = delete;

    // Adds the setting at the end of its category, creating the category after those of its rank.
    // Registering twice lists the setting twice. After a load the setting gets its saved value.
    void RegisterSetting(const char* category, CVlmSetting* setting, std::uint32_t version,
                         std::uint32_t writeRank = 0);
    SVlmSettingCategory* FindCategory(const char* name) const;

    // Reads the settings file through the search path and applies it; keeps its text for settings
    // registered later.
    void Load();
    // Writes every category into the write directory. The old file is replaced only once the new
    // text is completely written; a failure is logged and leaves the old file as it was.
    void Save();
    void WriteCategories(CWriter& writer);
    // Applies the kept text to the settings that pass both filters (an empty filter passes all).
    void ParseStoredText(const CString& categoryFilter, const CString& settingFilter);

    const CVlmArray<SVlmSettingCategory*>& GetCategories() const { return m_categories; }
    CVlmArray<SVlmSettingType>& GetSettingTypes() { return m_settingTypes; }
    LoadCallbacks& GetBeforeLoadCallbacks() { return m_beforeLoadCallbacks; }
    LoadCallbacks& GetAfterLoadCallbacks() { return m_afterLoadCallbacks; }
    const CVlmArray<char>& GetStoredText() const { return m_storedText; }
    const CString& GetFileName() const { return m_fileName; }
    void SetLockdown(bool lockdown) { m_lockdown = lockdown; }

    // The categories and settings of the file as read; used only by the manager.
    struct SCategoriesReader;
    struct SSettingsReader;

private:
    friend bool CreateSettingsManager();
    void ApplyStaticRegistrations();

    CVlmArray<SVlmSettingType> m_settingTypes;
    CVlmArray<SVlmSettingCategory*> m_categories;
    LoadCallbacks m_beforeLoadCallbacks;
    LoadCallbacks m_afterLoadCallbacks;
    CVlmArray<char> m_storedText;
    CString m_fileName;
    bool m_lockdown = false;
};

// The one manager; null before CreateSettingsManager and after DestroySettingsManager.
extern CVlmSettingsManager* g_settingsManager;

// The start and stop of the start-up module vlm_settings. Creating applies every static
// registration; a manager made before is destroyed first.
bool CreateSettingsManager();
void DestroySettingsManager();
