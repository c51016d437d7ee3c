// CVlmGuiFactory: the per-context registries of GUI properties, widget types and gfx types keyed by
// token id, the program-wide list of registration callbacks every factory runs, and widget-class ids.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/function.hpp>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_gui_property.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/vlm_gui_tooltip.h"

class CReader;
class CWriter;
class CVlmGuiContext;
class CVlmGuiFactory;
class CVlmGuiGfxType;
class CVlmGuiWidget;
struct SVlmGuiOptimizedDesc;
struct SVlmGuiResolvedDesc;
struct SVlmGuiWidgetDesc;
using SVlmGuiFileDesc = SVlmGuiWidgetDesc;
struct SResolveScope;
namespace GuiFile
{
struct SNode;
struct SFileTable;
} // namespace GuiFile

// The head of every registry record: a token id and its keyword text.
struct SVlmGuiRegistryKey
{
    SVlmGuiRegistryKey() = default;
    explicit SVlmGuiRegistryKey(int32_t id);

    int32_t tokenId = 0;
    CString name;
};

struct SVlmGuiPropertyRegistration
{
    // Reads the value of key id into the file description; the group is the node tree's, or null.
    using ReadFunction =
        boost::function<bool(SVlmGuiWidgetDesc& description, CReader& reader, int32_t keyId,
                             GuiFile::SNode* group, bool mayRepeat, SVlmGuiDebugData* debugData)>;
    // Copies or converts a resolved description's property into the optimized description.
    using ConvertFunction = boost::function<bool(CVlmGuiContext* context, const SVlmGuiProperty& property,
                                                 const SVlmGuiResolvedDesc& resolved,
                                                 SVlmGuiOptimizedDesc& optimized, bool mayRepeat)>;
    // Writes the name, " = " and the value; false, writing nothing, for a value of another type.
    using WriteFunction =
        boost::function<bool(CVlmGuiFactory& factory, CWriter& writer, const SVlmGuiProperty& property)>;

    SVlmGuiRegistryKey key;
    ReadFunction read;
    ConvertFunction convert;
    WriteFunction write;
    // The value is a widget description.
    bool nestedWidget = false;
    // A bracketed value becomes a data property.
    bool dataStatementAllowed = false;
    // The description may hold the property more than once.
    bool mayRepeat = false;
    // The value must be a bracketed statement and becomes a callback.
    bool callback = false;
    // Data-system type ids of the value; -1 where they do not apply.
    int32_t dataTypeIds[2] = {-1, -1};
};

struct SVlmGuiWidgetRegistration
{
    using CreateFunction =
        boost::function<CVlmGuiWidget*(CVlmGuiContext* context, SVlmGuiDebugData* debugData)>;
    using PrepareFunction = boost::function<bool(SVlmGuiOptimizedDesc& description)>;

    SVlmGuiRegistryKey key;
    CreateFunction create;
    // Optional.
    PrepareFunction prepare;
    // GetWidgetTypeId of the class the creator makes.
    int32_t widgetClassId = -1;
};

struct SVlmGuiGfxTypeRegistration
{
    using CreateFunction = boost::function<CVlmGuiGfxType*(CVlmGuiWidget* widget)>;
    using PrepareFunction = boost::function<bool(SVlmGuiOptimizedDesc& description)>;

    SVlmGuiRegistryKey key;
    CreateFunction create;
    // Optional; the default-effects function of sprite-based looks.
    PrepareFunction prepare;
};

// Widget-class ids come from one program-wide counter, on first use of each class.
int32_t NextWidgetTypeId();
template <typename T>
int32_t GetWidgetTypeId()
{
    static const int32_t id = NextWidgetTypeId();
    return id;
}

// Told of every widget the factory made, with the node id of its description (0 without one); the
// GUI editor sets it.
using TGuiWidgetCreatedHook = boost::function<void(CVlmGuiWidget* widget, uint64_t nodeId)>;
TGuiWidgetCreatedHook& GetGuiWidgetCreatedHook();

// Told whenever stored descriptions may have moved or been freed (a file, type or template stored,
// a factory gone), so that pointers into them are dropped; the GUI editor sets it.
using TGuiDescriptionsReplacedHook = boost::function<void()>;
TGuiDescriptionsReplacedHook& GetGuiDescriptionsReplacedHook();

using TGuiRegistrationCallback = boost::function<void(CVlmGuiFactory&)>;
// Filled by static initialisers before the entry function; only read afterwards.
CVlmArray<TGuiRegistrationCallback>& GetGuiRegistrationCallbacks();
// Inserts at the position, clamped into the list (a negative position appends).
void AddGuiRegistrationCallback(int position, const TGuiRegistrationCallback& callback);

class CVlmGuiFactory
{
public:
    // A bracketed statement as the reader keeps it in a property's value: the text between the
    // brackets, and whether the property is a callback.
    struct SDataProperty
    {
        CString statement;
        bool isCallback = false;

        friend bool operator==(const SDataProperty&, const SDataProperty&) = default;
    };

    // Copies the program-wide registration callbacks and runs them with the new factory.
    explicit CVlmGuiFactory(CVlmGuiContext* context);
    ~CVlmGuiFactory();
    CVlmGuiFactory(const CVlmGuiFactory&) = delete;
    CVlmGuiFactory& operator=(const CVlmGuiFactory&) = delete;

    // Each keeps its registry sorted by token id; a second record of an id is logged and refused,
    // and the first one stays.
    bool RegisterProperty(const SVlmGuiPropertyRegistration& record);
    bool RegisterWidgetType(const SVlmGuiWidgetRegistration& record);
    bool RegisterGfxType(const SVlmGuiGfxTypeRegistration& record);
    bool RegisterNestedWidgetProperty(int32_t tokenId, bool mayRepeat);
    bool RegisterCallbackProperty(int32_t tokenId);

    const SVlmGuiPropertyRegistration* FindProperty(int32_t tokenId) const;
    const SVlmGuiWidgetRegistration* FindWidgetType(int32_t tokenId) const;
    const SVlmGuiGfxTypeRegistration* FindGfxType(int32_t tokenId) const;

    const CVlmArray<SVlmGuiPropertyRegistration>& GetProperties() const { return m_properties; }
    const CVlmArray<SVlmGuiWidgetRegistration>& GetWidgetTypes() const { return m_widgetTypes; }
    const CVlmArray<SVlmGuiGfxTypeRegistration>& GetGfxTypes() const { return m_gfxTypes; }

    // The tooltip callback registered under the name, or null; names compare byte by byte.
    CVlmGuiTooltipCallback* FindNamedValue(const CString& name) const;
    // Keeps the table sorted by name; a second entry of a name replaces the first.
    void SetNamedValue(const CString& name, CVlmGuiTooltipCallback* callback);

    // Makes the registered look of that id and hands it to the widget; an unknown id does nothing.
    void CreateGfxType(CVlmGuiWidget* widget, int32_t gfxTypeId);
    // Makes the widget of the description under the parent (the root when null) with its whole
    // subtree, applies the description and runs its oncreate callbacks; null, logged, when the
    // widget type is not registered.
    CVlmGuiWidget* CreateWidget(const SVlmGuiOptimizedDesc& description, CVlmGuiWidget* parent);
    // The widget of a nested-widget property such as "tooltipwidget": the description must hold one
    // child and nothing else, which is made under the parent; null, logged, otherwise or when the
    // made widget is no T.
    template <typename T>
    T* CreatePropertyWidget(const SVlmGuiOptimizedDesc& description, CVlmGuiWidget* parent)
    {
        CVlmGuiWidget* widget = CreatePropertyWidgetOfAnyClass(description, parent);
        T* typed = dynamic_cast<T*>(widget);
        if (widget && !typed)
            DestroyWrongPropertyWidget(widget);
        return typed;
    }

    // The description of the file's widget of that name (a dotted name goes down through the
    // children; no name gives the file's own description, whose children are its widgets). Without a
    // file every file is searched in store order; null when nothing is found.
    const SVlmGuiOptimizedDesc* FindWidgetDesc(const char* fileName, const char* widgetName) const;
    // Null, logged, when the file has no such widget or the type is unknown, also after the deferred
    // files were read.
    CVlmGuiWidget* CreateWidgetFromFile(const char* fileName, const char* widgetName, CVlmGuiWidget* parent);
    CVlmGuiWidget* CreateWidgetOfType(const CString& typeName, CVlmGuiWidget* parent);

    // Files read only when first needed: the first widget asked for by file or type that the read
    // files do not hold reads them all, adding them to the running GUI (existing widgets stay).
    void DeferFiles(std::vector<CString> paths) { m_deferredFiles = std::move(paths); }
    // Reads the deferred files that are not read yet; false when none were waiting.
    bool LoadDeferredFiles();

    // The rebuild after a load: every type when rebuildAll is set, every changed file (every file with
    // rebuildAll) resolved and optimised; with notify, the reload manager reloads each rebuilt file.
    void ValidateAll(bool notify, bool rebuildAll);

    CVlmGuiContext* GetContext() const { return m_context; }
    // The roots of the files read with a node tree (vlm_gui_file.h).
    GuiFile::SFileTable& GetFileNodes();
    bool IsChanged() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }

    // The .gui language's records (vlm_gui_templates.h).
    struct SBlockDesc;
    struct SBlockOverrideDesc;
    struct SUsing;
    struct STemplateID;
    struct SGuiAsset;
    struct SGuiType;
    struct SGuiTemplate;

    // Reads the value of a registered property key into the description. False when the key is no
    // registered property; a nested-widget property sets both flags and reads nothing.
    bool ReadProperty(SVlmGuiFileDesc& description, CReader& reader, int32_t keyId, GuiFile::SNode* group,
                      bool& isNestedWidget, bool& mayRepeat, SVlmGuiDebugData* debugData);

    // The stores of read files, types and templates, which take the descriptions over. A new name
    // sets the changed flag; a repeat without reload is logged and keeps the first description.
    void RegisterGuiAsset(SVlmGuiFileDesc root, const CString& fileName, bool reload);
    void RegisterType(SVlmGuiFileDesc description, const CString& typeName, const CString& baseName,
                      const CString& groupName, const CString& fileName, bool reload, bool isLocal);
    // The stored template of the name afterwards.
    const SVlmGuiFileDesc& RegisterTemplate(SVlmGuiFileDesc description, const CString& name, bool reload,
                                            bool isLocal);
    // While held, the types and templates a read registers wait for the end of the read: released
    // (registered in their order) or dropped, so that a re-read that fails changes no stored one.
    void HoldRegistrations();
    void ReleaseHeldRegistrations(bool registerThem);
    bool IsHoldingRegistrations() const;
    // Types are found by their name in any case, templates by the exact name; null when unknown.
    const SVlmGuiFileDesc* FindType(const CString& name) const;
    const SGuiType* FindTypeRecord(const CString& name) const;
    const SVlmGuiFileDesc* FindTemplate(const CString& name) const;
    const SGuiAsset* FindGuiAsset(const CString& fileName) const;
    // Forgets every file, type and template read, with the files' node trees, as if none had been
    // read; the registered vocabulary stays.
    void ForgetGuiFiles();
    // The type or template whose description's source record carries the node id; null for none.
    const SGuiType* FindTypeByNode(uint64_t nodeId) const;
    const SGuiTemplate* FindTemplateByNode(uint64_t nodeId) const;
    // Read access to the stores, in table order.
    CVlmArray<const SGuiType*> GetTypeRecords() const;
    CVlmArray<const SGuiAsset*> GetGuiAssets() const;

    // Writing parsed descriptions back as .gui text (vlm_gui_desc_writer.cpp). The body: the using
    // lines, the recursive flag, then every property in order.
    void WriteDescBody(CWriter& writer, const SVlmGuiFileDesc& description) const;
    // "type = {", the body one level deeper, "}".
    void WriteWidgetDesc(CWriter& writer, const SVlmGuiFileDesc& description, bool newlineFirst) const;
    // The header on its own line, then the braced body on the lines after it.
    void WriteBracedDesc(CWriter& writer, const SVlmGuiFileDesc& description, const CString& header) const;
    void WriteTemplate(CWriter& writer, const SVlmGuiFileDesc& description, const CString& name) const;
    void WriteBlock(CWriter& writer, const SBlockDesc& block) const;
    void WriteBlockOverride(CWriter& writer, const SBlockOverrideDesc& block) const;

    // Resolution (vlm_gui_resolve.h): merges a parsed description's type chain, templates, blocks and
    // overrides, then converts the merged properties into the description widgets are made from.
    void ResolveDesc(const SVlmGuiFileDesc& description, SVlmGuiOptimizedDesc& optimized);
    bool ResolveInto(const SVlmGuiFileDesc& description, SVlmGuiResolvedDesc& resolved, bool report);
    bool ResolveDescRecursive(SResolveScope& scope, const SVlmGuiFileDesc& description,
                              SVlmGuiResolvedDesc& resolved, bool report);
    // False when something was left out; what was left out is logged.
    bool Optimize(const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized);

private:
    struct SStores;
    struct SHeldRegistration;
    // Made on first use, so that a factory that reads nothing allocates nothing.
    SStores& Stores() const;

    // Takes over the sources of an equal description read again, so that messages point at the new
    // places while the stored description stays as it was.
    static void RefreshDebugData(SVlmGuiFileDesc& stored, const SVlmGuiFileDesc& reread);

    CVlmGuiWidget* CreatePropertyWidgetOfAnyClass(const SVlmGuiOptimizedDesc& description,
                                                  CVlmGuiWidget* parent);
    void DestroyWrongPropertyWidget(CVlmGuiWidget* widget);

    CVlmGuiContext* m_context;
    CVlmArray<SVlmGuiPropertyRegistration> m_properties;
    CVlmArray<SVlmGuiWidgetRegistration> m_widgetTypes;
    CVlmArray<SVlmGuiGfxTypeRegistration> m_gfxTypes;
    struct SNamedValue
    {
        CString name;
        CVlmPtr<CVlmGuiTooltipCallback> callback;
    };
    CVlmArray<SNamedValue> m_namedValues;
    CVlmCallbackList<void(CVlmGuiFactory&)> m_registrationCallbacks;
    bool m_changed = false;
    std::vector<CString> m_deferredFiles;
    mutable std::unique_ptr<SStores> m_stores;
    // Made on first use; owned.
    GuiFile::SFileTable* m_fileNodes = nullptr;
};

// The named widget of a loaded GUI file, made under the parent (the root when null) by the context's
// factory; null, logged, when the file has no such widget.
CVlmGuiWidget* CreateChildWidgetFromFile(CVlmGuiContext* context, const char* fileName,
                                         const char* widgetName, CVlmGuiWidget* parent);
