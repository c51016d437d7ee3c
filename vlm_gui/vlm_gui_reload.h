// Reloading GUI files while the program runs: the reloader of the "gui" asset kind, the program-wide
// registry of asset reloaders, and the holders that re-create a widget tree whenever its file is
// rebuilt.
#pragma once

#include <vector>

#include "vlm_core/vlm_any_array.h"
#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_reload_manager.h"
#include "vlm_core/vlm_string.h"
#include "vlm_font/assetfactory_font.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_widget.h"

// Re-reads changed .gui files of the "gui" folder into its context.
class CGuiAssetReloader : public CAssetReloadDispatcher
{
public:
    CGuiAssetReloader(const CString& name, CVlmGuiContext* context);

    // Each path is loaded on its own, with its own rebuild.
    bool OnFilesChanged(const std::vector<CString>& paths) override;
    // The whole folder.
    bool Reload() override;
    void ListFiles(std::vector<CString>& out) const;
    // The next change notice of the file is passed over once: the program wrote it itself.
    virtual void IgnoreNextReload(const CString& fileName) { m_ignored.push_back(fileName); }

private:
    CVlmGuiContext* m_context;
    std::vector<CString> m_ignored;
};

// Refuses, logged, a second reloader of the same asset name; otherwise registers it with the reload
// manager (when there is one) under its name and keeps it.
bool RegisterAssetReloader(CAssetReloadDispatcher* reloader);
bool UnregisterAssetReloader(const CString& name);
bool HasAssetReloader(const CString& name);
void RegisterGuiAssetReloader(CVlmGuiContext* context);
void UnregisterGuiAssetReloader();
// Every registered GUI asset reloader passes over the file's next change notice.
void IgnoreNextReload(const CString& fileName);

// Holds the widget made from a file's named widget and makes it anew whenever the file is rebuilt.
// Reload callbacks get the widget and a bag the before-reload ones may save state into.
class CVlmGuiReloadableWidgetBase : public CVlmRefCounted, public CReloadableInterface
{
public:
    using ReloadCallbacks = CVlmCallbackList<void(CVlmGuiWidget*, CVlmAnyArray&)>;

    // Registers under the file name.
    CVlmGuiReloadableWidgetBase(CVlmGuiContext* context, const CString& fileName, const CString& widgetName);
    // Destroys the widget and forgets the callbacks.
    ~CVlmGuiReloadableWidgetBase() override;

    // Makes the widget and holds it; false when none could be made.
    virtual bool CreateWidget() = 0;
    virtual void DestroyWidget();

    // Reloads when the first argument is the widget's name.
    bool OnFilesChanged(const std::vector<CString>& arguments) override;
    // Destroys and re-creates the widget between the two callback lists; true when one exists now.
    bool Reload() override;

    CVlmGuiWidget* GetWidgetBase() const { return m_widget; }
    ReloadCallbacks& GetBeforeReloadCallbacks() { return m_beforeReload; }
    ReloadCallbacks& GetAfterReloadCallbacks() { return m_afterReload; }
    CVlmGuiContext* GetContext() const { return m_context; }
    const CString& GetFileName() const { return m_fileName; }
    const CString& GetWidgetName() const { return m_widgetName; }

protected:
    // Holds the widget and watches it: one destroyed elsewhere (by a statement, with its parent) is
    // forgotten rather than destroyed a second time.
    void SetWidget(CVlmGuiWidget* widget);

private:
    ReloadCallbacks m_beforeReload;
    ReloadCallbacks m_afterReload;
    CVlmGuiWidget* m_widget = nullptr;
    CVlmGuiContext* m_context;
    CString m_fileName;
    CString m_widgetName;
};

// A holder of a widget of class T, made under the parent (the context's root when null).
template <typename T>
class CVlmGuiReloadableWidget : public CVlmGuiReloadableWidgetBase
{
public:
    CVlmGuiReloadableWidget(CVlmGuiContext* context, const CString& fileName, const CString& widgetName,
                            CVlmGuiWidget* parent = nullptr)
        : CVlmGuiReloadableWidgetBase(context, fileName, widgetName), m_parent(parent)
    {
    }

    bool CreateWidget() override
    {
        CVlmGuiWidget* made =
            CreateChildWidgetFromFile(GetContext(), GetFileName().c_str(), GetWidgetName().c_str(), m_parent);
        if (made && !dynamic_cast<T*>(made))
        {
            VLM_LOG_ERROR("Widget '%s' of file '%s' has the wrong class", GetWidgetName().c_str(),
                          GetFileName().c_str());
            CVlmGuiWidget::Destroy(made);
            made = nullptr;
        }
        SetWidget(made);
        return made != nullptr;
    }

    T* GetWidget() const { return static_cast<T*>(GetWidgetBase()); }

private:
    CVlmGuiWidget* m_parent;
};
