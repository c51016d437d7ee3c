// Tabbed pages: CVlmGuiTabBar (`tabbar`) keeps a row of exclusive check buttons and the index of
// the current one, CVlmGuiStackedWidget (`stackedwidget`) shows one of its pages at a time, and
// CVlmGuiTabWidget (`tabwidget`) joins one of each, made from its description, with one button and
// one page per `addtab`. None of them lays its children out.
#pragma once

#include <cstdint>
#include <memory>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_callback_list.h"
#include "vlm_gui/vlm_gui_widget.h"

class CVlmGuiCheckButton;
class CVlmGuiCheckButtonGroup;

class CVlmGuiTabBar : public CVlmGuiWidget
{
public:
    using TabBarCallbacks = CVlmCallbackList<void(CVlmGuiTabBar*)>;

    explicit CVlmGuiTabBar(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);
    ~CVlmGuiTabBar() override;

    // Inserts at the index (the end when it is past the last tab) and returns the position; the
    // first tab becomes current. The current index stays, and so names the tab now at that place.
    int32_t AddTab(int32_t index, CVlmGuiCheckButton* button);
    // Out-of-range indices are ignored; -1 only while the bar has no tabs.
    void SetCurrentIndex(int32_t index);
    // Makes the button's tab current; nothing for a button that is no tab of this bar.
    void SelectButton(CVlmGuiCheckButton* button);

    int32_t GetCurrentIndex() const { return m_currentIndex; }
    int32_t GetTabCount() const { return m_buttons.GetSize(); }
    CVlmGuiCheckButton* GetButton(int32_t index) const;
    TabBarCallbacks& GetCurrentTabChangedCallbacks() { return m_currentTabChanged; }

    void OnChildRemoved(CVlmGuiChildEvent& event) override;

private:
    void OnButtonToggled(CVlmGuiCheckButton* button);

    TabBarCallbacks m_currentTabChanged;
    CVlmArray<CVlmGuiCheckButton*> m_buttons;
    int32_t m_currentIndex = -1;
    std::unique_ptr<CVlmGuiCheckButtonGroup> m_group;
};

class CVlmGuiStackedWidget : public CVlmGuiWidget
{
public:
    using StackedCallbacks = CVlmCallbackList<void(CVlmGuiStackedWidget*)>;

    explicit CVlmGuiStackedWidget(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);

    // Inserts as the tab bar does; only the page at the current index is shown.
    int32_t AddWidget(int32_t index, CVlmGuiWidget* page);
    // The tab bar's index rule; shows the page at the index and hides the others.
    void SetCurrentIndex(int32_t index);

    int32_t GetCurrentIndex() const { return m_currentIndex; }
    int32_t GetPageCount() const { return m_pages.GetSize(); }
    CVlmGuiWidget* GetPage(int32_t index) const;
    StackedCallbacks& GetCurrentPageChangedCallbacks() { return m_currentPageChanged; }

    void OnChildRemoved(CVlmGuiChildEvent& event) override;

private:
    void ShowCurrentPage();

    StackedCallbacks m_currentPageChanged;
    CVlmArray<CVlmGuiWidget*> m_pages;
    int32_t m_currentIndex = -1;
};

class CVlmGuiTabWidget : public CVlmGuiWidget
{
public:
    using TabWidgetCallbacks = CVlmCallbackList<void(CVlmGuiTabWidget*)>;

    explicit CVlmGuiTabWidget(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);
    ~CVlmGuiTabWidget() override;

    // Appends the page to the content and the button to the tab bar; the page's position, or -1
    // when the tab bar or the content is missing.
    int32_t AddTab(CVlmGuiCheckButton* button, CVlmGuiWidget* page);

    // `addtab` adds a tab; `tabbar_widget` and `content_widget` were read before the properties.
    bool SetProperty(const SVlmGuiProperty& property) override;
    // Makes the tab bar and the content from their properties; always true.
    bool BeginApplyDescription(const SVlmGuiOptimizedDesc& description,
                               SVlmGuiWidgetSettingsList* settings) override;
    void OnChildRemoved(CVlmGuiChildEvent& event) override;

    CVlmGuiTabBar* GetTabBar() const { return m_tabBar; }
    CVlmGuiStackedWidget* GetContent() const { return m_content; }
    TabWidgetCallbacks& GetCurrentTabChangedCallbacks() { return m_currentTabChanged; }

private:
    // The `tabbutton` and `tabcontent` of an `addtab` description.
    void AddTabFromDescription(const SVlmGuiOptimizedDesc& description);
    void OnTabChanged();

    TabWidgetCallbacks m_currentTabChanged;
    CVlmGuiTabBar* m_tabBar = nullptr;
    CVlmGuiStackedWidget* m_content = nullptr;
};
