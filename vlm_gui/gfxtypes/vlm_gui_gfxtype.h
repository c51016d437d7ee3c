// CVlmGuiGfxType: the counted drawable look of a widget, the draw rectangle it draws into, the
// creation of a look's effects from its description, and the widget settings a look adjusts.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_any_array.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"

class CVlmGuiWidget;
struct SVlmGuiOptimizedDesc;
struct SVlmGuiProperty;

// Four floats in screen pixels: the top-left corner and the size as drawn.
struct SVlmGuiRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    friend bool operator==(const SVlmGuiRect&, const SVlmGuiRect&) = default;
};

// The typed settings of a widget type that a description hands to ApplyWidgetSettings, at most one
// value per type.
struct SVlmGuiWidgetSettingsList
{
    CVlmAnyArray values;
};

template <typename T>
T* FindWidgetSetting(SVlmGuiWidgetSettingsList& settings)
{
    return settings.values.Find<T>();
}

// Overwrites the value of type T, or appends one.
template <typename T>
void SetWidgetSetting(SVlmGuiWidgetSettingsList& settings, const T& value)
{
    settings.values.Set(value);
}

class CVlmGuiGfxType : public CVlmRefCounted
{
public:
    // The value of the `effect` property: the normal and the disabled effect set
    // (vlm_gui_gfxtype_effects.h).
    struct SDefaultEffects;

    // Turns the description's `shaderfile` and `effectname` into an `effect` property and removes
    // both; always true. Without a shader file nothing is made, which is logged unless the shader
    // is optional or the description already holds an `effect`.
    static bool CreateEffects(SVlmGuiOptimizedDesc& description, const char* defaultEffectName,
                              bool shaderOptional, const CVlmArray<CString>& defines);

    explicit CVlmGuiGfxType(CVlmGuiWidget* widget) : m_widget(widget) {}
    ~CVlmGuiGfxType() override = default;

    virtual bool HasWidget() const { return m_widget != nullptr; }
    // Applies one property of the look's description; the base refuses everything.
    virtual bool SetProperty(const SVlmGuiProperty&) { return false; }
    // Writes the current value into a record whose value already has the right type.
    virtual bool GetProperty(SVlmGuiProperty&) { return false; }
    virtual bool ApplyWidgetSettings(const SVlmGuiOptimizedDesc&, SVlmGuiWidgetSettingsList*) { return true; }
    // Refines the widget's hit test, in widget coordinates.
    virtual bool HitTest(const CVector2f&) { return true; }
    virtual void Draw(const SVlmGuiRect&) {}
    // Before the frame that draws the widget, on the thread that owns the widgets: work whose
    // results the draw uses and that is better not done between draws.
    virtual void PrepareDraw() {}
    virtual void GetDebugText(CString&) {}
    // Receives the widget's accumulated scale.
    virtual void SetScale(float) {}

    int32_t GetType() const { return m_type; }
    // The factory stores the token id of the look's name after the creator returns.
    void SetType(int32_t type) { m_type = type; }
    CVlmGuiWidget* GetWidget() const { return m_widget; }

private:
    int32_t m_type = 0;
    CVlmGuiWidget* m_widget;
};

// Appends "GfxType: name\n" with the text of the look's type token.
void AppendGfxTypeDebugLine(const CVlmGuiGfxType& gfxType, CString& text);

// The base of looks that belong to widgets of class T; it adds no virtual operation.
template <typename T>
class CVlmGuiGfxTypeWidget : public CVlmGuiGfxType
{
public:
    explicit CVlmGuiGfxTypeWidget(CVlmGuiWidget* widget) : CVlmGuiGfxType(widget) {}

    void GetDebugText(CString& text) override { AppendGfxTypeDebugLine(*this, text); }

    T* GetTypedWidget() const { return static_cast<T*>(GetWidget()); }
};
