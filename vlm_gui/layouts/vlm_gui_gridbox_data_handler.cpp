/*
 * Connects a grid box to a data model, so that the model's cells become item widgets in the box. A
 * shared callback is bound to each box with a handler as a data property; when that property is
 * set on the box, the handler compares the model's size, fixes the box's extent to it and lets the
 * base handler update the items. A change of size suspends the layout until the end-of-update list
 * resumes it. Three global data functions also tell the item count of a `datamodel` value and
 * whether it has items.
 */
#include "vlm_gui/layouts/vlm_gui_gridbox_data_handler.h"

#include "vlm_core/parser/token.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"

namespace
{

int32_t UpdateToken()
{
    static const int32_t token = LookupToken("datahandler_update");
    return token;
}

// One instance serves all boxes, and the static pointer holds it however many bindings come and
// go.
CGridBoxDataHandlerUpdateCallback* SharedUpdateCallback()
{
    static const CVlmPtr<CGridBoxDataHandlerUpdateCallback> callback(new CGridBoxDataHandlerUpdateCallback);
    return callback.Get();
}

// The item count of a `datamodel` value; false when the argument holds none.
bool ModelCount(const SVlmDataCallArguments& arguments, int32_t& count)
{
    const SVlmGuiDataModelCreation* creation = arguments[0].Get<SVlmGuiDataModelCreation>();
    if (!creation)
        return false;
    // A creation without a count function counts as 0 items and is still a valid argument. Only a
    // value of another type makes the data functions fail, with their result left unset.
    count = creation->count ? creation->count(*creation) : 0;
    return true;
}

bool GetDataModelSize(const void*, CVlmDataValue& result, const SVlmDataCallArguments& arguments)
{
    int32_t count = 0;
    if (!ModelCount(arguments, count))
        return false;
    result.Set<int32_t>(count);
    return true;
}

bool IsDataModelEmpty(const void*, CVlmDataValue& result, const SVlmDataCallArguments& arguments)
{
    int32_t count = 0;
    if (!ModelCount(arguments, count))
        return false;
    result.Set<bool>(count < 1);
    return true;
}

bool DataModelHasItems(const void*, CVlmDataValue& result, const SVlmDataCallArguments& arguments)
{
    int32_t count = 0;
    if (!ModelCount(arguments, count))
        return false;
    result.Set<bool>(count > 0);
    return true;
}

bool RegisterGridBoxDataFunctions()
{
    bool registered = RegisterGlobalDataFunction<int32_t>("GetDataModelSize", &GetDataModelSize, nullptr,
                                                          nullptr, nullptr, 1);
    // `&=` rather than `&&`, so a registration that fails does not keep the later ones from being
    // tried.
    registered &=
        RegisterGlobalDataFunction<bool>("IsDataModelEmpty", &IsDataModelEmpty, nullptr, nullptr, nullptr, 1);
    registered &=
        RegisterGlobalDataFunction<bool>("DataModelHasItems", &DataModelHasItems, nullptr, nullptr, nullptr, 1);
    return registered;
}

// The initializer does the registering; without this constant, which nothing reads, the three
// functions would not be registered.
[[maybe_unused]] const bool g_gridBoxDataFunctionsRegistered = RegisterGridBoxDataFunctions();

} // namespace

// ---- SGridBoxDataHandler

SGridBoxDataHandler::SGridBoxDataHandler(CVlmGuiGridBox* owner, CVlmGuiDataModel* model)
    : SVlmGuiDataHandler(
          model, [owner](CVlmGuiWidget* item, int32_t column, int32_t row) { owner->AddItem(item, {column, row}); },
          [owner](CVlmGuiWidget* item) { owner->RemoveItem(item); }),
      owner(owner)
{
    // The range function is set only for boxes that create just their visible items; for the
    // others it stays as the base handler left it.
    if (owner->CreatesOnlyVisibleItems())
        visibleRange = [owner](CVector2i& first, CVector2i& last)
        {
            owner->GetVisibleCellRange(first, last);
            return true;
        };
}

void SGridBoxDataHandler::Update()
{
    // A missing model or size function counts as {0, 0}. That reaches SetModelExtent as -1 and
    // returns the extent to the items, while a model of 10 by 5 fixes it at {9, 4}.
    const CVector2i size = model && !model->size.empty() ? model->size() : CVector2i();
    if (size != modelSize)
    {
        // Every item is released and made again: the box is laid out once, when the frame ends.
        owner->SetLayoutSuspended(true);
        owner->SetModelExtent(size.x - 1, size.y - 1);
    }
    // Runs after the extent is set, because the visible range is held to the extent and items
    // beyond it are not placed.
    SVlmGuiDataHandler::Update();
}

void SGridBoxDataHandler::ResumeLayout()
{
    if (!owner->IsLayoutSuspended())
        return;
    // Cleared first, since LayoutChildren returns at once while the layout is suspended. Without a
    // suspension the call costs nothing, so it can stay in the list for every update.
    owner->SetLayoutSuspended(false);
    owner->LayoutChildren();
}

// ---- CGridBoxDataHandlerUpdateCallback

bool CGridBoxDataHandlerUpdateCallback::Execute(const CVlmArray<SVlmDataContextAndType>&, CVlmDataValueArray&,
                                                CVlmDataValue& result)
{
    // The number goes up with each call, for all boxes together, so a box does not get the same
    // value twice in a row.
    result.Set<int32_t>(m_counter++);
    return true;
}

void CGridBoxDataHandlerUpdateCallback::GetDebugName(CString& text, bool)
{
    text += "Grid box datahandler update callback.";
}

// ---- The box's side

void CVlmGuiGridBox::CreateDataHandler(CVlmGuiDataModel* model, const DataItemCreator& creator,
                                       const DataItemType& itemType, bool reuse)
{
    // A box has one handler at most: the old one goes with its items and callbacks before the new
    // one is made.
    RemoveDataHandler();
    SGridBoxDataHandler* handler = new SGridBoxDataHandler(this, model);
    m_dataHandler = handler;
    if (creator.empty())
        handler->SetItemCallbacks([this](int32_t column, int32_t row) { return CreateItem({column, row}); },
                                  itemType);
    else
        handler->SetItemCallbacks(creator, itemType);
    handler->reuseWidgets = reuse;
    // Owned by the handler, so that removing it takes exactly these.
    GetDestroyedCallbacks().Add(handler,
                             [](CVlmGuiWidget* box) { static_cast<CVlmGuiGridBox*>(box)->RemoveDataHandler(); });
    GetVisibilityCallbacks().Add(handler,
                              [](CVlmGuiWidget* box) { static_cast<CVlmGuiGridBox*>(box)->OnVisibilityChanged(); });
    // This property drives the updates: when it is set on the box, SetDataHandlerProperty calls
    // the handler's Update and disregards the value.
    SVlmGuiDataProperty update;
    update.tokenId = UpdateToken();
    update.callback = SharedUpdateCallback();
    CVlmArray<SVlmGuiDataProperty> properties;
    properties.Add(update);
    AddWidgetDataProperties(this, properties);
    ScheduleResumeLayout();
}

void CVlmGuiGridBox::RemoveDataHandler()
{
    SGridBoxDataHandler* handler = m_dataHandler;
    if (!handler)
        return;
    // The callback in this list holds the plain handler pointer, so it must be gone before the
    // delete below.
    GetContext()->GetDataUpdate().afterUpdate.RemoveOwner(handler);
    GetDestroyedCallbacks().RemoveOwner(handler);
    GetVisibilityCallbacks().RemoveOwner(handler);
    CVlmArray<int32_t> tokens;
    tokens.Add(UpdateToken());
    RemoveWidgetDataProperties(this, tokens);
    // Cleared before the delete, so a call that reaches the box meanwhile finds no handler. The
    // extent is still fixed then, so RemoveItem does not recompute it for each item; the call at
    // the end does so once.
    m_dataHandler = nullptr;
    // Only the handler's items go: the box's others stay, and so does their extent.
    delete handler;
    SetModelExtent(-1, -1);
}

CVlmGuiDataModel* CVlmGuiGridBox::GetDataModel() const
{
    return m_dataHandler ? m_dataHandler->model.Get() : nullptr;
}

// The cell is not used: every cell gets a widget made from the same description.
CVlmGuiWidget* CVlmGuiGridBox::CreateItem(const CVector2i&)
{
    if (!m_itemDescription)
        return nullptr;
    return GetContext()->GetFactory().CreatePropertyWidget<CVlmGuiWidget>(*m_itemDescription, this);
}

void CVlmGuiGridBox::ScheduleResumeLayout()
{
    CVlmCallbackList<void()>& after = GetContext()->GetDataUpdate().afterUpdate;
    // Removed before it is added, so repeated calls leave one entry. For a hidden box it stays
    // out, and a suspended layout waits until the box is shown.
    after.RemoveOwner(m_dataHandler);
    if (IsVisible())
    {
        SGridBoxDataHandler* handler = m_dataHandler;
        after.Add(handler, [handler] { handler->ResumeLayout(); });
    }
}

void CVlmGuiGridBox::OnVisibilityChanged()
{
    if (!m_dataHandler)
        return;
    // Passes skip a hidden box: its items take their objects again at the first pass after it shows.
    if (IsVisible())
        for (SVlmGuiDataHandler::SEntry& entry : m_dataHandler->entries)
            entry.object = nullptr;
    // Needed in both directions: showing the box puts the resume back in the list, hiding it takes
    // it out.
    ScheduleResumeLayout();
}

// The return value tells whether the name was handled here, `applied` whether the value was taken.
// An unreadable `datamodel` gives true and false, so SetProperty reports failure without trying
// other names.
bool CVlmGuiGridBox::SetDataHandlerProperty(const SVlmGuiProperty& property, bool& applied)
{
    static const int32_t kDataModel = LookupToken("datamodel");
    if (property.tokenId == UpdateToken())
    {
        if (m_dataHandler)
            m_dataHandler->Update();
        // Counts as applied even without a handler, when there is nothing to update.
        applied = true;
        return true;
    }
    if (property.tokenId != kDataModel)
        return false;
    SVlmGuiDataModelCreation creation;
    applied = GetGuiPropertyValue(property, creation);
    if (!applied)
        return true;
    CVlmPtr<CVlmGuiDataModel> model = creation.create ? creation.create(creation, m_dataModelWrap) : nullptr;
    if (model)
    {
        // An existing handler is kept and only given the new model, so a creator set through
        // CreateDataHandler stays in use.
        if (!m_dataHandler)
            CreateDataHandler(model.Get(), {}, {}, false);
        else
            m_dataHandler->SetModel(model.Get());
        m_dataHandler->Update();
    }
    else if (m_dataHandler)
    {
        // Must come before the removal, which takes the pending resume out of the list without
        // lifting a suspension; the box would then stay suspended, and the layout at the end of
        // RemoveDataHandler would do nothing.
        m_dataHandler->ResumeLayout();
        RemoveDataHandler();
    }
    return true;
}
