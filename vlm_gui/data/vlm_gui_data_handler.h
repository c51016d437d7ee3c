// The data handler of list widgets: one item widget per cell of a data model, made by an item
// creator, attached to the list widget with the cell's object as its data context, and released to a
// reuse pool or destroyed when the model's size or a cell's item type changes. Also the data model
// itself, its array form, the `datamodel` creation value and the base widget's data-model properties.
#pragma once

#include <climits>
#include <cstdint>

#include <boost/function.hpp>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_callback.h"
#include "vlm_gui/vlm_gui_widget.h"

struct SVlmGuiWidgetDataHandlerData;

// A grid of objects shown by a list widget; a cell is (column, row).
class CVlmGuiDataModel : public CVlmRefCounted
{
public:
    ~CVlmGuiDataModel() override = default;

    // Columns and rows.
    boost::function<CVector2i()> size;
    // Either may be empty; the flag below says which one the handler uses.
    boost::function<void*(const CVector2i& cell)> changeableItem;
    boost::function<const void*(const CVector2i& cell)> constantItem;
    bool constantItems = false;
    // The data-system type id of the objects.
    int32_t typeId = -1;
};

// A model over an array it does not own, filled row by row into the given number of columns; cells
// past the end, or outside the columns, hold no object. Constant items are handed out as constant.
template <typename T>
CVlmPtr<CVlmGuiDataModel> MakeGuiArrayDataModel(CVlmArray<T>* items, int32_t columns = 1,
                                                bool constantItems = false)
{
    CVlmPtr<CVlmGuiDataModel> model(new CVlmGuiDataModel);
    const int32_t width = columns < 1 ? 1 : columns;
    model->size = [items, width] { return CVector2i(width, (items->GetSize() + width - 1) / width); };
    const auto item = [items, width](const CVector2i& cell) -> T*
    {
        const int index = cell.y * width + cell.x;
        const bool inside = cell.x >= 0 && cell.x < width && cell.y >= 0 && index < items->GetSize();
        return inside ? &(*items)[index] : nullptr;
    };
    if (constantItems)
        model->constantItem = [item](const CVector2i& cell) -> const void* { return item(cell); };
    else
        model->changeableItem = [item](const CVector2i& cell) -> void* { return item(cell); };
    model->constantItems = constantItems;
    model->typeId = GetDataTypeId<T>();
    return model;
}

// The value of the `datamodel` property: makes the model (with the widget's wrap count) and counts
// its items; either function may be absent.
struct SVlmGuiDataModelCreation
{
    CVlmPtr<CVlmGuiDataModel> (*create)(const SVlmGuiDataModelCreation& creation, int32_t wrap) = nullptr;
    int32_t (*count)(const SVlmGuiDataModelCreation& creation) = nullptr;
    void* data = nullptr;

    friend bool operator==(const SVlmGuiDataModelCreation&, const SVlmGuiDataModelCreation&) = default;
};

struct SVlmGuiDataHandler
{
    using TItemCreator = boost::function<CVlmGuiWidget*(int32_t column, int32_t row)>;
    using TItemType = boost::function<int32_t(int32_t column, int32_t row)>;
    using TAttach = boost::function<void(CVlmGuiWidget* item, int32_t column, int32_t row)>;
    using TDetach = boost::function<void(CVlmGuiWidget* item)>;
    // Narrows the first and the last visible cell; false releases nothing outside them.
    using TVisibleRange = boost::function<bool(CVector2i& first, CVector2i& last)>;

    // The item type of a cell that has no item.
    static constexpr int32_t kNoItem = INT32_MIN;

    struct SEntry
    {
        CVlmGuiWidget* widget = nullptr;
        // As last handed to the widget.
        const void* object = nullptr;
        int32_t itemType = -1;
        bool shown = false;
    };

    struct SPooled
    {
        CVlmGuiWidget* widget = nullptr;
        int32_t itemType = -1;
    };

    SVlmGuiDataHandler(CVlmGuiDataModel* model, const TAttach& attach, const TDetach& detach);
    ~SVlmGuiDataHandler();
    SVlmGuiDataHandler(const SVlmGuiDataHandler&) = delete;
    SVlmGuiDataHandler& operator=(const SVlmGuiDataHandler&) = delete;

    void SetModel(CVlmGuiDataModel* newModel) { model = newModel; }
    void SetItemCallbacks(const TItemCreator& creator, const TItemType& type);
    // Destroys every pooled widget.
    void SetReuseWidgets(bool reuse);
    // Releases every item and the pool; the next Update rebuilds everything.
    void Clear();
    // One data pass: items for the model's cells as they are now.
    void Update();
    // Detaches, disables and hides the entry's widget, then pools or destroys it; the caller takes
    // the index out of the shown list.
    void ReleaseItemWidget(SEntry& entry);
    // The creator the list widget uses without one of its own: its `item` description, made under it.
    static CVlmGuiWidget* CreateItemFromDescription(CVlmGuiWidget* listWidget, int32_t column, int32_t row);

    CVlmPtr<CVlmGuiDataModel> model;
    TItemCreator itemCreator;
    TItemType itemType;
    CVector2i modelSize{-1, -1};
    CVlmArray<SEntry> entries;
    // Entries whose widget is attached and visible, in the order they were shown.
    CVlmArray<int32_t> shown;
    TAttach attach;
    TDetach detach;
    TVisibleRange visibleRange;
    CVlmArray<SPooled> pool;
    bool reuseWidgets = false;

private:
    // Releases the shown entry at position i of the shown list; the last index takes its place.
    void ReleaseShownAt(int i);
    CVlmGuiWidget* TakeFromPool(int32_t type);
};

// What the handler's update callback yields: never equal, so its property applies at every pass.
struct SVlmGuiDataHandlerUpdate
{
    SVlmGuiDataHandler* handler = nullptr;
};
template <>
struct SVlmAnyNeverEqual<SVlmGuiDataHandlerUpdate> : std::true_type
{
};

class CVlmGuiDataHandlerUpdateCallback : public CVlmGuiDataCallback
{
public:
    explicit CVlmGuiDataHandlerUpdateCallback(SVlmGuiDataHandler* handler) : m_handler(handler) {}
    bool Execute(const CVlmArray<SVlmDataContextAndType>& contexts, CVlmDataValueArray& callStack,
                 CVlmDataValue& result) override;
    void GetDebugName(CString& text, bool heavy) override;

private:
    SVlmGuiDataHandler* m_handler;
};

// The base widget's rows `item`, `datamodel`, `datahandler_update`, `datamodel_wrap` and
// `datamodel_reuse_widgets`; false for other names and for values of the wrong type.
bool SetGuiDataHandlerProperty(CVlmGuiWidget* widget, const SVlmGuiProperty& property);
// The widget's handler, or null.
SVlmGuiDataHandler* GetGuiDataHandler(CVlmGuiWidget* widget);
