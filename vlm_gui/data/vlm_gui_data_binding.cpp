/*
 * Runs bound data statements and callbacks over a widget tree and applies to each widget the
 * results that differ from the last ones. UpdateDataProperties starts a pass and walks down the
 * visible widgets; for each bound property it resolves the data contexts, evaluates, compares with
 * the stored value, converts to the registered kind and calls SetProperty. Contexts come from
 * slots in the widget's data record or, by inheritance, from the explicit slots of its ancestors.
 * SetProperty can re-enter this code, so batch additions and removals made during an evaluation
 * are queued in the record and applied after it. Tooltip bindings stay out of the walk and are
 * evaluated on request.
 */
#include "vlm_gui/data/vlm_gui_data_binding.h"

#include "vlm_core/parser/token.h"
#include "vlm_core/tweakable.h"
#include "vlm_core/vlm_color.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_widget.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

// Handed to each callback's GetDebugName when the debug text is built; evaluation does not read
// it.
bool g_GuiDebugHeavyData = false;

namespace
{
using SBoundProperty = SVlmGuiWidgetDataProperties::SBoundProperty;
using CContextRefs = CVlmArray<SVlmDataStatement::SContextRef>;

// One pass shares these between all its properties; 8 entries stay inside them.
constexpr int kInlineContexts = 8;
using CContextArray = CVlmHybridArray<SVlmDataContextAndType, kInlineContexts>;
using CCallStack = CVlmHybridArray<CVlmDataValue, kInlineContexts>;

// State of one walk. The two arrays are scratch space refilled for each property, so nothing in
// them may be relied on after the next property has started.
struct SDataPass
{
    CContextArray contexts;
    CCallStack callStack;
    // Never 0, which no record holds as its pass.
    uint32_t serial = 0;
    // A value changed and was applied, or bound properties came or went.
    bool changed = false;
};

// The innermost pass running now, which lists' new items join.
SDataPass* g_runningPass = nullptr;
// Advanced by UpdateDataProperties, which steps over 0 when the counter wraps.
uint32_t g_lastPassSerial = 0;

// The token is looked up at the first call and kept, so later comparisons cost only an integer
// compare.
int TokenVisible()
{
    static const int id = LookupToken("visible");
    return id;
}

int TokenDataContext()
{
    static const int id = LookupToken("datacontext");
    return id;
}

bool IsTooltipToken(int32_t tokenId)
{
    static const int tooltip = LookupToken("tooltip");
    static const int textTooltip = LookupToken("texttooltip");
    static const int delayed = LookupToken("tooltip_delayed");
    return tokenId == tooltip || tokenId == textTooltip || tokenId == delayed;
}

// When a callback is bound, it and not the statement dictates the context references. The same
// choice must be made wherever contexts are sized, resolved or evaluated, because the entries are
// matched by position.
const CContextRefs& ContextRefsOf(const CVlmGuiDataCallback* callback, const SVlmDataStatement& statement)
{
    return callback ? callback->contextRefs : statement.contextRefs;
}

// Follows the same rule as ContextRefsOf: a callback brings its own depth, a bare statement needs
// one entry per value.
int CallStackDepthOf(const CVlmGuiDataCallback* callback, const SVlmDataStatement& statement)
{
    return callback ? callback->callStackDepth : statement.GetValueCount();
}

// Reads a value of any of the numeric kinds as a double; false for any other kind.
bool ReadNumber(const CVlmDataValue& value, double& number)
{
    // The integer and float kinds all fit in a double exactly, so going through one loses nothing
    // before the final conversion.
    if (const int32_t* held = value.Get<int32_t>())
        number = *held;
    else if (const uint32_t* held = value.Get<uint32_t>())
        number = *held;
    else if (const float* held = value.Get<float>())
        number = *held;
    else if (const double* held = value.Get<double>())
        number = *held;
    else if (const bool* held = value.Get<bool>())
        number = *held ? 1.0 : 0.0;
    else
        return false;
    return true;
}

// Converting an out-of-range or NaN double to an integer is undefined in C++, so the number is
// limited first. For int32_t, 5e9 becomes 2147483647; for uint32_t, -3.0 becomes 0; 12.9 becomes
// 12, since the fraction is cut off.
template <typename T>
T ClampedNumber(double number)
{
    // NaN is the one value unequal to itself; std::clamp would let it through.
    if (!(number == number))
        return T(0);
    const double low = double(std::numeric_limits<T>::lowest());
    const double high = double(std::numeric_limits<T>::max());
    return T(std::clamp(number, low, high));
}

// A statement gives the data system's kind of number; the property may be registered with another
// (`fontsize` is unsigned, a sum is signed). Data functions hand colours as four floats, which a
// colour property takes as red, green, blue and alpha. Other kinds are left for SetProperty to refuse.
void ConvertToPropertyType(CVlmDataValue& value, int32_t typeId)
{
    // Colours are handled before the numeric path, because ReadNumber rejects a four-float vector
    // and would end the function.
    if (const CVector4f* channels = value.Get<CVector4f>(); channels && typeId == GetDataTypeId<CColor>())
    {
        value.Set(CColor{channels->x, channels->y, channels->z, channels->w});
        return;
    }
    double number = 0.0;
    // A negative id means the property's kind is unknown; the value is then left as evaluated.
    if (typeId < 0 || !ReadNumber(value, number))
        return;
    // A value already of the wanted kind matches none of these branches and stays untouched.
    if (typeId == GetDataTypeId<int32_t>() && !value.Holds<int32_t>())
        value.Set(ClampedNumber<int32_t>(number));
    else if (typeId == GetDataTypeId<uint32_t>() && !value.Holds<uint32_t>())
        value.Set(ClampedNumber<uint32_t>(number));
    else if (typeId == GetDataTypeId<float>() && !value.Holds<float>())
        value.Set(static_cast<float>(number));
    else if (typeId == GetDataTypeId<double>() && !value.Holds<double>())
        value.Set(number);
    else if (typeId == GetDataTypeId<bool>() && !value.Holds<bool>())
        value.Set(number != 0.0);
}

// Gives -1 when the widget has no GUI context or the factory does not know the token, which makes
// ConvertToPropertyType leave numbers alone.
int32_t PropertyValueTypeId(CVlmGuiWidget* widget, int32_t tokenId)
{
    const SVlmGuiPropertyRegistration* registration =
        widget->GetContext() ? widget->GetContext()->GetFactory().FindProperty(tokenId) : nullptr;
    return registration ? registration->dataTypeIds[1] : -1;
}

// Builds the bound form of a property. contextIndices runs parallel to the context references, so
// entry i is the record's slot for reference i. The last value is not filled in, so a rebound
// property does not inherit the result of the binding it replaces.
SBoundProperty MakeBoundProperty(SVlmGuiWidgetDataProperties& record, const SVlmGuiDataProperty& property)
{
    const CContextRefs& references = ContextRefsOf(property.callback.Get(), property.statement);
    // The slots must exist before the loop below looks up their indices. Slots are only appended
    // in this code, which keeps the indices stored in other bound properties valid.
    record.AddDataContexts(references);
    SBoundProperty bound;
    for (const SVlmDataStatement::SContextRef& reference : references)
        bound.contextIndices.Add(record.FindDataContextIndex(reference.typeId));
    bound.dataCallback = property.callback;
    bound.statement = property.statement;
    bound.property.tokenId = property.tokenId;
    bound.property.debugData = property.debugData;
    return bound;
}

// `datacontext` first, everything else in the order of addition.
void RestoreOrder(CVlmArray<SBoundProperty>& group)
{
    // The partition has to be stable: a plain std::partition could shuffle the remaining
    // properties and so change their evaluation order.
    std::stable_partition(group.begin(), group.end(),
                          [](const SBoundProperty& bound)
                          { return bound.property.tokenId == TokenDataContext(); });
}

void RestoreOrder(SVlmGuiWidgetDataProperties& record)
{
    RestoreOrder(record.visibilityGroup);
    RestoreOrder(record.ordinaryGroup);
    RestoreOrder(record.tooltipGroup);
}

bool Contains(const CVlmArray<int32_t>& tokenIds, int32_t tokenId)
{
    return std::find(tokenIds.begin(), tokenIds.end(), tokenId) != tokenIds.end();
}

// The nearest explicit context of each still pending type, along data-context parents and tree
// parents; the widget's own explicit slots have won already.
void ResolveInheritedDataContexts(CVlmGuiWidget* widget, SVlmGuiWidgetDataProperties* record,
                                  const CContextRefs& references, CVlmArray<SVlmDataContextAndType>& contexts)
{
    // Holds positions that index both references and contexts, so the caller must have sized
    // contexts to match references.
    CVlmHybridArray<int32_t, kInlineContexts> pending;
    for (int i = 0; i < contexts.GetSize(); ++i)
    {
        const SVlmGuiWidgetDataProperties::SDataContext* own =
            record ? record->FindDataContext(references[i].typeId) : nullptr;
        // A slot that is not explicit still counts as pending. Whatever the caller already
        // resolved from it stays in contexts as a fallback and is overwritten only if an ancestor
        // has an explicit context of that type.
        if (!own || !own->isExplicit)
            pending.Add(i);
    }
    // A data-context parent, where set, takes the place of the tree parent, both here and at every
    // further step up.
    CVlmGuiWidget* ancestor =
        record && record->dataContextParent ? record->dataContextParent : widget->GetParent();
    while (!pending.IsEmpty() && ancestor)
    {
        SVlmGuiWidgetDataProperties* inherited = ancestor->GetDataProperties();
        if (inherited)
        {
            // Going backwards makes the swap removal below work: the entry moved into place k has
            // already been tried on this ancestor. With pending {0, 1, 2} and k = 1 resolved, the
            // list becomes {0, 2} and the loop goes on with k = 0.
            for (int k = pending.GetSize() - 1; k >= 0; --k)
            {
                const int i = pending[k];
                const SVlmGuiWidgetDataProperties::SDataContext* slot =
                    inherited->FindDataContext(references[i].typeId);
                // Only explicit slots are inherited; a slot that merely exists because the
                // ancestor's own bindings refer to the type is passed over.
                if (!slot || !slot->isExplicit)
                    continue;
                SVlmDataContextAndType resolved{nullptr, slot->typeId, true};
                // A getter with nothing to give leaves the type pending, so the search continues
                // further up. This differs from the widget's own slots, where such a getter skips
                // the whole property.
                if (!slot->value.Resolve(resolved))
                    continue;
                contexts[i] = resolved;
                pending[k] = pending[pending.GetSize() - 1];
                pending.Resize(pending.GetSize() - 1);
            }
        }
        ancestor =
            inherited && inherited->dataContextParent ? inherited->dataContextParent : ancestor->GetParent();
    }
}

// Resolves the contexts of one bound property into the pass's array; false when a getter of the
// widget's own slots has nothing, which skips the property for this pass.
bool ResolveDataContexts(CVlmGuiWidget* widget, SVlmGuiWidgetDataProperties& record,
                         const SBoundProperty& bound, SDataPass& pass)
{
    pass.contexts.Resize(bound.contextIndices.GetSize());
    for (int i = 0; i < bound.contextIndices.GetSize(); ++i)
    {
        SVlmDataContextAndType& entry = pass.contexts[i];
        // The array is shared by the whole pass, so the entry may still hold a context of the
        // previous property.
        entry = SVlmDataContextAndType();
        const int slot = bound.contextIndices[i];
        if (slot < 0)
            continue;
        const SVlmGuiWidgetDataProperties::SDataContext& context = record.dataContexts[slot];
        // Resolve fills in the object and the flag but not the type, so the type is set here.
        entry.typeId = context.typeId;
        if (!context.value.Resolve(entry))
            return false;
    }
    ResolveInheritedDataContexts(widget, &record, ContextRefsOf(bound.dataCallback.Get(), bound.statement),
                                 pass.contexts);
    return true;
}

// Any number other than 0 and 1 selects the tooltip group.
CVlmArray<SBoundProperty>& GroupOf(SVlmGuiWidgetDataProperties& record, int group)
{
    return group == 0 ? record.visibilityGroup : group == 1 ? record.ordinaryGroup : record.tooltipGroup;
}

// The three numbers must stay consecutive from visibility to tooltip, as the add and remove
// functions loop over that range.
constexpr int kVisibilityGroup = 0;
constexpr int kOrdinaryGroup = 1;
constexpr int kTooltipGroup = 2;

// By index, and with the entry looked up again after each SetProperty: a SetProperty may replace
// or add bound properties of this widget.
void EvaluateDataPropertyGroup(CVlmGuiWidget* widget, SVlmGuiWidgetDataProperties& record, int group,
                               SDataPass& pass, CVlmDataValue& result)
{
    for (int i = 0; i < GroupOf(record, group).GetSize(); ++i)
    {
        SBoundProperty& bound = GroupOf(record, group)[i];
        // A removal requested earlier in this evaluation is still only queued; this check makes it
        // take effect at once.
        if (Contains(record.pendingRemovals, bound.property.tokenId))
            continue;
        pass.callStack.Resize(CallStackDepthOf(bound.dataCallback.Get(), bound.statement));
        if (!ResolveDataContexts(widget, record, bound, pass))
            continue;
        const bool evaluated = bound.dataCallback
                                   ? bound.dataCallback->Execute(pass.contexts, pass.callStack, result)
                                   : bound.statement.Evaluate(pass.contexts, pass.callStack, result);
        // The comparison uses the result before conversion. A signed 12 bound to an unsigned
        // property is stored signed, so an unchanged result is recognised in the next pass and
        // SetProperty is not called again.
        if (!evaluated || result == bound.property.value)
            continue;
        // The new value is stored and a copy taken before SetProperty runs, because that call may
        // move or replace the entry and leave the reference dangling.
        bound.property.value = result;
        pass.changed = true;
        SVlmGuiProperty applied = bound.property;
        ConvertToPropertyType(applied.value, PropertyValueTypeId(widget, applied.tokenId));
        widget->SetProperty(applied);
    }
}

void EvaluateWidgetDataProperties(CVlmGuiWidget* widget, SVlmGuiWidgetDataProperties& record, SDataPass& pass)
{
    CVlmDataValue result;
    // While this is set, AddWidgetDataProperties and RemoveWidgetDataProperties queue their work
    // instead of changing the groups under the loop.
    record.evaluating = true;
    // Visibility goes first so that the IsVisible test below already sees this pass's result: a
    // widget shown now gets its ordinary properties in the same pass.
    EvaluateDataPropertyGroup(widget, record, kVisibilityGroup, pass, result);
    // A widget that is hidden keeps evaluating only what can show it again.
    if (widget->IsVisible())
        EvaluateDataPropertyGroup(widget, record, kOrdinaryGroup, pass, result);
    record.evaluating = false;
}

void UpdateWidgetDataProperties(CVlmGuiWidget* widget, SDataPass& pass)
{
    if (SVlmGuiWidgetDataProperties* record = widget->GetDataProperties())
    {
        // Set by UpdateNewItemDataProperties, which has walked the item's subtree as well, so
        // returning before the children skips nothing.
        if (record->evaluatedInPass == pass.serial)
            return;
        EvaluateWidgetDataProperties(widget, *record, pass);
        // Must be read before the queues are emptied below. Queued additions are not evaluated
        // during this visit, so the flag also tells the caller that there was something new.
        pass.changed |= !record->pendingRemovals.IsEmpty() || !record->pendingAdditions.IsEmpty();
        // Removals are applied before additions, so a token that was both removed and added during
        // the evaluation ends up bound, whichever call came first.
        if (!record->pendingRemovals.IsEmpty())
        {
            CVlmArray<int32_t> removals;
            removals.Swap(record->pendingRemovals);
            RemoveWidgetDataProperties(widget, removals);
        }
        if (!record->pendingAdditions.IsEmpty())
        {
            CVlmArray<SVlmGuiDataProperty> additions;
            additions.Swap(record->pendingAdditions);
            AddWidgetDataProperties(widget, additions);
        }
    }
    // The children of a hidden widget are not visited, so their bindings keep their last values
    // until it is shown again.
    if (widget->IsDestroyed() || !widget->IsVisible())
        return;
    // The children as they are now: a SetProperty below may destroy or move any of them, and a
    // widget that left this parent is no longer visited from here.
    const CVlmHybridArray<CVlmGuiWidget*, 16> children(widget->GetChildren());
    for (CVlmGuiWidget* child : children)
        if (!child->IsDestroyed() && child->GetParent() == widget)
            UpdateWidgetDataProperties(child, pass);
}

void SetDataContextValue(CVlmGuiWidget* widget, const SVlmGuiDataContextValue& value, int32_t typeId,
                         bool isExplicit)
{
    // An explicit context creates the record and the slot if needed. One that is not explicit only
    // updates a slot that already exists, so a widget with no bindings for the type does not gain
    // a record.
    if (isExplicit || widget->GetDataProperties())
    {
        SVlmGuiWidgetDataProperties* record = GetOrCreateWidgetDataProperties(widget);
        const int slot =
            isExplicit ? record->FindOrAddDataContext(typeId) : record->FindDataContextIndex(typeId);
        if (slot >= 0)
        {
            record->dataContexts[slot].value = value;
            record->dataContexts[slot].isExplicit = isExplicit;
        }
    }
    // Sent even when no slot was written, so the widget hears of a context that none of its
    // bindings use. Without a GUI context there is nobody to send it and only the slot changes.
    CVlmGuiDataContextChangedEvent event(widget, &value, &typeId);
    if (CVlmGuiContext* context = widget->GetContext())
        context->SendEventToWidget(widget, event);
}

void AppendDebugNames(const CVlmArray<SBoundProperty>& group, CString& text)
{
    for (const SBoundProperty& bound : group)
    {
        // A binding with a bare statement has no name and contributes just its line break.
        if (bound.dataCallback)
            bound.dataCallback->GetDebugName(text, g_GuiDebugHeavyData);
        text.push_back('\n');
    }
}

struct SDataBindingRegistrations
{
    SDataBindingRegistrations() { RegisterTweakableBool("GUI.Debug.HeavyData", &g_GuiDebugHeavyData); }
};

// Its constructor registers the tweakable during static initialisation, before main starts.
const SDataBindingRegistrations g_DataBindingRegistrations;
} // namespace

// Fills in the object and whether it may be changed, leaving the type to the caller. The pointer
// forms succeed even with a null pointer; the getter forms fail when the getter is empty or
// returns false, and then entry is untouched.
bool SVlmGuiDataContextValue::Resolve(SVlmDataContextAndType& entry) const
{
    switch (value.index())
    {
    case CHANGEABLE:
        entry.object = std::get<CHANGEABLE>(value);
        entry.flag = true;
        return true;
    case CONSTANT:
        // The entry has one pointer for both forms, so constness is cast away here and carried by
        // the false flag instead.
        entry.object = const_cast<void*>(std::get<CONSTANT>(value));
        entry.flag = false;
        return true;
    case CHANGEABLE_GETTER:
    {
        void* object = nullptr;
        const TVlmGuiChangeableContextGetter& getter = std::get<CHANGEABLE_GETTER>(value);
        if (getter.empty() || !getter(object))
            return false;
        entry.object = object;
        entry.flag = true;
        return true;
    }
    default:
    {
        const void* object = nullptr;
        const TVlmGuiConstContextGetter& getter = std::get<CONSTANT_GETTER>(value);
        if (getter.empty() || !getter(object))
            return false;
        entry.object = const_cast<void*>(object);
        entry.flag = false;
        return true;
    }
    }
}

// The pointer goes into the slot array and must not be kept across a call that may add a slot.
SVlmGuiWidgetDataProperties::SDataContext* SVlmGuiWidgetDataProperties::FindDataContext(int32_t typeId)
{
    const int index = FindDataContextIndex(typeId);
    return index >= 0 ? &dataContexts[index] : nullptr;
}

int SVlmGuiWidgetDataProperties::FindDataContextIndex(int32_t typeId) const
{
    for (int i = 0; i < dataContexts.GetSize(); ++i)
        if (dataContexts[i].typeId == typeId)
            return i;
    return -1;
}

// Keeps at most one slot per type, which is what lets the lookups stop at the first match.
int SVlmGuiWidgetDataProperties::FindOrAddDataContext(int32_t typeId)
{
    const int index = FindDataContextIndex(typeId);
    if (index >= 0)
        return index;
    SDataContext slot;
    slot.typeId = typeId;
    dataContexts.Add(slot);
    return dataContexts.GetSize() - 1;
}

void SVlmGuiWidgetDataProperties::AddDataContexts(const CVlmArray<SVlmDataStatement::SContextRef>& references)
{
    for (const SVlmDataStatement::SContextRef& reference : references)
        FindOrAddDataContext(reference.typeId);
}

SVlmGuiWidgetDataProperties* GetOrCreateWidgetDataProperties(CVlmGuiWidget* widget)
{
    if (!widget->GetDataProperties())
        widget->SetDataProperties(std::make_unique<SVlmGuiWidgetDataProperties>());
    return widget->GetDataProperties();
}

// Sorts a batch of properties into the three groups, or queues the whole batch while the widget is
// being evaluated. A batch of visible, fontsize, datacontext and tooltip gives datacontext then
// visible in the visibility group, fontsize in the ordinary one and tooltip in the last.
void AddWidgetDataProperties(CVlmGuiWidget* widget, const CVlmArray<SVlmGuiDataProperty>& properties)
{
    SVlmGuiWidgetDataProperties* record = GetOrCreateWidgetDataProperties(widget);
    if (record->evaluating)
    {
        record->pendingAdditions.InsertRange(record->pendingAdditions.GetSize(), properties.GetData(),
                                             properties.GetSize());
        return;
    }
    // Decides where datacontext goes. Next to visible it must join the visibility group, since the
    // ordinary group is not evaluated while the widget is hidden. Only this batch is looked at,
    // not properties bound earlier.
    const bool hasVisible =
        std::any_of(properties.begin(), properties.end(),
                    [](const SVlmGuiDataProperty& p) { return p.tokenId == TokenVisible(); });
    for (const SVlmGuiDataProperty& property : properties)
    {
        const int32_t token = property.tokenId;
        const int group = token == TokenVisible()                     ? kVisibilityGroup
                          : IsTooltipToken(token)                     ? kTooltipGroup
                          : token == TokenDataContext() && hasVisible ? kVisibilityGroup
                                                                      : kOrdinaryGroup;
        SBoundProperty bound = MakeBoundProperty(*record, property);
        GroupOf(*record, group).Add(std::move(bound));
    }
    // Once after the whole batch is enough, as the order matters only when a group is evaluated.
    RestoreOrder(*record);
}

// Removes every binding of the given tokens from all groups. The context slots stay, since other
// bindings hold indices into them.
void RemoveWidgetDataProperties(CVlmGuiWidget* widget, const CVlmArray<int32_t>& tokenIds)
{
    SVlmGuiWidgetDataProperties* record = widget->GetDataProperties();
    if (!record)
        return;
    if (record->evaluating)
    {
        record->pendingRemovals.InsertRange(record->pendingRemovals.GetSize(), tokenIds.GetData(),
                                            tokenIds.GetSize());
        return;
    }
    for (int group = kVisibilityGroup; group <= kTooltipGroup; ++group)
    {
        CVlmArray<SBoundProperty>& bound = GroupOf(*record, group);
        // Backwards, so that erasing an entry does not shift those still to be checked.
        for (int i = bound.GetSize() - 1; i >= 0; --i)
            if (Contains(tokenIds, bound[i].property.tokenId))
                bound.EraseRange(i, i + 1);
    }
}

// Replaces each binding of the token in the group where it already sits, or else adds it to the
// tooltip group, whatever the token is. Unlike the batch version it acts at once even during an
// evaluation, which is one reason the evaluation loop works by index.
void AddWidgetDataProperty(CVlmGuiWidget* widget, const SVlmGuiDataProperty& property)
{
    SVlmGuiWidgetDataProperties* record = GetOrCreateWidgetDataProperties(widget);
    bool replaced = false;
    for (int group = kVisibilityGroup; group <= kTooltipGroup; ++group)
        for (SBoundProperty& bound : GroupOf(*record, group))
            if (bound.property.tokenId == property.tokenId)
            {
                bound = MakeBoundProperty(*record, property);
                replaced = true;
            }
    if (replaced)
        return;
    record->tooltipGroup.Add(MakeBoundProperty(*record, property));
    RestoreOrder(record->tooltipGroup);
}

// True means that the widget has tooltip bindings, not that a value changed. The pass is local and
// is not made the running one, so items created meanwhile do not join it.
bool UpdateTooltipDataProperties(CVlmGuiWidget* widget)
{
    SVlmGuiWidgetDataProperties* record = widget->GetDataProperties();
    if (!record || record->tooltipGroup.IsEmpty())
        return false;
    SDataPass pass;
    CVlmDataValue result;
    EvaluateDataPropertyGroup(widget, *record, kTooltipGroup, pass, result);
    return true;
}

bool UpdateDataProperties(CVlmGuiWidget* root)
{
    if (!root)
        return false;
    SDataPass pass;
    // After 4294967295 the first increment wraps to 0 and the second gives 1.
    pass.serial = ++g_lastPassSerial != 0 ? g_lastPassSerial : ++g_lastPassSerial;
    // A pass may start inside another, for example from a SetProperty; the outer one is put back
    // afterwards so that later new items join it again.
    SDataPass* const outer = std::exchange(g_runningPass, &pass);
    UpdateWidgetDataProperties(root, pass);
    g_runningPass = outer;
    return pass.changed;
}

// Brings an item created during a pass up to date at once rather than in the next pass. Outside a
// pass, or under a hidden parent, it does nothing.
void UpdateNewItemDataProperties(CVlmGuiWidget* item)
{
    CVlmGuiWidget* parent = item->GetParent();
    if (!g_runningPass || !parent || !parent->IsVisible() || item->IsDestroyed())
        return;
    UpdateWidgetDataProperties(item, *g_runningPass);
    // Marked so that the running walk does not evaluate the item again when it reaches it. The
    // record is fetched only now because the update itself may have created it.
    if (SVlmGuiWidgetDataProperties* record = item->GetDataProperties())
        record->evaluatedInPass = g_runningPass->serial;
}

void SetWidgetDataContext(CVlmGuiWidget* widget, void* changeable, const void* constant, int32_t typeId,
                          bool isExplicit)
{
    SVlmGuiDataContextValue value;
    // A changeable pointer wins if both are given, and two nulls store a null changeable context,
    // which still resolves successfully.
    if (changeable || !constant)
        value.value.emplace<SVlmGuiDataContextValue::CHANGEABLE>(changeable);
    else
        value.value.emplace<SVlmGuiDataContextValue::CONSTANT>(constant);
    SetDataContextValue(widget, value, typeId, isExplicit);
}

// The changeable getter wins if both are given. The slot is always explicit, so descendants can
// inherit from it.
void SetWidgetDataContextGetter(CVlmGuiWidget* widget, const TVlmGuiChangeableContextGetter& changeable,
                                const TVlmGuiConstContextGetter& constant, int32_t typeId)
{
    SVlmGuiDataContextValue value;
    if (!changeable.empty())
        value.value.emplace<SVlmGuiDataContextValue::CHANGEABLE_GETTER>(changeable);
    else if (!constant.empty())
        value.value.emplace<SVlmGuiDataContextValue::CONSTANT_GETTER>(constant);
    SetDataContextValue(widget, value, typeId, true);
}

// Runs a statement on behalf of the widget, such as for an event. It fails if the widget has no
// data record, even when ancestors have contexts, and if callbacks are switched off. The arrays
// are its own, so a callback fired from within a pass leaves that pass's scratch arrays alone.
bool RunGuiCallback(CVlmGuiWidget* widget, const CVlmDataValue& argument, const SVlmDataStatement& statement)
{
    SVlmGuiWidgetDataProperties* record = widget->GetDataProperties();
    if (!record || !record->callbacksEnabled)
        return false;
    CCallStack callStack;
    callStack.Resize(statement.GetValueCount());
    CContextArray contexts;
    contexts.Resize(statement.contextRefs.GetSize());
    bool failed = false;
    for (int i = 0; i < statement.contextRefs.GetSize() && !failed; ++i)
    {
        // A type without a slot stays unresolved here; inheritance may still fill it.
        const SVlmGuiWidgetDataProperties::SDataContext* slot =
            record->FindDataContext(statement.contextRefs[i].typeId);
        if (!slot)
            continue;
        SVlmDataContextAndType resolved{nullptr, slot->typeId, true};
        // As with bound properties, an own getter with nothing to give stops the run; the
        // inherited lookup below cannot make up for it.
        failed = !slot->value.Resolve(resolved);
        if (!failed)
            contexts[i] = resolved;
    }
    ResolveInheritedDataContexts(widget, record, statement.contextRefs, contexts);
    return !failed && statement.Execute(contexts, callStack, const_cast<CVlmDataValue*>(&argument));
}

// Changes only records that exist and creates none, but the recursion still goes through widgets
// without one to reach their children.
void SetWidgetDataCallbacksEnabled(CVlmGuiWidget* widget, bool enabled, bool recursive)
{
    if (SVlmGuiWidgetDataProperties* record = widget->GetDataProperties())
        record->callbacksEnabled = enabled;
    if (!recursive)
        return;
    for (CVlmGuiWidget* child : widget->GetChildren())
        SetWidgetDataCallbacksEnabled(child, enabled, true);
}

void AppendDataPropertiesDebugText(CVlmGuiWidget* widget, CString& text)
{
    SVlmGuiWidgetDataProperties* record = widget->GetDataProperties();
    if (!record)
        return;
    CString local;
    AppendDebugNames(record->visibilityGroup, local);
    AppendDebugNames(record->ordinaryGroup, local);
    AppendDebugNames(record->tooltipGroup, local);
    // The heading is left out only when there are no bindings at all, since even an unnamed one
    // adds a line break.
    if (local.empty())
        return;
    text += "Data Properties\n";
    text += local;
}

// Offers the widget itself as a constant context. Since it is not explicit, it is stored only if a
// binding already refers to that type, children do not inherit it, and an explicit context of an
// ancestor takes precedence over it.
void SetWidgetOwnDataContext(CVlmGuiWidget* widget)
{
    SetWidgetDataContext(widget, nullptr, widget, GetDataTypeId<CVlmGuiWidget>(), false);
}

int32_t GetGuiOnCreateTokenId()
{
    static const int id = LookupToken("oncreate");
    return id;
}
