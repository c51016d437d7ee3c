// CSearchWidget: the popup of a tools search, an edit box for the words over a scroll area of
// result buttons, read from gui/applicationutils/tools_gui_search.gui and rebuilt when that file
// changes. Its key filter drives the search from the edit box; its close filter, global while the
// popup shows, hides it on a press or wheel elsewhere.
#pragma once

#include "vlm_gui/tools_gui/tools_search.h"
#include "vlm_gui/vlm_gui_reload.h"

#include <cstdint>

class CVlmGuiEditbox;
class CVlmGuiGridBox;

class CSearchWidget : public CVlmGuiReloadableWidget<CVlmGuiWidget>
{
public:
    static constexpr const char* kFile = "gui/applicationutils/tools_gui_search.gui";

    static constexpr int32_t kKeyUp = 0x40000052;
    static constexpr int32_t kKeyDown = 0x40000051;
    static constexpr int32_t kKeyReturn = 13;
    static constexpr int32_t kKeyEscape = 27;

    // Up, Down, Return and Escape of the edit box; every other event passes.
    class CKeyEventFilter : public CVlmGuiEventFilter
    {
    public:
        explicit CKeyEventFilter(VlmTools::CSearch* search) : m_search(search) {}
        bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;

    private:
        VlmTools::CSearch* m_search;
    };

    // Hides the popup on a press or wheel outside it and never consumes the event.
    class CCloseEventFilter : public CVlmGuiEventFilter
    {
    public:
        explicit CCloseEventFilter(CSearchWidget* popup) : m_popup(popup) {}
        bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;

    private:
        CSearchWidget* m_popup;
        // The context runs global filters again at each parent an event bubbles to; only the
        // event's first widget, its target, is judged.
        uint64_t m_lastSerial = 0;
    };

    // Builds nothing; the search calls CreateWidget right after.
    CSearchWidget(CVlmGuiContext* context, VlmTools::CSearch* search,
                  VlmTools::CSearch::EDisplayDensity density);
    ~CSearchWidget() override;

    // Makes the popup root from the file and finds its edit box again, so that nothing points into a
    // tree a reload destroyed; the root starts hidden.
    bool CreateWidget() override;
    void DestroyWidget() override;

    // Remembers the focus, shows the root as a popup and selects the words typed before.
    void Show();
    void Hide();
    // Places the root's top-left corner at a point in root coordinates.
    void MoveTo(const CVector2f& position);
    // Shows the result as if hovered and scrolls it into view.
    void ShowSelection(int32_t index);
    void ClearSearchText();
    void OnVisibilityChanged();

    // The widget showing the result, from the box's items or its data handler's; null for none.
    static CVlmGuiWidget* FindResultItem(CVlmGuiGridBox* grid, int32_t index);

    CVlmGuiEditbox* GetEditbox() const { return m_editbox; }
    CVlmGuiWidget* GetSavedFocus() const { return m_savedFocus; }

private:
    void SetEditbox(CVlmGuiEditbox* editbox);
    void SetSavedFocus(CVlmGuiWidget* widget);

    CVlmGuiContext* m_guiContext;
    VlmTools::CSearch* m_search;
    CVlmGuiEditbox* m_editbox = nullptr;
    // Forgotten when it is destroyed, so that hiding never focuses a freed widget.
    CVlmGuiWidget* m_savedFocus = nullptr;
    CKeyEventFilter m_keyFilter;
    uint64_t m_keyFilterHandle = 0;
    CCloseEventFilter m_closeFilter;
    uint64_t m_closeFilterHandle = 0;
};
