// The editors of settings in the settings window: the factory a setting class keeps among its
// extensions, the numeric access the value editors read and write through, and the engine's own
// editors for the kinds it knows.
#pragma once

#include "vlm_core/vlm_settings.h"

#include <boost/function.hpp>

class CVlmGuiFactory;
class CVlmGuiWidget;

// Makes the editor widget of a setting; null when it cannot.
struct SVlmSettingGuiFactory
{
    boost::function<CVlmGuiWidget*(const CVlmSetting& setting, CVlmGuiFactory& factory)> create;
};

// How a value editor reads and writes its numeric setting, whatever the number type.
struct SGuiValueSetting
{
    virtual ~SGuiValueSetting() = default;
    virtual float GetValue(const CVlmSetting& setting) const = 0;
    virtual float GetMinimum(const CVlmSetting& setting) const = 0;
    virtual float GetMaximum(const CVlmSetting& setting) const = 0;
    virtual float GetDefault(const CVlmSetting& setting) const = 0;
    // From a scroll bar's value or an edit box's text; an edit box is rewritten with the result.
    virtual void ApplyFromWidget(CVlmSetting& setting, CVlmGuiWidget* widget) const = 0;
};

template <typename T>
struct SGuiTypedValueSetting final : SGuiValueSetting
{
    float GetValue(const CVlmSetting& setting) const override { return ToFloat(Typed(setting).GetValue()); }
    float GetMinimum(const CVlmSetting& setting) const override
    {
        return ToFloat(Typed(setting).GetMinimum());
    }
    float GetMaximum(const CVlmSetting& setting) const override
    {
        return ToFloat(Typed(setting).GetMaximum());
    }
    // The settings keep no default apart from their value, which is what the view starts from.
    float GetDefault(const CVlmSetting& setting) const override { return GetValue(setting); }
    void ApplyFromWidget(CVlmSetting& setting, CVlmGuiWidget* widget) const override;

    // The one object of each number type.
    static const SGuiTypedValueSetting& Get()
    {
        static const SGuiTypedValueSetting instance;
        return instance;
    }

private:
    static const CVlmValueSetting<T>& Typed(const CVlmSetting& setting)
    {
        return static_cast<const CVlmValueSetting<T>&>(setting);
    }
    static float ToFloat(T value);
};

// A number typed or dragged into a setting of type T, clamped in double to [minimum, maximum] before
// it is converted, so that no text can overflow the type; "nan" and texts that are no number read 0.
template <typename T>
T ClampSettingInput(double value, T minimum, T maximum);

// The value's text as the editors show it.
CString FormatSettingNumber(float value);
CString FormatSettingNumber(int value);
CString FormatSettingNumber(CFixedPoint value);

// Gives every setting class the manager knows the engine's editor factory, where the class has none
// yet, so that a factory a game added first stays first.
void AddDefaultSettingGuiFactories(CVlmSettingsManager& manager);

// The file of the settings window and its editors.
constexpr const char* kSettingsGuiFile = "gui/applicationutils/settings.gui";
