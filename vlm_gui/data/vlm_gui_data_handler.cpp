/*
 * Fills a list widget with item widgets for the cells of a data model. SetDataModel gives the
 * widget a handler, owned by its extension data, and binds a data property whose callback yields
 * that handler; applying the property through SetGuiDataHandlerProperty runs Update. Update
 * compares the model with the entries, one per cell row by row, and creates, attaches, rebinds or
 * releases item widgets. The shown list holds the indices of entries with attached widgets and
 * must stay in step with them. Released widgets are destroyed or, with reuse on, pooled by item
 * type.
 */
#include "vlm_gui/data/vlm_gui_data_handler.h"

#include <algorithm>

#include "vlm_core/parser/token.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_enums.h"
#include "vlm_gui/vlm_gui_factory.h"

namespace
{

// Token ids that SetGuiDataHandlerProperty switches on. PROPERTY_DATAHANDLER_UPDATE is also the id
// under which SetDataModel binds the update property and RemoveHandler takes it off again, so the
// three uses must agree.
enum EDataHandlerToken : int32_t
{
    PROPERTY_ITEM = 850,
    PROPERTY_DATAMODEL = 1002,
    PROPERTY_DATAHANDLER_UPDATE = 1007,
    PROPERTY_DATAMODEL_WRAP = 1200,
    PROPERTY_DATAMODEL_REUSE_WIDGETS = 1529,
};

void DestroyHandler(SVlmGuiDataHandler* handler)
{
    delete handler;
}

// Creates the record on first need. RemoveHandler and GetGuiDataHandler look it up with
// FindWidgetData instead, so asking for a handler never makes a record.
SVlmGuiWidgetDataHandlerData& GetOrCreateHandlerData(CVlmGuiWidget* widget)
{
    return *widget->GetExtensionData().GetOrCreate<SVlmGuiWidgetDataHandlerData>();
}

// Takes the widget's handler away: its update property first, so no pass reaches a deleted handler.
void RemoveHandler(CVlmGuiWidget* widget)
{
    SVlmGuiWidgetDataHandlerData* data = FindWidgetData<SVlmGuiWidgetDataHandlerData>(*widget);
    if (!data || !data->handler)
        return;
    CVlmArray<int32_t> tokens;
    tokens.Add(PROPERTY_DATAHANDLER_UPDATE);
    RemoveWidgetDataProperties(widget, tokens);
    // The handler's address is the key SetDataModel registered the callback under, so this comes
    // before the reset. The reset then runs the destructor, whose Clear still detaches the
    // remaining items.
    widget->GetDestroyedCallbacks().RemoveOwner(data->handler.get());
    data->handler.reset();
    widget->SetDataHandler(nullptr);
}

} // namespace

// ---- SVlmGuiDataHandler

SVlmGuiDataHandler::SVlmGuiDataHandler(CVlmGuiDataModel* model, const TAttach& attach, const TDetach& detach)
    : model(model), attach(attach), detach(detach)
{
}

SVlmGuiDataHandler::~SVlmGuiDataHandler()
{
    Clear();
}

void SVlmGuiDataHandler::SetItemCallbacks(const TItemCreator& creator, const TItemType& type)
{
    itemCreator = creator;
    itemType = type;
}

// Destroys every pooled widget whatever the new flag is, which lets Clear use it to empty the
// pool. Widgets on show are untouched and follow the new flag when they are released.
void SVlmGuiDataHandler::SetReuseWidgets(bool reuse)
{
    reuseWidgets = reuse;
    for (const SPooled& pooled : pool)
        CVlmGuiWidget::Destroy(pooled.widget);
    pool.Clear();
}

// Detaches, silences and hides the widget, then pools or destroys it and resets the entry. The
// pool record needs the entry's item type, so the reset comes last. The index in the shown list is
// left for the caller to remove.
void SVlmGuiDataHandler::ReleaseItemWidget(SEntry& entry)
{
    CVlmGuiWidget* widget = entry.widget;
    if (widget)
    {
        detach(widget);
        // A pooled item runs no callback statements.
        SetWidgetDataCallbacksEnabled(widget, false, true);
        widget->SetVisible(false);
        if (reuseWidgets)
            pool.Add({widget, entry.itemType});
        else
            CVlmGuiWidget::Destroy(widget);
    }
    entry = SEntry();
}

// Here i is a position in the shown list, not a cell index. The last element fills the gap:
// releasing position 0 of {4, 7, 9} leaves {9, 7}. Loops that release while iterating run from the
// end, so the element moved in has already been checked.
void SVlmGuiDataHandler::ReleaseShownAt(int i)
{
    ReleaseItemWidget(entries[shown[i]]);
    shown[i] = shown[shown.GetSize() - 1];
    shown.EraseRange(shown.GetSize() - 1, shown.GetSize());
}

void SVlmGuiDataHandler::Clear()
{
    // Items go before the pool is emptied, since with reuse on releasing them adds them to it.
    while (!shown.IsEmpty())
        ReleaseShownAt(shown.GetSize() - 1);
    SetReuseWidgets(reuseWidgets);
    entries.Clear();
    // Unlike the 0 by 0 size of an empty model, so the next Update sizes the entries anew.
    modelSize = {-1, -1};
}

// Gives the first pooled widget of exactly this item type, or null, and drops it from the pool
// without keeping the order. The widget is still hidden with callbacks disabled; Update reverses
// both.
CVlmGuiWidget* SVlmGuiDataHandler::TakeFromPool(int32_t type)
{
    for (int i = 0; i < pool.GetSize(); ++i)
    {
        if (pool[i].itemType != type)
            continue;
        CVlmGuiWidget* widget = pool[i].widget;
        pool[i] = pool[pool.GetSize() - 1];
        pool.EraseRange(pool.GetSize() - 1, pool.GetSize());
        return widget;
    }
    return nullptr;
}

void SVlmGuiDataHandler::Update()
{
    const CVector2i size = model && !model->size.empty() ? model->size() : CVector2i();
    if (size != modelSize)
    {
        // The shown indices refer to the old entries, so the release precedes the resize. Items
        // cannot stay either, as an index changes its cell with the width: 5 is column 1, row 1
        // with 4 columns, but column 2, row 1 with 3.
        while (!shown.IsEmpty())
            ReleaseShownAt(shown.GetSize() - 1);
        modelSize = size;
        entries.Clear();
        entries.Resize(std::max(0, size.x * size.y));
    }
    const int columns = modelSize.x;
    if (columns <= 0 || modelSize.y <= 0)
        return;
    CVector2i first(0, 0);
    CVector2i last(columns - 1, modelSize.y - 1);
    if (!visibleRange.empty())
    {
        // The callback may narrow the range, which starts as the whole model; its result tells
        // whether items outside are released or stay attached.
        const bool release = visibleRange(first, last);
        // A range past the model would index past the entries.
        for (int axis = 0; axis < 2; ++axis)
        {
            first[axis] = std::max(first[axis], 0);
            last[axis] = std::min(last[axis], modelSize[axis] - 1);
        }
        for (int i = shown.GetSize() - 1; release && i >= 0; --i)
        {
            // Reverses index = row * columns + column: with 4 columns, index 13 is column 1, row
            // 3.
            const int column = shown[i] % columns;
            const int row = shown[i] / columns;
            if (column < first.x || column > last.x || row < first.y || row > last.y)
                ReleaseShownAt(i);
        }
    }
    for (int row = first.y; row <= last.y; ++row)
    {
        for (int column = first.x; column <= last.x; ++column)
        {
            const int index = row * columns + column;
            const CVector2i cell(column, row);
            void* changeable = nullptr;
            const void* constant = nullptr;
            int32_t typeId = -1;
            if (!model->constantItems && !model->changeableItem.empty())
            {
                changeable = model->changeableItem(cell);
                typeId = model->typeId;
            }
            else if (model->constantItems && !model->constantItem.empty())
            {
                constant = model->constantItem(cell);
                typeId = model->typeId;
            }
            const void* object = changeable ? changeable : constant;
            // Without a type callback, a cell that has an object gets the common type -1 and a
            // cell without one gets no item.
            const int32_t type = !itemType.empty() ? itemType(column, row) : object ? -1 : kNoItem;
            if (entries[index].widget && entries[index].itemType != type)
            {
                ReleaseItemWidget(entries[index]);
                // The release reset the entry but not this list. A stale index would be doubled
                // when the cell's next widget is attached below.
                for (int i = shown.GetSize() - 1; i >= 0; --i)
                    if (shown[i] == index)
                        shown.EraseRange(i, i + 1);
            }
            SEntry& entry = entries[index];
            if (!entry.widget && type != kNoItem)
            {
                if (reuseWidgets)
                    if ((entry.widget = TakeFromPool(type)))
                        SetWidgetDataCallbacksEnabled(entry.widget, true, true);
                if (!entry.widget && !itemCreator.empty())
                    entry.widget = itemCreator(column, row);
            }
            entry.itemType = type;
            if (!entry.widget)
                continue;
            // Attaching and showing come before the context is set, because
            // UpdateNewItemDataProperties evaluates an item only when its parent shows.
            if (!entry.shown)
            {
                attach(entry.widget, column, row);
                entry.widget->SetVisible(true);
                entry.shown = true;
                shown.Add(index);
            }
            // Compares addresses alone: a change inside the same object does not rebind the item.
            // The context is explicit, so the item's descendants see it too.
            if (entry.object != object)
            {
                entry.object = object;
                SetWidgetDataContext(entry.widget, changeable, constant, typeId, true);
                UpdateNewItemDataProperties(entry.widget);
            }
        }
    }
}

CVlmGuiWidget* SVlmGuiDataHandler::CreateItemFromDescription(CVlmGuiWidget* listWidget, int32_t, int32_t)
{
    const SVlmGuiWidgetDataHandlerData* data = FindWidgetData<SVlmGuiWidgetDataHandlerData>(*listWidget);
    if (!data || !data->itemDescription)
        return nullptr;
    return listWidget->GetContext()->GetFactory().CreatePropertyWidget<CVlmGuiWidget>(*data->itemDescription,
                                                                                      listWidget);
}

// ---- CVlmGuiDataHandlerUpdateCallback

bool CVlmGuiDataHandlerUpdateCallback::Execute(const CVlmArray<SVlmDataContextAndType>&, CVlmDataValueArray&,
                                               CVlmDataValue& result)
{
    // Such values never compare equal, so the property is applied, and the list updated, at every
    // pass that evaluates it.
    result.Set(SVlmGuiDataHandlerUpdate{m_handler});
    return true;
}

void CVlmGuiDataHandlerUpdateCallback::GetDebugName(CString& text, bool)
{
    text += "datahandler update callback.";
}

// ---- The widget's side

SVlmGuiDataHandler* GetGuiDataHandler(CVlmGuiWidget* widget)
{
    SVlmGuiWidgetDataHandlerData* data = FindWidgetData<SVlmGuiWidgetDataHandlerData>(*widget);
    return data ? data->handler.get() : nullptr;
}

void CVlmGuiWidget::SetDataModel(CVlmGuiDataModel* model, const DataItemCreator& creator,
                                 const DataItemType& itemType, bool reuse)
{
    if (!model)
    {
        RemoveHandler(this);
        return;
    }
    SVlmGuiWidgetDataHandlerData& data = GetOrCreateHandlerData(this);
    SVlmGuiDataHandler* handler = data.handler.get();
    if (!handler)
    {
        handler = new SVlmGuiDataHandler(
            model, [this](CVlmGuiWidget* item, int32_t, int32_t) { item->SetParent(this); },
            [](CVlmGuiWidget* item) { item->SetParent(nullptr); });
        data.handler = SVlmGuiWidgetDataHandlerData::THandlerOwner(handler, &DestroyHandler);
        SetDataHandler(handler);
        m_destroyedCallbacks.Add(handler, [](CVlmGuiWidget* widget) { RemoveHandler(widget); });
        SVlmGuiDataProperty update;
        update.tokenId = PROPERTY_DATAHANDLER_UPDATE;
        update.callback = new CVlmGuiDataHandlerUpdateCallback(handler);
        CVlmArray<SVlmGuiDataProperty> properties;
        properties.Add(update);
        AddWidgetDataProperties(this, properties);
    }
    else
    {
        // Items made by other creators or for other item types must be made again.
        const bool creators = !handler->itemCreator.empty() || !creator.empty();
        const bool types = !handler->itemType.empty() || !itemType.empty();
        if (creators && types)
            handler->Clear();
        handler->SetModel(model);
    }
    if (!creator.empty())
    {
        handler->SetItemCallbacks(creator, itemType);
        // Either the argument or the widget's own property turns reuse on. The call also destroys
        // the pool, so no widget of an earlier creator is handed out again.
        handler->SetReuseWidgets(reuse || data.reuseWidgets);
    }
    else
    {
        // The description is looked up when an item is made, not here, so an `item` property
        // applied later still serves cells that have no widget yet.
        handler->SetItemCallbacks(
            [this](int32_t column, int32_t row)
            { return SVlmGuiDataHandler::CreateItemFromDescription(this, column, row); },
            itemType);
        handler->SetReuseWidgets(data.reuseWidgets);
    }
}

bool SetGuiDataHandlerProperty(CVlmGuiWidget* widget, const SVlmGuiProperty& property)
{
    switch (property.tokenId)
    {
    case PROPERTY_ITEM:
    {
        const SVlmGuiOptimizedDesc* description = property.value.Get<SVlmGuiOptimizedDesc>();
        if (!description)
        {
            VLM_GUI_ERROR(property, "property has wrong type");
            return false;
        }
        GetOrCreateHandlerData(widget).itemDescription = std::make_unique<SVlmGuiOptimizedDesc>(*description);
        return true;
    }
    case PROPERTY_DATAMODEL:
    {
        SVlmGuiDataModelCreation creation;
        if (!GetGuiPropertyValue(property, creation))
            return false;
        // The wrap count is read once, at model creation; a later change does not reach this
        // model.
        const int32_t wrap = GetOrCreateHandlerData(widget).wrapCount;
        CVlmPtr<CVlmGuiDataModel> model = creation.create ? creation.create(creation, wrap) : nullptr;
        widget->SetDataModel(model.Get());
        // Looked up after SetDataModel, which creates the handler or, for a null model, removes
        // it. Updating here fills the list without waiting for the next pass.
        if (SVlmGuiDataHandler* handler = GetGuiDataHandler(widget))
            handler->Update();
        return true;
    }
    case PROPERTY_DATAHANDLER_UPDATE:
        // A removal requested during evaluation is applied only at the end of the widget's update,
        // so a value may name a handler already gone. Its address is compared with the current
        // handler before it is used.
        if (const SVlmGuiDataHandlerUpdate* update = property.value.Get<SVlmGuiDataHandlerUpdate>())
            if (update->handler && update->handler == GetGuiDataHandler(widget))
                update->handler->Update();
        return false;
    case PROPERTY_DATAMODEL_WRAP:
        return GetGuiPropertyValue(property, GetOrCreateHandlerData(widget).wrapCount);
    case PROPERTY_DATAMODEL_REUSE_WIDGETS:
        return GetGuiPropertyValue(property, GetOrCreateHandlerData(widget).reuseWidgets);
    default:
        return false;
    }
}
