/*
 * Runs the popup of a search: its widget tree, edit box, focus and closing. CreateWidget binds the
 * root to the search and SetEditbox hooks the box's keys and edits to it; DestroyWidget takes
 * these hooks out again before the tree goes. Show and Hide change the root's visibility, and
 * OnVisibilityChanged adds or removes the global close filter to match. The search answers typed
 * text and arrow keys by calling ShowSelection with the row to mark.
 */
#include "vlm_gui/tools_gui/tools_search_widget.h"

#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/layouts/vlm_gui_gridbox_data_handler.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_gui/widgets/vlm_gui_scrollarea.h"

namespace
{

constexpr int kPopupList = 0;
constexpr int32_t kRestoreFocusPolicy = 1;
constexpr int32_t kRestoreFocusReason = 6;

const char* WidgetNameFor(VlmTools::CSearch::EDisplayDensity density)
{
    return density == VlmTools::CSearch::DENSITY_COMPACT ? "search_compact" : "search";
}

bool IsWithin(const CVlmGuiWidget* widget, const CVlmGuiWidget* root)
{
    // A null on either side counts as outside, so having no focus widget is never taken for focus
    // in the popup.
    return widget && root && (widget == root || widget->IsDescendantOf(root, true));
}

} // namespace

CVlmGuiWidget* CSearchWidget::FindResultItem(CVlmGuiGridBox* grid, int32_t index)
{
    if (!grid || index < 0)
        return nullptr;
    // The user's cell is (0, index) either way; the box stores it exchanged when flipped.
    if (CVlmGuiWidget* item = grid->GetItemAtCell({0, index}))
        return item;
    // Items made for the bound results are the data handler's, one entry a result.
    const SGridBoxDataHandler* handler = grid->GetDataHandler();
    return handler && index < handler->entries.GetSize() ? handler->entries[index].widget : nullptr;
}

bool CSearchWidget::CKeyEventFilter::Filter(CVlmGuiWidget*, CVlmGuiEvent& event, uint64_t)
{
    if (event.GetType() != VlmGui::EVENT_KEY_PRESS)
        return false;
    // Returning true consumes the key, so the focus can stay in the edit box while the arrows move
    // through the results.
    switch (static_cast<CVlmGuiKeyEvent&>(event).keyCode)
    {
    case kKeyUp:
        m_search->MoveSelection(-1);
        return true;
    case kKeyDown:
        m_search->MoveSelection(1);
        return true;
    case kKeyReturn:
        m_search->ConfirmSelection();
        return true;
    case kKeyEscape:
        m_search->Close();
        return true;
    default:
        return false;
    }
}

bool CSearchWidget::CCloseEventFilter::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t)
{
    const int32_t type = event.GetType();
    if (type != VlmGui::EVENT_MOUSE_PRESS && type != VlmGui::EVENT_MOUSE_WHEEL)
        return false;
    // An event no context delivered has no serial and is always its own.
    const bool bubbling = event.GetSerial() != 0 && event.GetSerial() == m_lastSerial;
    m_lastSerial = event.GetSerial();
    if (bubbling)
        return false;
    // This only hides; unlike Escape, it leaves the search's entries in place.
    if (!IsWithin(widget, m_popup->GetWidgetBase()))
        m_popup->Hide();
    return false;
}

CSearchWidget::CSearchWidget(CVlmGuiContext* context, VlmTools::CSearch* search,
                             VlmTools::CSearch::EDisplayDensity density)
    : CVlmGuiReloadableWidget<CVlmGuiWidget>(context, kFile, WidgetNameFor(density)), m_guiContext(context),
      m_search(search), m_keyFilter(search), m_closeFilter(this)
{
}

CSearchWidget::~CSearchWidget()
{
    SetEditbox(nullptr);
    // The saved widget is not part of the popup's tree bookkeeping and can outlive it, so the
    // destroyed callback that captures this object must be removed.
    SetSavedFocus(nullptr);
    if (m_closeFilterHandle)
        m_guiContext->RemoveGlobalEventFilter(&m_closeFilter, m_closeFilterHandle);
    // The base would destroy the tree, which tells OnVisibilityChanged nothing any more.
    DestroyWidget();
}

bool CSearchWidget::CreateWidget()
{
    // Unhooks the old box while it still exists, before the base builds the tree anew. If that
    // build fails, m_editbox stays null, which its users check for.
    SetEditbox(nullptr);
    if (!CVlmGuiReloadableWidget<CVlmGuiWidget>::CreateWidget())
        return false;
    CVlmGuiWidget* root = GetWidgetBase();
    // Gives the layout's bindings the search as a typed object, through which they reach its
    // registered data functions.
    SetWidgetDataContext(root, m_search, nullptr, GetDataTypeId<VlmTools::CSearch>(), true);
    SetEditbox(root->FindChild<CVlmGuiEditbox>("search"));
    root->GetVisibilityCallbacks().Add(this, [this](CVlmGuiWidget*) { OnVisibilityChanged(); });
    root->SetVisible(false);
    return true;
}

void CSearchWidget::DestroyWidget()
{
    SetEditbox(nullptr);
    if (CVlmGuiWidget* root = GetWidgetBase())
    {
        root->GetVisibilityCallbacks().RemoveOwner(this);
        if (root->IsPopup())
            m_guiContext->SetPopup(root, false, kPopupList);
    }
    // The visibility callback was removed above, so OnVisibilityChanged will not take the close
    // filter out; it has to be done here.
    if (m_closeFilterHandle)
    {
        m_guiContext->RemoveGlobalEventFilter(&m_closeFilter, m_closeFilterHandle);
        m_closeFilterHandle = 0;
    }
    CVlmGuiReloadableWidget<CVlmGuiWidget>::DestroyWidget();
}

void CSearchWidget::SetEditbox(CVlmGuiEditbox* editbox)
{
    // Detaches everything from the old box before attaching to the new one; passing null only
    // detaches.
    if (m_editbox)
    {
        m_editbox->RemoveEventFilter(&m_keyFilter, m_keyFilterHandle);
        m_editbox->GetEditedCallbacks().RemoveOwner(this);
        m_editbox->GetDestroyedCallbacks().RemoveOwner(this);
    }
    m_editbox = editbox;
    m_keyFilterHandle = 0;
    if (!editbox)
        return;
    m_keyFilterHandle = editbox->AddEventFilter(&m_keyFilter);
    // Every edit searches anew. ToolsSearch.Search takes its text as an argument, which a widget
    // callback's statement cannot pass on.
    editbox->GetEditedCallbacks().Add(this,
                                      [this](CVlmGuiWidget*)
                                      {
                                          if (m_editbox)
                                              m_search->Search(m_editbox->GetText());
                                      });
    // Forgetting a destroyed box keeps the next SetEditbox from detaching from freed memory.
    editbox->GetDestroyedCallbacks().Add(this, [this](CVlmGuiWidget*) { m_editbox = nullptr; });
}

void CSearchWidget::SetSavedFocus(CVlmGuiWidget* widget)
{
    // Removed first, so that saving the same widget twice does not leave two callbacks on it.
    if (m_savedFocus)
        m_savedFocus->GetDestroyedCallbacks().RemoveOwner(this);
    m_savedFocus = widget;
    if (widget)
        widget->GetDestroyedCallbacks().Add(this, [this](CVlmGuiWidget*) { m_savedFocus = nullptr; });
}

void CSearchWidget::OnVisibilityChanged()
{
    CVlmGuiWidget* root = GetWidgetBase();
    const bool shown = root && root->IsVisible();
    // The handle doubles as the mark that the filter is installed, so repeated notices neither add
    // it twice nor remove it twice.
    if (shown && !m_closeFilterHandle)
        m_closeFilterHandle = m_guiContext->AddGlobalEventFilter(&m_closeFilter);
    else if (!shown && m_closeFilterHandle)
    {
        m_guiContext->RemoveGlobalEventFilter(&m_closeFilter, m_closeFilterHandle);
        m_closeFilterHandle = 0;
    }
}

void CSearchWidget::Show()
{
    CVlmGuiWidget* root = GetWidgetBase();
    if (!root)
        return;
    // Must come before FocusNextTabTarget, which moves the focus into the popup.
    SetSavedFocus(m_guiContext->GetFocusWidget());
    root->SetVisible(true);
    root->FocusNextTabTarget(true);
    if (!root->IsPopup())
        m_guiContext->SetPopup(root, true, kPopupList);
    // With the old words selected, the first character typed replaces them.
    if (m_editbox)
        m_editbox->SelectAll();
}

void CSearchWidget::Hide()
{
    CVlmGuiWidget* root = GetWidgetBase();
    if (!root)
        return;
    if (root->IsPopup())
        m_guiContext->SetPopup(root, false, kPopupList);
    // The focus goes back only when it is still inside the popup. If the user has moved it to
    // another widget, it stays there.
    if (IsWithin(m_guiContext->GetFocusWidget(), root) && m_savedFocus)
        m_guiContext->SetFocus(m_savedFocus, kRestoreFocusPolicy, kRestoreFocusReason);
    root->SetVisible(false);
}

void CSearchWidget::MoveTo(const CVector2f& position)
{
    CVlmGuiWidget* root = GetWidgetBase();
    if (!root)
        return;
    // The position means the top-left corner whatever anchor the layout chose, so that anchor is
    // swapped out for the move and then put back.
    const uint32_t anchor = root->GetWidgetAnchor();
    root->SetWidgetAnchor(kGuiAnchorTopLeft);
    root->Move(root->MapFromGlobalToParent(position));
    root->SetWidgetAnchor(anchor);
}

void CSearchWidget::ShowSelection(int32_t index)
{
    CVlmGuiWidget* root = GetWidgetBase();
    CVlmGuiGridBox* grid = root ? root->FindChild<CVlmGuiGridBox>("results") : nullptr;
    if (!grid)
        return;
    if (CVlmGuiScrollArea* scroller = root->FindChild<CVlmGuiScrollArea>("scrollarea"))
    {
        // This call takes the cell as the grid stores it: index 4 is row 4 of column 0, or column
        // 4 of row 0 when flipped.
        CVlmGuiGridBox::SItem item;
        item.column = grid->IsFlipped() ? index : 0;
        item.row = grid->IsFlipped() ? 0 : index;
        CVector2f position;
        CVector2f size;
        if (index >= 0 && grid->GetItemCellRect(item, position, size) && scroller->GetScrollWidget())
        {
            // The rectangle is in the grid's coordinates, but the scroll area needs it in those of
            // its scrolled widget; global coordinates link the two.
            const CVector2f topLeft = scroller->GetScrollWidget()->MapFromGlobal(grid->MapToGlobal(position));
            scroller->EnsureRectVisible(SVlmGuiRect{topLeft.x, topLeft.y, size.x, size.y}, 0, 0, 0, 0);
        }
    }
    // The previously marked row is not remembered, so all the buttons are cleared before one is
    // marked. An index without a button, such as -1, just leaves none marked.
    for (CVlmGuiWidget* child : grid->GetChildren())
        if (auto* button = dynamic_cast<CVlmGuiPushButton*>(child))
            button->UpdateButtonState(button, CVlmGuiButtonBase::STATE_HOVERED, false);
    if (auto* button = dynamic_cast<CVlmGuiPushButton*>(FindResultItem(grid, index)))
        button->UpdateButtonState(button, CVlmGuiButtonBase::STATE_HOVERED, true);
}

void CSearchWidget::ClearSearchText()
{
    if (m_editbox)
        m_editbox->SetText(CString());
}
