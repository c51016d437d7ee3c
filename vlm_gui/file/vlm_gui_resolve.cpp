/*
 * Resolves GUI descriptions against the factory's types and templates, then converts the result
 * into its optimized form. CVlmGuiFactory::ResolveDesc runs both steps: CResolver applies the type
 * chain base first, then templates, then the description's own properties, so that later values
 * replace earlier ones; Optimize then turns the properties into converted values, data statements
 * and callbacks, and goes on to the children. The resolver's methods share the stacks of one
 * SResolveScope and take off whatever they push. A description that contains itself ends in a
 * counted SVlmGuiRecursiveDesc record instead of endless descent.
 */
#include "vlm_gui/file/vlm_gui_resolve.h"

#include <algorithm>
#include <cctype>

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_utf8_string.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/file/vlm_gui_value_template.h"

boost::function<void(SVlmGuiOptimizedDesc&)> g_guiBackgroundEffectsCreator;

// With one outer and two inner references the count is 3. When the outer one goes, 2 are left,
// which equals m_innerReferences, so the contents are let go. The extra reference taken here keeps
// the record alive while both inner ones drop, and the last call brings the count to 0 and deletes
// it.
void SVlmGuiRecursiveDesc::Release()
{
    if (DropReference())
    {
        delete this;
        return;
    }
    if (m_releasing || GetRefCount() != m_innerReferences)
        return;
    // Held while the inner references go, which come back here and find it releasing.
    m_releasing = true;
    AddRef();
    {
        // The contents die as locals at the end of this block, while the record itself is still
        // held. Their references come back into Release, where m_releasing makes them stop after
        // the count is lowered.
        const SVlmGuiResolvedDesc ownResolved = std::move(resolved);
        const SVlmGuiOptimizedDesc ownOptimized = std::move(optimized);
    }
    Release();
}

int SResolveScope::FindOverride(const CString& blockName) const
{
    for (int i = overrides.GetSize() - 1; i >= 0; --i)
    {
        const SOverride& entry = overrides[i];
        if (entry.active && entry.description->blockName == blockName)
            return i;
    }
    return -1;
}

namespace
{

bool CaseInsensitiveEqual(const CString& a, const CString& b)
{
    // The form with both end iterators also compares the lengths, so a prefix is not equal. The
    // casts are needed because tolower is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) {
                          return std::tolower(static_cast<unsigned char>(x)) ==
                                 std::tolower(static_cast<unsigned char>(y));
                      });
}

// One pass of resolution over the factory's stores; every step goes on after an error.
class CResolver
{
public:
    CResolver(CVlmGuiFactory& factory, SResolveScope& scope) : m_factory(factory), m_scope(scope) {}

    bool ResolveDescRecursive(const SVlmGuiFileDesc& description, SVlmGuiResolvedDesc& resolved, bool report);

private:
    // Push the description's block overrides and answer how many; the pop takes that many off.
    int PushBlockOverrides(const SVlmGuiFileDesc& description);
    void RemoveBlockOverrides(int count);
    bool ResolveType(const SVlmGuiFileDesc& description, SVlmGuiResolvedDesc& resolved, bool report);
    void ApplyUsing(const SVlmGuiFileDesc& description, SVlmGuiResolvedDesc& resolved);
    void ApplyProperties(const SVlmGuiFileDesc& description, SVlmGuiResolvedDesc& resolved);
    // Overrides, templates and properties of a template, block or override.
    void ApplyContent(const SVlmGuiFileDesc& description, SVlmGuiResolvedDesc& resolved);
    void ApplyBlock(const SVlmGuiProperty& property, SVlmGuiResolvedDesc& resolved);
    void ApplyChild(const SVlmGuiProperty& property, SVlmGuiResolvedDesc& resolved);
    void ResolveNestedDescs(SVlmGuiResolvedDesc& resolved);
    void SetResolvedProperty(const SVlmGuiProperty& property, SVlmGuiResolvedDesc& resolved);
    // A type or template met again while it is being applied, with no recursive description entered
    // in between, would be applied without end: it is reported and skipped.
    bool EnterApplied(const SVlmGuiFileDesc& applied, const SVlmGuiFileDesc& user, const CString& name);
    // Enters every type of the description's chain not being applied yet and answers how many.
    int EnterTypeChain(const SVlmGuiFileDesc& description);
    void LeaveApplied()
    {
        m_scope.applied.EraseRange(m_scope.applied.GetSize() - 1, m_scope.applied.GetSize());
    }

    CVlmGuiFactory& m_factory;
    // Belongs to the caller. Each method leaves the stacks as deep as it found them, on failure
    // too, and the pops by count rely on that.
    SResolveScope& m_scope;
};

// The recurrence is stored as a property of its own keyword, so it sits among the other properties
// of the description.
bool AddRecursiveReference(SVlmGuiResolvedDesc& resolved, SVlmGuiRecursiveDesc* recursive,
                           SVlmGuiDebugData* debugData)
{
    return AddGuiProperty(resolved.properties, GUI_KEYWORD_RECURSIVE_DESC,
                          CVlmPtr<SVlmGuiRecursiveDesc>(recursive), false, debugData);
}

// Fills resolved from the type, then the templates, then the own properties: a value set to 10 by
// the type, 20 by a template and 30 by the description ends as 30. Nested descriptions come last,
// so one that was replaced on the way is not resolved at all. False means that the caller should
// not use the result; ApplyChild removes the child then.
bool CResolver::ResolveDescRecursive(const SVlmGuiFileDesc& description, SVlmGuiResolvedDesc& resolved,
                                     bool report)
{
    bool pushedRecursion = false;
    if (description.flags[0])
    {
        for (int i = m_scope.recursion.GetSize() - 1; i >= 0; --i)
        {
            const SVlmGuiRecurseData& entry = m_scope.recursion[i];
            // Matched by the debug record and not by the address of the description, so a copy
            // that shares the record counts as the same description.
            if (entry.debugData == description.debugData)
            {
                if (!AddRecursiveReference(resolved, entry.recursive.Get(), description.debugData.Get()))
                    return false;
                // Counted only once the reference is really stored, because Release compares this
                // number with the reference count.
                entry.recursive->AddInnerReference();
                return true;
            }
        }
        SVlmGuiRecurseData entry;
        entry.recursive = new SVlmGuiRecursiveDesc;
        entry.debugData = description.debugData;
        m_scope.recursion.Add(entry);
        pushedRecursion = true;
    }
    // Pushed before the type is resolved, since the blocks these overrides replace may lie in the
    // content of the type or its bases.
    const int overrides = PushBlockOverrides(description);
    const bool typeResolved = ResolveType(description, resolved, report);
    if (typeResolved)
    {
        ApplyUsing(description, resolved);
        ApplyProperties(description, resolved);
        // The nested descriptions may come from the type chain: a type met again inside them is as
        // cyclic as one met inside the type itself.
        const int chain = EnterTypeChain(description);
        ResolveNestedDescs(resolved);
        m_scope.applied.EraseRange(m_scope.applied.GetSize() - chain, m_scope.applied.GetSize());
    }
    RemoveBlockOverrides(overrides);
    if (!typeResolved)
    {
        if (pushedRecursion)
            m_scope.recursion.EraseRange(m_scope.recursion.GetSize() - 1, m_scope.recursion.GetSize());
        return false;
    }

    // Read after all the sources are applied, so the last name set wins, and before the properties
    // are moved into the shared record below.
    if (const SVlmGuiProperty* name = FindGuiProperty(resolved.properties, GUI_KEYWORD_NAME))
        if (const CString* text = name->value.Get<CString>())
            resolved.name = *text;

    // The first occurrence hands its contents to the shared record and keeps the reference to it,
    // the name and the type name. The references below it, stored while the record was still
    // empty, now lead to the full contents.
    if (pushedRecursion)
    {
        const int top = m_scope.recursion.GetSize() - 1;
        CVlmPtr<SVlmGuiRecursiveDesc> recursive = m_scope.recursion[top].recursive;
        SVlmGuiResolvedDesc& shared = recursive->resolved;
        shared.properties = std::move(resolved.properties);
        shared.name = resolved.name;
        shared.children = std::move(resolved.children);
        shared.typeName = resolved.typeName;
        shared.debugData = resolved.debugData;
        // A moved-from array need not be empty, and the reference has to be the single property
        // left here.
        resolved.properties.Clear();
        resolved.children.Clear();
        // Not counted as an inner reference: this one holds the record from outside, and its
        // release is what starts the clean-up in Release.
        AddRecursiveReference(resolved, recursive.Get(), description.debugData.Get());
        m_scope.recursion.EraseRange(top, top + 1);
    }
    return true;
}

// The stack keeps plain pointers into the description's properties, so the description must stay
// in place until the matching pop. A property holding another type is neither pushed nor counted,
// which keeps the pop exact.
int CResolver::PushBlockOverrides(const SVlmGuiFileDesc& description)
{
    int count = 0;
    for (const SVlmGuiProperty& property : description.properties)
    {
        if (property.tokenId != GUI_KEYWORD_BLOCKOVERRIDE)
            continue;
        if (const auto* blockOverride = property.value.Get<CVlmGuiFactory::SBlockOverrideDesc>())
        {
            m_scope.overrides.Add(SResolveScope::SOverride{blockOverride, true});
            ++count;
        }
    }
    return count;
}

// Takes the entries off the end, which is right only if everything pushed after them is gone
// already.
void CResolver::RemoveBlockOverrides(int count)
{
    const int size = m_scope.overrides.GetSize();
    m_scope.overrides.EraseRange(size - count, size);
}

// The depth is compared along with the address. If type A, entered at depth 0, holds a recursive
// child of type A, the child raises the depth to 1 and A is applied once more; the child met again
// inside it ends as a reference. Nothing is pushed on false, so LeaveApplied must follow only a
// true result.
bool CResolver::EnterApplied(const SVlmGuiFileDesc& applied, const SVlmGuiFileDesc& user, const CString& name)
{
    const int depth = m_scope.recursion.GetSize();
    for (const SResolveScope::SApplied& entry : m_scope.applied)
    {
        if (entry.description == &applied && entry.recursionDepth == depth)
        {
            VLM_GUI_ERRORF(user, "Cyclic type or template '%s'", name.c_str());
            return false;
        }
    }
    m_scope.applied.Add(SResolveScope::SApplied{&applied, depth});
    return true;
}

// Follows the same names as ResolveType, which has taken its own entries off by now. The entries
// added here are checked as well, so a chain that runs back into itself ends without a second
// error.
int CResolver::EnterTypeChain(const SVlmGuiFileDesc& description)
{
    const int depth = m_scope.recursion.GetSize();
    int count = 0;
    for (const CVlmGuiFactory::SGuiType* type = m_factory.FindTypeRecord(description.name); type;
         type = m_factory.FindTypeRecord(type->description.name))
    {
        for (const SResolveScope::SApplied& entry : m_scope.applied)
            if (entry.description == &type->description && entry.recursionDepth == depth)
                return count;
        m_scope.applied.Add(SResolveScope::SApplied{&type->description, depth});
        ++count;
        if (CaseInsensitiveEqual(type->baseName, type->typeName))
            break;
    }
    return count;
}

// Climbs to the base first and applies each type on the way back, so a derived type overrides its
// base. A failure at the base is passed on, but the types above it are still applied.
bool CResolver::ResolveType(const SVlmGuiFileDesc& description, SVlmGuiResolvedDesc& resolved, bool report)
{
    const CVlmGuiFactory::SGuiType* type = m_factory.FindTypeRecord(description.name);
    if (!type)
    {
        // No type record means the end of the chain. Without report any name is accepted here;
        // with it the name must be a registered widget type.
        if (!report || resolved.typeName.empty())
            return true;
        const int32_t typeId = LookupToken(resolved.typeName.c_str());
        if (typeId != TOKEN_NUMBER && m_factory.FindWidgetType(typeId))
            return true;
        VLM_GUI_ERRORF(description, "'%s' is not a valid widget/property", resolved.typeName.c_str());
        return false;
    }
    const SVlmGuiFileDesc& typeDesc = type->description;
    // A cycle has been reported by EnterApplied. The type is skipped, but the description itself
    // stays valid.
    if (!EnterApplied(typeDesc, description, type->typeName))
        return true;
    const int overrides = PushBlockOverrides(typeDesc);
    // Overwritten at each step down the chain, so the name of the last base remains. For my_button
    // based on button, the type name ends as "button", which is what the widget check above and
    // Optimize look up.
    resolved.typeName = typeDesc.name;
    bool result = true;
    // A type based on a widget of its own name, such as "button = button", ends the chain.
    if (!CaseInsensitiveEqual(type->baseName, type->typeName))
        result = ResolveType(typeDesc, resolved, report);
    ApplyUsing(typeDesc, resolved);
    ApplyProperties(typeDesc, resolved);
    RemoveBlockOverrides(overrides);
    LeaveApplied();
    return result;
}

// Templates are applied in list order, so a later one overrides an earlier one. One that is
// missing or cyclic is reported and skipped, and the rest still apply.
void CResolver::ApplyUsing(const SVlmGuiFileDesc& description, SVlmGuiResolvedDesc& resolved)
{
    for (const CString& name : description.usingList)
    {
        const SVlmGuiFileDesc* found = m_factory.FindTemplate(name);
        if (!found)
        {
            VLM_GUI_ERRORF(description, "Could not find template '%s'", name.c_str());
            continue;
        }
        if (!EnterApplied(*found, description, name))
            continue;
        ApplyContent(*found, resolved);
        LeaveApplied();
    }
}

// Templates reach this through ApplyUsing and may use further templates, so the two call each
// other; EnterApplied ends that when a template comes round again. Descriptions and types push
// their overrides themselves, because a base type has to be resolved between the push and the
// properties.
void CResolver::ApplyContent(const SVlmGuiFileDesc& description, SVlmGuiResolvedDesc& resolved)
{
    const int overrides = PushBlockOverrides(description);
    ApplyUsing(description, resolved);
    ApplyProperties(description, resolved);
    RemoveBlockOverrides(overrides);
}

// Runs in the order of the description, which decides the order of children and which of two equal
// properties wins.
void CResolver::ApplyProperties(const SVlmGuiFileDesc& description, SVlmGuiResolvedDesc& resolved)
{
    for (const SVlmGuiProperty& property : description.properties)
    {
        switch (property.tokenId)
        {
        case GUI_KEYWORD_WIDGET:
            ApplyChild(property, resolved);
            break;
        case GUI_KEYWORD_BLOCK:
            ApplyBlock(property, resolved);
            break;
        case GUI_KEYWORD_BLOCKOVERRIDE:
            // Acts only through the override stack.
            break;
        default:
            SetResolvedProperty(property, resolved);
            break;
        }
    }
}

// Replacing a value in place keeps the position of its first setting, and Optimize converts in
// that order. A property without a registration is stored too, and replaced when set again;
// Optimize reports it.
void CResolver::SetResolvedProperty(const SVlmGuiProperty& property, SVlmGuiResolvedDesc& resolved)
{
    SVlmGuiProperty* existing = FindGuiProperty(resolved.properties, property.tokenId);
    const SVlmGuiPropertyRegistration* record = m_factory.FindProperty(property.tokenId);
    if (!existing || (record && record->mayRepeat))
    {
        resolved.properties.Add(property);
        return;
    }
    existing->value = property.value;
    existing->debugData = property.debugData;
}

// With an override from the description at index 0 and one of the same name from its type at index
// 1, a block in the base type takes index 1. A block of that name inside it finds index 1 inactive
// and takes index 0.
void CResolver::ApplyBlock(const SVlmGuiProperty& property, SVlmGuiResolvedDesc& resolved)
{
    const auto* block = property.value.Get<CVlmGuiFactory::SBlockDesc>();
    if (!block)
        return;
    const int found = m_scope.FindOverride(block->blockName);
    if (found < 0)
    {
        ApplyContent(*block, resolved);
        return;
    }
    // While the override stands in, a block of its name inside it falls through to an older override
    // or to that block's own content. The entry keeps its index: whatever is pushed meanwhile is taken
    // off again.
    m_scope.overrides[found].active = false;
    ApplyContent(*m_scope.overrides[found].description, resolved);
    // Reached by index again, since pushes during ApplyContent may have made the array grow and
    // move its entries.
    m_scope.overrides[found].active = true;
}

// A named child that already exists is extended, which lets a description change a child its type
// or template brought in. Otherwise the child is added at the end and resolved as a description of
// its own.
void CResolver::ApplyChild(const SVlmGuiProperty& property, SVlmGuiResolvedDesc& resolved)
{
    const SVlmGuiFileDesc* child = property.value.Get<SVlmGuiFileDesc>();
    if (!child)
        return;
    CString name;
    if (GetGuiNameFromProperties(child->properties, name) && !name.empty())
    {
        if (SVlmGuiResolvedDesc* existing = FindResolvedChildByPath(resolved, name.c_str()))
        {
            if (g_commandLine && g_commandLine->HasCommandLineOption("gui_template_override_errors"))
            {
                const SVlmGuiDebugData* place = existing->debugData.Get();
                const CString file = !place        ? CString("Unknown")
                                     : place->file ? place->file->fileName
                                                   : CString();
                VLM_GUI_ERRORF(property, "Child '%s' already exists added at %s:%d", name.c_str(),
                               file.c_str(), place ? place->line : 0);
            }
            // Set only now, because the error above still needs the place where the child was
            // first added. The templates and properties are then laid over the existing child,
            // whose type stays as it is.
            existing->debugData = child->debugData;
            ApplyUsing(*child, *existing);
            ApplyProperties(*child, *existing);
            ResolveNestedDescs(*existing);
            return;
        }
    }
    const int index = resolved.children.GetSize();
    // The reference stays valid during the call below, which adds to the child's own arrays and
    // not to the one that holds it.
    SVlmGuiResolvedDesc& added = AddResolvedChild(resolved.children, index, *child);
    if (!ResolveDescRecursive(*child, added, true))
        resolved.children.EraseRange(index, index + 1);
}

// A resolved value no longer holds a SVlmGuiFileDesc, so a second run over the same description,
// as for an extended child, picks up only the values set since.
void CResolver::ResolveNestedDescs(SVlmGuiResolvedDesc& resolved)
{
    for (SVlmGuiProperty& property : resolved.properties)
    {
        const SVlmGuiFileDesc* nested = property.value.Get<SVlmGuiFileDesc>();
        if (!nested)
            continue;
        SVlmGuiResolvedDesc nestedResolved(*nested);
        ResolveDescRecursive(*nested, nestedResolved, false);
        // This replaces the value that nested points into. It has to come last, after the call
        // above has taken every pointer to the nested description off the scope.
        property.value.Set(nestedResolved);
    }
}

} // namespace

bool CVlmGuiFactory::ResolveDescRecursive(SResolveScope& scope, const SVlmGuiFileDesc& description,
                                          SVlmGuiResolvedDesc& resolved, bool report)
{
    return CResolver(*this, scope).ResolveDescRecursive(description, resolved, report);
}

// Starts with empty stacks, so no override or recursion from another description is in effect.
bool CVlmGuiFactory::ResolveInto(const SVlmGuiFileDesc& description, SVlmGuiResolvedDesc& resolved,
                                 bool report)
{
    SResolveScope scope;
    return ResolveDescRecursive(scope, description, resolved, report);
}

// The result of the resolution is not tested: whatever was resolved is still optimized, and the
// errors have been reported on the way.
void CVlmGuiFactory::ResolveDesc(const SVlmGuiFileDesc& description, SVlmGuiOptimizedDesc& optimized)
{
    SVlmGuiResolvedDesc resolved(description);
    ResolveInto(description, resolved, true);
    optimized = SVlmGuiOptimizedDesc(resolved);
    Optimize(resolved, optimized);
}

namespace
{

// How much of a statement that does not build its follow-up error quotes, in characters.
constexpr int kQuotedStatementLength = 80;

// A bracketed statement becomes a callback or a data property of the widget description.
bool BuildStatementProperty(const SVlmGuiProperty& property, const CVlmGuiFactory::SDataProperty& statement,
                            const SVlmGuiPropertyRegistration& record, SVlmGuiOptimizedDesc& optimized)
{
    SVlmDataStatement built;
    const CVlmDataFactory* dataFactory = GetDataFactory();
    if (!dataFactory || !dataFactory->BuildStatement(statement.statement.c_str(),
                                                     static_cast<int>(statement.statement.size()), built,
                                                     true, GetGuiStatementSource(property.debugData.Get())))
    {
        // The builder has named the statement; a deeply nested one would fill the log line.
        const int quoted = CUTF8String(statement.statement).GetByteOffset(kQuotedStatementLength);
        VLM_GUI_ERRORF(property, "Failed parsing data statement '%.*s'%s for property '%s'(%d)", quoted,
                       statement.statement.c_str(), size_t(quoted) < statement.statement.size() ? "..." : "",
                       record.key.name.c_str(), property.tokenId);
        return false;
    }
    if (statement.isCallback)
        return optimized.AddCallback(SVlmGuiCallback{property.tokenId, std::move(built)}, record.mayRepeat);
    SVlmGuiDataProperty dataProperty;
    dataProperty.tokenId = property.tokenId;
    dataProperty.statement = std::move(built);
    dataProperty.debugData = property.debugData;
    return optimized.AddDataProperty(dataProperty, record.mayRepeat);
}

} // namespace

// Uses &= and not &&, so one failure does not keep the remaining properties and children from
// being converted. False tells that something was left out, not that optimized is empty.
bool CVlmGuiFactory::Optimize(const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized)
{
    bool complete = true;
    for (const SVlmGuiProperty& property : resolved.properties)
    {
        // ResolveDescRecursive has already copied the name into resolved.name.
        if (property.tokenId == GUI_KEYWORD_NAME)
            continue;
        const SVlmGuiPropertyRegistration* record = FindProperty(property.tokenId);
        if (!record)
        {
            VLM_GUI_ERRORF(property, "Could not find registered property '%s'",
                           GetTokenText(property.tokenId).c_str());
            complete = false;
        }
        else if (const SDataProperty* statement = property.value.Get<SDataProperty>())
            complete &= BuildStatementProperty(property, *statement, *record, optimized);
        else if (record->convert.empty() ||
                 !record->convert(m_context, property, resolved, optimized, record->mayRepeat))
        {
            VLM_GUI_ERRORF(property, "Failed converting property '%s'(%d)", record->key.name.c_str(),
                           property.tokenId);
            complete = false;
        }
    }

    if (!resolved.typeName.empty())
    {
        const int32_t typeId = LookupToken(resolved.typeName.c_str());
        if (typeId == TOKEN_NUMBER)
        {
            VLM_GUI_ERRORF(resolved, "%s is not a valid type", resolved.typeName.c_str());
            optimized.widgetTypeId = 0;
            complete = false;
        }
        else
        {
            // An id without a registered widget is kept and is no error here; only the background
            // effects and the widget's preparation are left out. Both run after the conversions,
            // so they see the converted values.
            optimized.widgetTypeId = typeId;
            if (const SVlmGuiWidgetRegistration* widget = FindWidgetType(typeId))
            {
                // Calling an empty boost::function throws, so it is tested first.
                if (g_guiBackgroundEffectsCreator)
                    g_guiBackgroundEffectsCreator(optimized);
                if (widget->prepare)
                    widget->prepare(optimized);
            }
        }
        // Looked up after the widget's preparation, which receives the same description and can
        // still change the id.
        if (const SVlmGuiGfxTypeRegistration* gfxType = FindGfxType(optimized.gfxTypeId))
            if (gfxType->prepare)
                gfxType->prepare(optimized);
    }

    // A recursive description has no children left here, as they were moved to its shared record,
    // so this descent comes to an end.
    for (const SVlmGuiResolvedDesc& child : resolved.children)
        complete &= Optimize(child, AddOptimizedChild(optimized.children, child));
    return complete;
}
