/*
 * Pairs a row of check buttons with a stack of pages by index. The tab bar holds the choice: a
 * checked button or a SetCurrentIndex call changes its index and notifies, and the tab widget
 * hands that index to the stack, which shows the page and hides the others, before telling its own
 * listeners. The bar and the stack are built before the properties are applied, because an addtab
 * property needs both.
 */
#include "vlm_gui/widgets/vlm_gui_tabwidget.h"

#include <algorithm>

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_button.h"

namespace
{

// Where AddTab and AddWidget insert: the index when it names an element, else the end.
int32_t InsertPosition(int32_t index, int32_t count)
{
    // A negative index goes to the front and one past the end to the back: with 3 elements, -1
    // gives 0 and 7 gives 3; with none, the result is 0.
    return index < count ? std::max(index, 0) : count;
}

// True when the index may become current in a list of count elements.
bool AcceptsIndex(int32_t index, int32_t count)
{
    // A negative index is accepted only for an empty list; with 3 elements 0 to 2 pass, while -1
    // and 3 do not.
    return index < count && (index >= 0 || count == 0);
}

// The nested description of the description's first property of that name, or null.
const SVlmGuiOptimizedDesc* FindNestedDesc(const SVlmGuiOptimizedDesc& description, const char* name)
{
    // Only the first match counts: if it holds another type, the result is null even when a later
    // property would fit.
    const int32_t token = LookupToken(name);
    for (const SVlmGuiProperty& property : description.properties)
        if (property.tokenId == token)
            return GetGuiPropertyPointer<SVlmGuiOptimizedDesc>(property);
    return nullptr;
}

template <typename T>
T* CreateNestedWidget(CVlmGuiWidget* parent, const SVlmGuiOptimizedDesc& description, const char* name)
{
    const SVlmGuiOptimizedDesc* nested = FindNestedDesc(description, name);
    return nested ? parent->GetContext()->GetFactory().CreatePropertyWidget<T>(*nested, parent) : nullptr;
}

} // namespace

// ---- CVlmGuiTabBar

CVlmGuiTabBar::CVlmGuiTabBar(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData), m_group(new CVlmGuiCheckButtonGroup)
{
    m_group->GetToggledCallbacks().Add(this, [this](CVlmGuiCheckButton* button) { OnButtonToggled(button); });
}

CVlmGuiTabBar::~CVlmGuiTabBar()
{
    // The group drops its subscriptions on the buttons, which may outlive the bar by a moment.
    m_group.reset();
    m_currentTabChanged.Clear();
}

int32_t CVlmGuiTabBar::AddTab(int32_t index, CVlmGuiCheckButton* button)
{
    const int32_t position = InsertPosition(index, m_buttons.GetSize());
    // Listed before it can be selected, because SetCurrentIndex looks the button up by its
    // position.
    m_buttons.Insert(position, button);
    button->SetParent(this);
    m_group->Add(button);
    if (m_currentIndex < 0)
        SetCurrentIndex(position);
    return position;
}

CVlmGuiCheckButton* CVlmGuiTabBar::GetButton(int32_t index) const
{
    return index >= 0 && index < m_buttons.GetSize() ? m_buttons[index] : nullptr;
}

void CVlmGuiTabBar::SetCurrentIndex(int32_t index)
{
    if (!AcceptsIndex(index, m_buttons.GetSize()))
        return;
    // Checking runs the group's toggle, which comes back here through SelectButton and notifies;
    // the index then already matches and nothing is told twice.
    if (CVlmGuiCheckButton* button = GetButton(index); button && !button->IsChecked())
        button->SetChecked(true);
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    m_currentTabChanged.Invoke(this);
}

void CVlmGuiTabBar::SelectButton(CVlmGuiCheckButton* button)
{
    const int32_t position = m_buttons.Find(button);
    if (position >= 0)
        SetCurrentIndex(position);
}

void CVlmGuiTabBar::OnButtonToggled(CVlmGuiCheckButton* button)
{
    // A button that became unchecked is ignored; acting on it would select the very tab that is
    // being left.
    if (button->IsChecked())
        SelectButton(button);
}

void CVlmGuiTabBar::OnChildRemoved(CVlmGuiChildEvent& event)
{
    // A tab button that leaves the bar is no tab any more; the bar keeps no pointer to it.
    for (int32_t i = 0; i < m_buttons.GetSize(); ++i)
        if (m_buttons[i] == event.child)
        {
            // The group lets go first, while the list still holds the pointer used for the call.
            // The loop then ends, since erasing has shifted the elements.
            m_group->Remove(m_buttons[i]);
            m_buttons.EraseRange(i, i + 1);
            break;
        }
    CVlmGuiWidget::OnChildRemoved(event);
}

// ---- CVlmGuiStackedWidget

CVlmGuiStackedWidget::CVlmGuiStackedWidget(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData)
{
}

int32_t CVlmGuiStackedWidget::AddWidget(int32_t index, CVlmGuiWidget* page)
{
    const int32_t position = InsertPosition(index, m_pages.GetSize());
    m_pages.Insert(position, page);
    page->SetParent(this);
    if (m_currentIndex < 0)
        SetCurrentIndex(position);
    else
        // A page inserted in front of the current one moves it on: the index stays, and only the
        // page now at that index may be shown.
        ShowCurrentPage();
    return position;
}

CVlmGuiWidget* CVlmGuiStackedWidget::GetPage(int32_t index) const
{
    return index >= 0 && index < m_pages.GetSize() ? m_pages[index] : nullptr;
}

void CVlmGuiStackedWidget::SetCurrentIndex(int32_t index)
{
    if (!AcceptsIndex(index, m_pages.GetSize()))
        return;
    const bool changed = index != m_currentIndex;
    m_currentIndex = index;
    // Runs even for an unchanged index, since the pages around it may have changed, and settles
    // visibility before the listeners are told.
    ShowCurrentPage();
    if (changed)
        m_currentPageChanged.Invoke(this);
}

void CVlmGuiStackedWidget::ShowCurrentPage()
{
    for (int32_t j = 0; j < m_pages.GetSize(); ++j)
        m_pages[j]->SetVisible(j == m_currentIndex);
}

void CVlmGuiStackedWidget::OnChildRemoved(CVlmGuiChildEvent& event)
{
    m_pages.Remove(event.child);
    CVlmGuiWidget::OnChildRemoved(event);
}

// ---- CVlmGuiTabWidget

CVlmGuiTabWidget::CVlmGuiTabWidget(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData)
{
}

CVlmGuiTabWidget::~CVlmGuiTabWidget()
{
    // The subscription captures this widget and must not outlive it. A bar that left earlier has
    // already been unsubscribed in OnChildRemoved.
    if (m_tabBar)
        m_tabBar->GetCurrentTabChangedCallbacks().RemoveOwner(this);
}

int32_t CVlmGuiTabWidget::AddTab(CVlmGuiCheckButton* button, CVlmGuiWidget* page)
{
    if (!m_tabBar || !m_content)
        return -1;
    // The page goes in first: adding the first button selects its tab, which calls OnTabChanged
    // and hands the index to the stack, and the stack takes an index only if it has a page there.
    // Appending to both keeps the positions matched: with two tabs present, the third gets 2 in
    // each list.
    const int32_t position = m_content->AddWidget(m_content->GetPageCount(), page);
    m_tabBar->AddTab(m_tabBar->GetTabCount(), button);
    return position;
}

bool CVlmGuiTabWidget::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kAddTab = LookupToken("addtab");
    static const int32_t kTabBar = LookupToken("tabbar_widget");
    static const int32_t kContent = LookupToken("content_widget");
    // Both were already used by BeginApplyDescription; answering true keeps them from reaching the
    // base class.
    if (property.tokenId == kTabBar || property.tokenId == kContent)
        return true;
    if (property.tokenId != kAddTab)
        return CVlmGuiWidget::SetProperty(property);
    const SVlmGuiOptimizedDesc* description = GetGuiPropertyPointer<SVlmGuiOptimizedDesc>(property);
    if (!description)
    {
        VLM_GUI_ERROR(property, "property has wrong type");
        return true;
    }
    AddTabFromDescription(*description);
    return true;
}

bool CVlmGuiTabWidget::BeginApplyDescription(const SVlmGuiOptimizedDesc& description,
                                             SVlmGuiWidgetSettingsList* settings)
{
    CVlmGuiWidget::BeginApplyDescription(description, settings);
    // A bar or stack from an earlier description is kept, so its tabs stay and the bar is
    // subscribed to only once.
    if (!m_tabBar)
    {
        m_tabBar = CreateNestedWidget<CVlmGuiTabBar>(this, description, "tabbar_widget");
        if (m_tabBar)
            m_tabBar->GetCurrentTabChangedCallbacks().Add(this, [this](CVlmGuiTabBar*) { OnTabChanged(); });
        else
            VLM_LOG_ERROR("Unable to create tabbar_widget for tabwidget '%s'", GetName().c_str());
    }
    if (!m_content)
    {
        m_content = CreateNestedWidget<CVlmGuiStackedWidget>(this, description, "content_widget");
        if (!m_content)
            VLM_LOG_ERROR("Unable to create content_widget for tabwidget '%s'", GetName().c_str());
    }
    return true;
}

void CVlmGuiTabWidget::AddTabFromDescription(const SVlmGuiOptimizedDesc& description)
{
    CVlmGuiCheckButton* button = CreateNestedWidget<CVlmGuiCheckButton>(this, description, "tabbutton");
    if (!button)
    {
        VLM_LOG_ERROR("Unable to create tabbutton for tabwidget '%s'", GetName().c_str());
        return;
    }
    CVlmGuiWidget* page = CreateNestedWidget<CVlmGuiWidget>(this, description, "tabcontent");
    if (!page)
    {
        VLM_LOG_ERROR("Unable to create tabcontent for tabwidget '%s'", GetName().c_str());
        // Without its page the button would stay behind as a lone child of the tab widget.
        CVlmGuiWidget::Destroy(button);
        return;
    }
    AddTab(button, page);
}

void CVlmGuiTabWidget::OnTabChanged()
{
    // The stack follows first, so that listeners find the new page already current.
    if (m_content)
        m_content->SetCurrentIndex(m_tabBar->GetCurrentIndex());
    m_currentTabChanged.Invoke(this);
}

void CVlmGuiTabWidget::OnChildRemoved(CVlmGuiChildEvent& event)
{
    if (event.child == m_tabBar)
    {
        // A removed bar may live on elsewhere, and its changes must no longer reach this widget.
        // With the pointer null, AddTab returns -1.
        m_tabBar->GetCurrentTabChangedCallbacks().RemoveOwner(this);
        m_tabBar = nullptr;
    }
    if (event.child == m_content)
        m_content = nullptr;
    CVlmGuiWidget::OnChildRemoved(event);
}
