// Description validation.
#include "vlm_gui/file/vlm_gui_validation.h"

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gui/file/vlm_gui_desc.h"

namespace
{

// Token ids of the words the rules look for, so that the checks compare integers instead of text.
struct SValidationTokens
{
    int container = LookupToken("container");
    int flowContainer = LookupToken("flowcontainer");
    int hbox = LookupToken("hbox");
    int vbox = LookupToken("vbox");
    int size = LookupToken("size");
    int position = LookupToken("position");
    int recursiveDesc = LookupToken("recursive_desc");
    // Properties with these ids hold a nested description whose children are the actual widgets.
    int propertyWidgets[4] = {LookupToken("scrollwidget"), LookupToken("zoomwidget"),
                              LookupToken("viewportwidget"), LookupToken("item")};
};

// The ids are looked up on the first call and not during static initialization, when the token
// table might not be ready.
const SValidationTokens& Tokens()
{
    static const SValidationTokens tokens;
    return tokens;
}

// Few descriptions have more children than this; more go to the heap.
constexpr int kInlineChildDescs = 16;

bool IsContainer(const SVlmGuiOptimizedDesc& description)
{
    return description.widgetTypeId == Tokens().container ||
           description.widgetTypeId == Tokens().flowContainer;
}

bool IsPropertyWidget(int tokenId)
{
    for (int token : Tokens().propertyWidgets)
        if (token == tokenId)
            return true;
    return false;
}

// Only the presence of the property counts; its value is not read.
bool HasRecursiveDesc(const SVlmGuiOptimizedDesc& description)
{
    for (const SVlmGuiProperty& property : description.properties)
        if (property.tokenId == Tokens().recursiveDesc)
            return true;
    return false;
}

// "Unknown" and 0 without a source record; an empty name when the record has no file.
const char* PlaceFile(const SVlmGuiDebugData* data)
{
    if (!data)
        return "Unknown";
    return data->file ? data->file->fileName.c_str() : "";
}

int PlaceLine(const SVlmGuiDebugData* data)
{
    return data ? data->line : 0;
}

} // namespace

// Also false while no command line object exists.
bool IsGuiValidationEnabled()
{
    return g_commandLine && g_commandLine->HasCommandLineOption(kGuiValidationOption);
}

void ValidateGuiFileDescs(const CVlmArray<SVlmGuiOptimizedDesc>& descriptions)
{
    if (!IsGuiValidationEnabled())
        return;
    // Top-level descriptions have no parent, so the rules about parents are skipped for them.
    for (const SVlmGuiOptimizedDesc& description : descriptions)
        ValidateWidgetDesc(description, nullptr);
}

// The printed line names the property's place first and the description's second, for example
// "a.gui:12 from a.gui:10 - message".
void ReportGuiPropertyError(const SVlmGuiOptimizedDesc& description, int32_t tokenId, const char* message)
{
    const SVlmGuiDebugData* place = nullptr;
    // Kept apart from the place because a matching property may have no debug record; it is then
    // still reported, as "Unknown:0".
    bool found = false;
    for (const SVlmGuiProperty& property : description.properties)
    {
        if (property.tokenId == tokenId)
        {
            place = property.debugData.Get();
            found = true;
            break;
        }
    }
    // Data properties are searched only when no plain property matched, and the flag ends the loop
    // at the first hit.
    for (int i = 0; !found && i < description.dataProperties.GetSize(); ++i)
    {
        if (description.dataProperties[i].tokenId == tokenId)
        {
            place = description.dataProperties[i].debugData.Get();
            found = true;
        }
    }
    if (!found)
        return;
    const SVlmGuiDebugData* own = description.debugData.Get();
    VLM_LOG_ERROR("%s:%d from %s:%d - %s", PlaceFile(place), PlaceLine(place), PlaceFile(own), PlaceLine(own),
                  message);
}

// Appends pointers into the description, which must therefore outlive the array and stay
// unmodified while it is in use.
void CollectGuiChildDescs(const SVlmGuiOptimizedDesc& description,
                          CVlmArray<const SVlmGuiOptimizedDesc*>& children)
{
    for (const SVlmGuiOptimizedDesc& child : description.children)
        children.Add(&child);
    for (const SVlmGuiProperty& property : description.properties)
    {
        if (!IsPropertyWidget(property.tokenId))
            continue;
        // A property with a matching id but no nested description is passed over.
        const SVlmGuiOptimizedDesc* nested = GetGuiPropertyPointer<SVlmGuiOptimizedDesc>(property);
        if (!nested)
            continue;
        // The widget inside is validated as a child of this description.
        for (const SVlmGuiOptimizedDesc& child : nested->children)
            children.Add(&child);
        // Every count but one is reported, zero included, unless the nested description carries
        // recursive_desc. The children were added before this check, so they are validated even
        // after a report.
        if (nested->children.GetSize() != 1 && !HasRecursiveDesc(*nested))
            VLM_GUI_ERROR(property,
                          "Too many widget entries: Property widgets must specify exactly one widget");
    }
}

// Depth first: a description's own violations are logged before those of its children. A violation
// does not stop the walk, so one run lists them all.
void ValidateWidgetDesc(const SVlmGuiOptimizedDesc& description, const SVlmGuiOptimizedDesc* parent)
{
    const SValidationTokens& tokens = Tokens();
    CVlmHybridArray<const SVlmGuiOptimizedDesc*, kInlineChildDescs> children;
    CollectGuiChildDescs(description, children);

    if (parent)
    {
        // The error is logged at the child's position property, since that is the line to edit,
        // and not at the flow container.
        if (parent->widgetTypeId == tokens.flowContainer && description.HasProperty(tokens.position))
            ReportGuiPropertyError(description, tokens.position,
                                   "Unsupported property: position on widgets that are a child of a flow "
                                   "container. Flow containers arrange their children automatically.");
        const bool box = description.widgetTypeId == tokens.vbox || description.widgetTypeId == tokens.hbox;
        // Only the direct parent matters: an hbox right under a container is reported, while one
        // inside a vbox is not reported for a container further up.
        if (box && IsContainer(*parent))
            VLM_GUI_ERROR(description, "vbox|hbox cannot be a direct child of containers");
    }
    // This rule needs no parent, so it covers top-level containers too.
    if (IsContainer(description) && description.HasProperty(tokens.size))
        ReportGuiPropertyError(
            description, tokens.size,
            "Unsupported property: size on a (flow) container. Containers grow to contain all "
            "of their children.");

    // Widgets taken out of a property widget get this description as their parent, not the nested
    // one that held them.
    for (const SVlmGuiOptimizedDesc* child : children)
        ValidateWidgetDesc(*child, &description);
}
