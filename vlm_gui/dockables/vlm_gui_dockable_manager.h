// The dockable manager of a GUI context: the registry of dockable types (named factories of tool
// panels), the layouts read from `.layout` files with one layout GUI each, the current and default
// layout and the "Dockables.*" console commands; and the panel base class CVlmDockable with the two
// types the manager provides itself, the viewport and the placeholder of unregistered names.
#pragma once

#include <memory>
#include <vector>

#include <boost/function.hpp>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_string.h"

class CVlmGuiContext;
class CVlmGuiWidget;
class CVlmDockableManagerGui;

// A tool panel. Its content comes from the GUI file's named widget unless a panel makes it in code.
class CVlmDockable
{
public:
    using CloseCallbacks = CVlmCallbackList<void()>;

    CVlmDockable() = default;
    CVlmDockable(const CString& guiFile, const CString& widgetName)
        : m_guiFile(guiFile), m_widgetName(widgetName)
    {
    }
    CVlmDockable(const CVlmDockable&) = delete;
    CVlmDockable& operator=(const CVlmDockable&) = delete;

    virtual ~CVlmDockable() = default;
    // The GUI file's named widget, under the root.
    virtual CVlmGuiWidget* CreateContent(CVlmGuiContext* context);
    virtual void OnContentCreated(CVlmGuiWidget*) {}
    // Before the panel's widget is destroyed.
    virtual void OnContentDestroyed(CVlmGuiWidget*) {}
    virtual bool CanClose() { return true; }

    const CString& GetGuiFile() const { return m_guiFile; }
    const CString& GetWidgetName() const { return m_widgetName; }
    // Run by a close request; the layout GUI's entry destroys the panel.
    CloseCallbacks& GetCloseCallbacks() { return m_closeCallbacks; }

private:
    CString m_guiFile;
    CString m_widgetName;
    CloseCallbacks m_closeCallbacks;
};

// Between CVlmDockable and a concrete panel class: gives the class the creator its type records
// hold.
template <typename T>
class CVlmDockableStatic : public CVlmDockable
{
public:
    using CVlmDockable::CVlmDockable;

    static CVlmDockable* Create() { return new T; }
};

// A panel whose content is a widget of the GUI type its type name names.
class CVlmDockableType : public CVlmDockable
{
public:
    explicit CVlmDockableType(const CString& typeName) : m_typeName(typeName) {}

    // Under the root; null, logged by the factory, when no GUI file defines the type.
    CVlmGuiWidget* CreateContent(CVlmGuiContext* context) override;
    const CString& GetTypeName() const { return m_typeName; }

private:
    CString m_typeName;
};

// An empty widget, for the program's own view.
class CVlmDockableViewport : public CVlmDockable
{
public:
    CVlmGuiWidget* CreateContent(CVlmGuiContext* context) override;
};

// Stands in for a type name that a layout asks for and nothing registered; its content can show
// the name through the data type "NonRegisteredDockable".
class CVlmNonRegisteredDockable : public CVlmDockableStatic<CVlmNonRegisteredDockable>
{
public:
    CVlmNonRegisteredDockable();
    void OnContentCreated(CVlmGuiWidget* content) override;

    const CString& GetRequestedName() const { return m_requestedName; }
    void SetRequestedName(const CString& name) { m_requestedName = name; }

private:
    CString m_requestedName;
};

class CVlmGuiDockableManager
{
public:
    // Returns a new panel, owned by the caller.
    using Creator = boost::function<CVlmDockable*()>;

    struct SRegisteredDockable
    {
        Creator creator;
        // The key of the types table and the `id` of layout files.
        CString name;
        CString title;
        // A docked panel of a framed type is wrapped in the dockable frame; windows always are.
        bool framed = false;
    };
    using TypeCallbacks = CVlmCallbackList<void(const SRegisteredDockable&)>;

    // An entry of the program-wide list that static initialisers fill before start-up.
    struct SStaticDockable
    {
        CString name;
        CString title;
        bool framed = false;
        Creator creator;
    };

    static constexpr const char* kNotRegisteredType = "NotRegistered";
    static constexpr const char* kViewportType = "Viewport";
    static constexpr const char* kDefaultLayout = "default";

    // Made on first use, destroyed at exit; nothing removes from it.
    static CVlmArray<SStaticDockable>& GetRegisteredDockables();

    // Registers the viewport type, reads the layout files, then registers the statically listed
    // types; the layout named "default" becomes the current one. Nothing is built.
    explicit CVlmGuiDockableManager(CVlmGuiContext* context);
    // Frees the layout GUIs (their panels and widgets) and the type records.
    ~CVlmGuiDockableManager();
    CVlmGuiDockableManager(const CVlmGuiDockableManager&) = delete;
    CVlmGuiDockableManager& operator=(const CVlmGuiDockableManager&) = delete;

    // Stores the record under its name, where it replaces an earlier one (which stays allocated for
    // the panels made from it), then runs the type-registered callbacks with it.
    const SRegisteredDockable* RegisterDockableType(const Creator& creator, const CString& name,
                                                    const CString& title, bool framed);
    void RegisterStaticDockables();
    const SRegisteredDockable* FindDockableType(const CString& name) const;
    CVlmDockableManagerGui* FindLayout(const CString& name) const;
    // Table order.
    void GetDockableTypeNames(CVlmArray<CString>& out) const;
    void GetLayoutNames(CVlmArray<CString>& out) const;

    // Opens the type as a window in the current layout GUI, building it first when needed; null
    // without a current layout GUI.
    CVlmDockable* CreateDockable(const SRegisteredDockable& record);
    // Makes the layout GUI (the default one for null) current and the only one shown.
    void ShowLayout(CVlmDockableManagerGui* layout);

    // Reads one file's layouts into the table: a new name gets a layout GUI, a known one takes the
    // new description only when replace is set.
    void ReadLayoutFile(const CString& path, bool replace);
    // Every `.layout` file directly in "gui", in listing order, so the first file naming a layout wins.
    void LoadLayoutFiles();

    CVlmGuiContext* GetContext() const { return m_context; }
    CVlmDockableManagerGui* GetCurrentLayout() const { return m_currentLayout; }
    CVlmDockableManagerGui* GetDefaultLayout() const { return m_defaultLayout; }
    TypeCallbacks& GetTypeRegisteredCallbacks() { return m_typeRegistered; }
    TypeCallbacks& GetTypeRemovedCallbacks() { return m_typeRemoved; }

    // The manager the console commands act on: the newest that still lives, or null.
    static CVlmGuiDockableManager* GetLiveManager();

private:
    TypeCallbacks m_typeRegistered;
    // Nothing unregisters types, so nothing runs these; each open panel still adds its entry.
    TypeCallbacks m_typeRemoved;
    CVlmRobinHoodTable<CString, SRegisteredDockable*> m_types;
    CVlmRobinHoodTable<CString, CVlmDockableManagerGui*> m_layouts;
    CVlmGuiContext* m_context;
    CVlmDockableManagerGui* m_currentLayout = nullptr;
    CVlmDockableManagerGui* m_defaultLayout = nullptr;
    // Every record made, replaced ones too: panels keep pointing at the record they came from.
    std::vector<std::unique_ptr<SRegisteredDockable>> m_records;
};
