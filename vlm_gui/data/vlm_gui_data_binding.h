// Widget data binding: the per-widget binding record with its three groups of data properties and
// its data contexts, the update pass the GUI context runs over its widget trees, data-context
// storage, inheritance and change notification, callback statements, and the debug text of a
// widget's data properties.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_gui_property.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_callback.h"
#include "vlm_gui/file/vlm_gui_desc.h"

#include <boost/function.hpp>

#include <cstdint>
#include <variant>

class CVlmGuiWidget;

// The tweakable "GUI.Debug.HeavyData": data callbacks describe themselves at length in the debug
// overlay.
extern bool g_GuiDebugHeavyData;

// Functions that hand over a data context when asked; false when there is none now.
using TVlmGuiChangeableContextGetter = boost::function<bool(void*& object)>;
using TVlmGuiConstContextGetter = boost::function<bool(const void*& object)>;

// A data context as a widget holds it: a changeable or a constant object, or a getter of one.
struct SVlmGuiDataContextValue
{
    enum EKind : int32_t
    {
        CHANGEABLE = 0,
        CONSTANT = 1,
        CHANGEABLE_GETTER = 2,
        CONSTANT_GETTER = 3,
    };

    std::variant<void*, const void*, TVlmGuiChangeableContextGetter, TVlmGuiConstContextGetter> value{
        static_cast<void*>(nullptr)};

    // Fills object and flag (changeable) of the entry; false when a getter has nothing.
    bool Resolve(SVlmDataContextAndType& entry) const;
};

// Owned by its widget from the first operation that needs it until the widget goes.
struct SVlmGuiWidgetDataProperties
{
    struct SBoundProperty
    {
        // Per context reference of the evaluator: the index of the widget's slot of its type.
        CVlmArray<int32_t> contextIndices;
        CVlmPtr<CVlmGuiDataCallback> dataCallback;
        SVlmDataStatement statement;
        // Token id, the value applied last (empty at first) and the source record.
        SVlmGuiProperty property;
    };

    struct SDataContext
    {
        SVlmGuiDataContextValue value;
        // The data-system type id of the object; the key of the slot.
        int32_t typeId = -1;
        // Given to this widget itself; only explicit slots are seen by descendants.
        bool isExplicit = false;
    };

    // Null when absent; the index of the slot, or -1.
    SDataContext* FindDataContext(int32_t typeId);
    int FindDataContextIndex(int32_t typeId) const;
    // Appends {null changeable pointer, the type, not explicit} when the type has no slot.
    int FindOrAddDataContext(int32_t typeId);
    void AddDataContexts(const CVlmArray<SVlmDataStatement::SContextRef>& references);

    CVlmArray<SBoundProperty> visibilityGroup;
    CVlmArray<SBoundProperty> ordinaryGroup;
    CVlmArray<SBoundProperty> tooltipGroup;
    // Requested while the record is evaluated; applied at the end of the widget's update, removals
    // first.
    CVlmArray<SVlmGuiDataProperty> pendingAdditions;
    CVlmArray<int32_t> pendingRemovals;
    // At most one slot per type id. A list item holds two inline: its cell's object and the value
    // its creator gave it.
    CVlmHybridArray<SDataContext, 2> dataContexts;
    // Not owned. When set, inheritance goes on here instead of at the tree parent.
    CVlmGuiWidget* dataContextParent = nullptr;
    // The data pass that evaluated this widget already, as a list's new item; that pass goes past it.
    uint32_t evaluatedInPass = 0;
    bool evaluating = false;
    bool callbacksEnabled = true;
};

SVlmGuiWidgetDataProperties* GetOrCreateWidgetDataProperties(CVlmGuiWidget* widget);
// An empty list only makes sure that the record exists.
void AddWidgetDataProperties(CVlmGuiWidget* widget, const CVlmArray<SVlmGuiDataProperty>& properties);
void RemoveWidgetDataProperties(CVlmGuiWidget* widget, const CVlmArray<int32_t>& tokenIds);
// Replaces every bound property of the token, in any group; appends to the tooltip group when
// there was none.
void AddWidgetDataProperty(CVlmGuiWidget* widget, const SVlmGuiDataProperty& property);
// False when the widget has no record or no tooltip property.
bool UpdateTooltipDataProperties(CVlmGuiWidget* widget);
// The per-frame pass over one widget tree; true when it applied a changed value.
bool UpdateDataProperties(CVlmGuiWidget* root);
// A list's item that just got its object: evaluated at once, as part of the running pass, while it is
// fresh in memory, when the pass would reach it (its parent shows). Outside a pass nothing happens:
// the next pass evaluates it.
void UpdateNewItemDataProperties(CVlmGuiWidget* item);
// The changeable object when it is not null, else the constant one. A context that is not explicit
// is stored only in a slot a statement of the widget asked for. The widget alone is told.
void SetWidgetDataContext(CVlmGuiWidget* widget, void* changeable, const void* constant, int32_t typeId,
                          bool isExplicit);
void SetWidgetDataContextGetter(CVlmGuiWidget* widget, const TVlmGuiChangeableContextGetter& changeable,
                                const TVlmGuiConstContextGetter& constant, int32_t typeId);
// Executes a callback statement in the widget's data contexts with the argument as its callback
// word; false when nothing ran or the execution failed. A context type the widget has no slot for
// is looked for among the ancestors alone.
bool RunGuiCallback(CVlmGuiWidget* widget, const CVlmDataValue& argument, const SVlmDataStatement& statement);
void SetWidgetDataCallbacksEnabled(CVlmGuiWidget* widget, bool enabled, bool recursive);
void AppendDataPropertiesDebugText(CVlmGuiWidget* widget, CString& text);

// Makes the context slots of every callback statement (SVlmGuiCallback records), so that
// RunGuiCallback finds them.
template <typename TCallbacks>
void AddWidgetCallbackDataContexts(CVlmGuiWidget* widget, const TCallbacks& callbacks)
{
    SVlmGuiWidgetDataProperties* record = GetOrCreateWidgetDataProperties(widget);
    for (const auto& callback : callbacks)
        record->AddDataContexts(callback.statement.contextRefs);
}

// The steps of widget creation that belong to data binding, after the description is applied.
// The widget as its own constant context of the data type VlmGuiWidget, not explicit.
void SetWidgetOwnDataContext(CVlmGuiWidget* widget);
int32_t GetGuiOnCreateTokenId();
// Runs every `oncreate` callback of the SVlmGuiCallback records with the widget as argument, in their
// order.
template <typename TCallbacks>
void RunWidgetCreateCallbacks(CVlmGuiWidget* widget, const TCallbacks& callbacks)
{
    CVlmDataValue argument;
    argument.Set(widget);
    for (const auto& callback : callbacks)
        if (callback.tokenId == GetGuiOnCreateTokenId())
            RunGuiCallback(widget, argument, callback.statement);
}
