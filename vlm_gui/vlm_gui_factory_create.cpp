// Widget creation from descriptions: the widget, its look, its subtree, its properties and its
// oncreate callbacks, in that order.
#include "vlm_core/parser/token.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/file/vlm_gui_resolve.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_widget.h"

#include <algorithm>
#include <cstring>

TGuiWidgetCreatedHook& GetGuiWidgetCreatedHook()
{
    // Built on the first call, so code that runs during static initialisation can already set it.
    // The reference is to one object for the whole program: assigning to it replaces the hook for
    // widgets of all contexts.
    static TGuiWidgetCreatedHook hook;
    return hook;
}

// Calls itself for the children, so a subtree is finished from the bottom up. For a widget A with
// one child B, B has its properties applied and its oncreate callbacks and the created hook run
// before A's own properties are applied.
CVlmGuiWidget* CVlmGuiFactory::CreateWidget(const SVlmGuiOptimizedDesc& description, CVlmGuiWidget* parent)
{
    if (!parent)
        parent = m_context->GetRoot();
    const SVlmGuiWidgetRegistration* record = FindWidgetType(description.widgetTypeId);
    if (!record || record->create.empty())
    {
        // An id of 0 means the description carries no type token, so the message can only quote
        // the description's name.
        if (description.widgetTypeId != 0)
            VLM_GUI_ERRORF(description, "Could not find a registered widget of type '%s' for widget '%s'",
                           GetTokenText(description.widgetTypeId).c_str(), description.name.c_str());
        else
            VLM_GUI_ERRORF(description, "%s is not a valid type", description.name.c_str());
        return nullptr;
    }
    CVlmGuiWidget* widget = record->create(m_context, description.debugData.Get());
    // A creator may refuse by returning null. The loop over the children ignores the result, so
    // one refused child does not stop its siblings or its parent.
    if (!widget)
        return nullptr;
    widget->SetName(description.name);
    widget->SetTypeTokenId(description.widgetTypeId);
    CreateGfxType(widget, description.gfxTypeId);
    widget->SetParent(parent);
    if (!description.dataProperties.IsEmpty())
        GetOrCreateWidgetDataProperties(widget);
    // The whole subtree exists before this widget's properties are applied.
    for (const SVlmGuiOptimizedDesc& child : description.children)
        CreateWidget(child, widget);
    // A failure here is logged but not fatal: the widget stays in the tree, and its callbacks and
    // the hook still run.
    if (!widget->ApplyDescription(description))
        VLM_GUI_ERRORF(description, "Error setting properties for '%s' (%s)", description.name.c_str(),
                       GetTokenText(description.widgetTypeId).c_str());
    SetWidgetOwnDataContext(widget);
    RunWidgetCreateCallbacks(widget, description.callbacks);
    // Comes last, so the hook sees a widget whose subtree, properties and oncreate callbacks are
    // done.
    if (const TGuiWidgetCreatedHook& hook = GetGuiWidgetCreatedHook(); !hook.empty())
        hook(widget, description.debugData ? description.debugData->nodeId : 0);
    return widget;
}

namespace
{

// A description that recurs into itself holds only the shared record; the widget is built from that.
const SVlmGuiOptimizedDesc& FollowRecursiveDesc(const SVlmGuiOptimizedDesc& description)
{
    static const int kRecursiveDesc = LookupToken("recursive_desc");
    const SVlmGuiOptimizedDesc* current = &description;
    // Bounded: a record whose own description is nothing but a reference to itself would loop.
    for (int depth = 0; depth < 64 && current->children.IsEmpty(); ++depth)
    {
        // Looked at only while the current description has no children. The first description with
        // children ends the walk, even if it holds a reference as well.
        const SVlmGuiProperty* property = FindGuiProperty(current->properties, kRecursiveDesc);
        const CVlmPtr<SVlmGuiRecursiveDesc>* reference =
            property ? property->value.Get<CVlmPtr<SVlmGuiRecursiveDesc>>() : nullptr;
        // A reference whose record is not built yet has no usable description, so the walk stops
        // at the description that holds it.
        if (!reference || !*reference || !(*reference)->built)
            break;
        current = &(*reference)->optimized;
    }
    return *current;
}

} // namespace

// Shared part of the CreatePropertyWidget template, which adds the check for the wanted class. The
// checks below apply to the description a recursive reference leads to, not to the one passed in.
CVlmGuiWidget* CVlmGuiFactory::CreatePropertyWidgetOfAnyClass(const SVlmGuiOptimizedDesc& propertyDescription,
                                                              CVlmGuiWidget* parent)
{
    const SVlmGuiOptimizedDesc& description = FollowRecursiveDesc(propertyDescription);
    if (description.children.GetSize() != 1 || !description.properties.IsEmpty() ||
        !description.dataProperties.IsEmpty() || !description.callbacks.IsEmpty())
    {
        VLM_GUI_ERRORF(
            description,
            "Malformed property widget %s, property widgets can only contain a single child and no "
            "properties",
            description.name.c_str());
        // Null is returned here only when there is no child to make. A description with two
        // children, or with one child and stray properties, is logged and its first child is still
        // made.
        if (description.children.IsEmpty())
            return nullptr;
    }
    CVlmGuiWidget* widget = CreateWidget(description.children[0], parent);
    if (!widget)
        VLM_LOG_ERROR("Widget has wrong type");
    return widget;
}

// By now CreateWidget has attached the widget to the parent, so returning null to the caller would
// not be enough: it has to be destroyed as well.
void CVlmGuiFactory::DestroyWrongPropertyWidget(CVlmGuiWidget* widget)
{
    VLM_LOG_ERROR("Widget has wrong type");
    CVlmGuiWidget::Destroy(widget);
}

namespace
{

// Follows a dotted name down through the children, taking the first of each name.
const SVlmGuiOptimizedDesc* FindDescByPath(const SVlmGuiOptimizedDesc& root, const char* path)
{
    const SVlmGuiOptimizedDesc* current = &root;
    // For "a.bc" the first round has length 1, finds child "a" and moves the path on by 2 to "bc";
    // the second finds no dot, has length 2 and moves on to the terminator, which ends the loop.
    // An empty path returns the root itself.
    while (current && *path)
    {
        const char* dot = std::strchr(path, '.');
        const size_t length = dot ? static_cast<size_t>(dot - path) : std::strlen(path);
        const SVlmGuiOptimizedDesc* found = nullptr;
        // The path segment is not terminated at the dot, so lengths are compared first; that also
        // keeps "ab" from matching "a" and memcmp inside both strings.
        for (const SVlmGuiOptimizedDesc& child : current->children)
            if (child.name.size() == length && std::memcmp(child.name.data(), path, length) == 0)
            {
                found = &child;
                break;
            }
        // A miss makes this null, which ends the loop and is returned. There is no way back up: if
        // the first "a" has no "b", a later sibling "a" is not tried.
        current = found;
        path += length + (dot ? 1 : 0);
    }
    return current;
}

const SVlmGuiOptimizedDesc* FindInAsset(const CVlmGuiFactory::SGuiAsset& asset, const char* widgetName)
{
    if (!widgetName)
        return &asset.optimized;
    return FindDescByPath(asset.optimized, widgetName);
}

} // namespace

// A given file name limits the search to that file, even when another file holds the widget. With
// neither name, the result is the root of the first stored file.
const SVlmGuiOptimizedDesc* CVlmGuiFactory::FindWidgetDesc(const char* fileName, const char* widgetName) const
{
    if (fileName)
    {
        const SGuiAsset* asset = FindGuiAsset(CString(fileName));
        return asset ? FindInAsset(*asset, widgetName) : nullptr;
    }
    const auto& files = Stores().files;
    for (const auto* entry = files.Begin(); entry != files.End(); entry = files.Next(entry))
        if (const SVlmGuiOptimizedDesc* found = FindInAsset(*entry->GetValue(), widgetName))
            return found;
    return nullptr;
}

CVlmGuiWidget* CVlmGuiFactory::CreateWidgetFromFile(const char* fileName, const char* widgetName,
                                                    CVlmGuiWidget* parent)
{
    const SVlmGuiOptimizedDesc* description = FindWidgetDesc(fileName, widgetName);
    // The second lookup is made only if files were handed to the loader; otherwise the store is
    // unchanged and the answer would be the same.
    if (!description && LoadDeferredFiles())
        description = FindWidgetDesc(fileName, widgetName);
    if (!description)
    {
        VLM_LOG_ERROR("Could not find widget '%s' in file '%s'", widgetName ? widgetName : "",
                      fileName ? fileName : "");
        return nullptr;
    }
    return CreateWidget(*description, parent);
}

CVlmGuiWidget* CVlmGuiFactory::CreateWidgetOfType(const CString& typeName, CVlmGuiWidget* parent)
{
    const SGuiType* type = FindTypeRecord(typeName);
    if (!type && LoadDeferredFiles())
        type = FindTypeRecord(typeName);
    if (!type)
    {
        VLM_LOG_ERROR("Unknown type '%s'", typeName.c_str());
        return nullptr;
    }
    // Uses the description stored with the type, already resolved and converted, so no parsing or
    // merging happens per widget.
    return CreateWidget(type->optimized, parent);
}

bool CVlmGuiFactory::LoadDeferredFiles()
{
    if (m_deferredFiles.empty())
        return false;
    std::vector<CString> paths;
    // The member list is emptied before anything is read, so a widget request made during the load
    // finds nothing waiting and cannot start the same load again.
    paths.swap(m_deferredFiles);
    // A file reloaded since it was deferred is read already; reading it again would register twice.
    paths.erase(std::remove_if(paths.begin(), paths.end(),
                               [this](const CString& path) { return FindGuiAsset(path) != nullptr; }),
                paths.end());
    if (paths.empty())
        return false;
    LoadGuiFiles(m_context, false, paths);
    // True means that files were passed on for reading, not that they held what the caller wants,
    // so callers look again and check the result.
    return true;
}

CVlmGuiWidget* CreateChildWidgetFromFile(CVlmGuiContext* context, const char* fileName,
                                         const char* widgetName, CVlmGuiWidget* parent)
{
    // Without a context there is no factory to ask, and null is returned without a message.
    return context ? context->GetFactory().CreateWidgetFromFile(fileName, widgetName, parent) : nullptr;
}
