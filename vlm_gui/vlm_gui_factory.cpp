/*
 * Holds the tables through which property, widget type and graphics type ids are looked up, plus a
 * table of tooltip callbacks by name. Registration callbacks gather in one process-wide list;
 * constructing a factory takes them over and runs them on itself, which lets them fill its tables.
 * All tables stay sorted by key, so inserts and lookups share a binary search. A duplicate id is
 * logged and refused, while a name set again replaces its callback.
 */
#include "vlm_gui/vlm_gui_factory.h"

#include <algorithm>

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"
#include "vlm_gui/vlm_gui_widget.h"

namespace
{

// Gives the index of the first record whose id is not below tokenId, or the size when there is
// none. With ids 3, 7 and 9, looking for 7 gives 1, for 8 gives 2 and for 10 gives 3. The records
// must already be sorted by id.
template <typename TRecord>
int LowerBound(const CVlmArray<TRecord>& records, int32_t tokenId)
{
    const TRecord* found =
        std::lower_bound(records.begin(), records.end(), tokenId,
                         [](const TRecord& record, int32_t id) { return record.key.tokenId < id; });
    return static_cast<int>(found - records.begin());
}

// False when a record of the id is already there.
template <typename TRecord>
bool InsertSorted(CVlmArray<TRecord>& records, const TRecord& record)
{
    const int index = LowerBound(records, record.key.tokenId);
    if (index < records.GetSize() && records[index].key.tokenId == record.key.tokenId)
        return false;
    // The index found is also where the new record belongs, so the array stays sorted without a
    // separate sort: 8 goes between 7 and 9.
    records.Insert(index, record);
    return true;
}

// The result points into the array itself, so it should not be kept across a later registration,
// which can shift the records.
template <typename TRecord>
const TRecord* FindSorted(const CVlmArray<TRecord>& records, int32_t tokenId)
{
    const int index = LowerBound(records, tokenId);
    return index < records.GetSize() && records[index].key.tokenId == tokenId ? &records[index] : nullptr;
}

} // namespace

SVlmGuiRegistryKey::SVlmGuiRegistryKey(int32_t id) : tokenId(id), name(GetTokenText(id))
{
}

int32_t NextWidgetTypeId()
{
    // One counter serves the whole process: the first call gives 0, the next 1, and no id is
    // handed out twice before the int32_t range ends.
    static int32_t s_nextId = 0;
    return s_nextId++;
}

CVlmArray<TGuiRegistrationCallback>& GetGuiRegistrationCallbacks()
{
    // Never destroyed: a factory made during static destruction still finds it.
    static CVlmArray<TGuiRegistrationCallback>* callbacks = new CVlmArray<TGuiRegistrationCallback>;
    return *callbacks;
}

void AddGuiRegistrationCallback(int position, const TGuiRegistrationCallback& callback)
{
    CVlmArray<TGuiRegistrationCallback>& callbacks = GetGuiRegistrationCallbacks();
    const int size = callbacks.GetSize();
    // A negative position or one past the end appends. With three callbacks, position 1 inserts
    // before the second, while -1 and 7 both become 3. Factories that already exist are not
    // affected, since the list is read only in their constructor.
    callbacks.Insert(position < 0 || position > size ? size : position, callback);
}

CVlmGuiFactory::CVlmGuiFactory(CVlmGuiContext* context) : m_context(context)
{
    // The whole list is taken over before the first callback runs, so a callback added to the
    // global list by one of them is not picked up by this factory.
    for (const TGuiRegistrationCallback& callback : GetGuiRegistrationCallbacks())
        m_registrationCallbacks.Add(this, callback);
    m_registrationCallbacks.Invoke(*this);
}

bool CVlmGuiFactory::RegisterProperty(const SVlmGuiPropertyRegistration& record)
{
    // The first registration of an id wins; a second leaves the table as it was and returns false.
    if (InsertSorted(m_properties, record))
        return true;
    VLM_LOG_ERROR("Property '%s'(%d) already registered", GetTokenText(record.key.tokenId).c_str(),
                  record.key.tokenId);
    return false;
}

bool CVlmGuiFactory::RegisterWidgetType(const SVlmGuiWidgetRegistration& record)
{
    if (InsertSorted(m_widgetTypes, record))
        return true;
    VLM_LOG_ERROR("Widget '%d' already registered", record.key.tokenId);
    return false;
}

bool CVlmGuiFactory::RegisterGfxType(const SVlmGuiGfxTypeRegistration& record)
{
    if (InsertSorted(m_gfxTypes, record))
        return true;
    VLM_LOG_ERROR("GfxType '%d' already registered", record.key.tokenId);
    return false;
}

bool CVlmGuiFactory::RegisterNestedWidgetProperty(int32_t tokenId, bool mayRepeat)
{
    SVlmGuiPropertyRegistration record;
    record.key = SVlmGuiRegistryKey(tokenId);
    // The converter that optimises the nested description comes with description resolution.
    record.nestedWidget = true;
    record.dataStatementAllowed = true;
    record.mayRepeat = mayRepeat;
    return RegisterProperty(record);
}

bool CVlmGuiFactory::RegisterCallbackProperty(int32_t tokenId)
{
    SVlmGuiPropertyRegistration record;
    record.key = SVlmGuiRegistryKey(tokenId);
    record.dataStatementAllowed = true;
    // Callback properties are always registered as repeatable, unlike nested widget properties,
    // where the caller decides.
    record.mayRepeat = true;
    record.callback = true;
    return RegisterProperty(record);
}

const SVlmGuiPropertyRegistration* CVlmGuiFactory::FindProperty(int32_t tokenId) const
{
    return FindSorted(m_properties, tokenId);
}

const SVlmGuiWidgetRegistration* CVlmGuiFactory::FindWidgetType(int32_t tokenId) const
{
    return FindSorted(m_widgetTypes, tokenId);
}

const SVlmGuiGfxTypeRegistration* CVlmGuiFactory::FindGfxType(int32_t tokenId) const
{
    return FindSorted(m_gfxTypes, tokenId);
}

CVlmGuiTooltipCallback* CVlmGuiFactory::FindNamedValue(const CString& name) const
{
    const SNamedValue* found =
        std::lower_bound(m_namedValues.begin(), m_namedValues.end(), name,
                         [](const SNamedValue& entry, const CString& key) { return entry.name < key; });
    // lower_bound may stop at a larger name, so the name is compared again. Null means the name is
    // absent or was set to a null callback.
    return found != m_namedValues.end() && found->name == name ? found->callback.Get() : nullptr;
}

void CVlmGuiFactory::SetNamedValue(const CString& name, CVlmGuiTooltipCallback* callback)
{
    SNamedValue* found =
        std::lower_bound(m_namedValues.begin(), m_namedValues.end(), name,
                         [](const SNamedValue& entry, const CString& key) { return entry.name < key; });
    // Setting null for a known name keeps the entry with an empty callback rather than removing
    // it.
    if (found != m_namedValues.end() && found->name == name)
        found->callback = callback;
    else
        m_namedValues.Insert(static_cast<int>(found - m_namedValues.begin()), SNamedValue{name, callback});
}

void CVlmGuiFactory::CreateGfxType(CVlmGuiWidget* widget, int32_t gfxTypeId)
{
    const SVlmGuiGfxTypeRegistration* record = FindGfxType(gfxTypeId);
    // An unknown id or a record without a create function leaves the widget's current graphics
    // type in place, and so does a create function that returns null.
    if (!record || record->create.empty())
        return;
    if (CVlmGuiGfxType* gfxType = record->create(widget))
    {
        // The id is set first, so the object already carries its type when the widget receives it.
        gfxType->SetType(gfxTypeId);
        widget->SetGfxType(gfxType);
    }
}
