// The tweaker: a window of the tweakables whose names contain a search text, one editor row per
// tweakable by its kind, with a drag button for numbers; and the console command `tweak`.
#pragma once

#include "vlm_applicationutils/tool_window.h"
#include "vlm_core/tweakable.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

class CVlmGuiGridBox;

// One row: the tweakable and where a drag of its value button began.
class CGuiTweakable : public CVlmGuiEventFilter
{
public:
    explicit CGuiTweakable(CTweakable* tweakable = nullptr) : m_tweakable(tweakable) {}

    // The drag on a number's value button; never consumes, so the button still gets the event.
    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;

    void SetFromText(CVlmGuiWidget* widget) const;
    // Inverts the bool tweakable, whatever the button shows.
    void Toggle(CVlmGuiWidget* widget) const;
    void SetFromColorPicker(CVlmGuiWidget* widget) const;
    // The edit box's text split at every blank, empty words kept, handed to a callback tweakable.
    void RunCallback(CVlmGuiWidget* editbox) const;

    CTweakable* GetTweakable() const { return m_tweakable; }

private:
    CTweakable* m_tweakable;
    float m_pressX = 0.0f;
    float m_pressY = 0.0f;
    float m_pressValue = 0.0f;
};

class CTweakerWindow : public CVlmGuiToolWindow
{
public:
    CTweakerWindow(CVlmGuiContext* context, const CString& tweakString);
    ~CTweakerWindow() override;

    bool CreateWidget() override;

    void OnTweakStringChanged(CVlmGuiWidget* widget);
    void Rebuild();
    void BuildRows();
    void Close();

    const CString& GetTweakString() const { return m_tweakString; }
    const CVlmArray<CGuiTweakable>& GetRows() const { return m_rows; }

private:
    CString m_tweakString;
    CVlmGuiGridBox* m_rowsGrid = nullptr;
    CVlmArray<CGuiTweakable> m_rows;
};

// The file of the tweaker window and its rows.
constexpr const char* kTweakerGuiFile = "gui/applicationutils/tweaker.gui";
