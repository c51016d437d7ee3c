// CVlmGuiGfxType: the counted drawable look of a widget, and the draw rectangle it draws into.
#pragma once

#include <cstdint>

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

// The widget settings a description hands to ApplyWidgetSettings; filled by the settings store.
struct SVlmGuiWidgetSettingsList;

class CVlmGuiGfxType : public CVlmRefCounted
{
public:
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
