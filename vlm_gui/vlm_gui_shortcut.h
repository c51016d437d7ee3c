// CVlmGuiShortcutManager: the GUI context's named keyboard shortcuts read from `.shortcuts` files,
// the callbacks and widgets bound to them, the dispatch of key presses no widget took, and the
// localised display text of a shortcut.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <boost/function.hpp>

#include "vlm_core/parser/persistent.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_string.h"

class CVlmGuiContext;
class CVlmGuiKeyEvent;
class CVlmGuiWidget;
struct SWidgetShortcut_PImpl;

// The entries of one `.shortcuts` file; `shortcutbindings` blocks nest, every other statement is a
// name and its quoted key text.
class SVlmGuiShortcutReader : public CPersistent
{
public:
    struct SShortcut
    {
        CString name;
        // Combinations separated by commas, such as "ctrl+shift+S,F5".
        CString keyText;
    };

    ~SVlmGuiShortcutReader() override = default;
    void ReadStatement(CReader& reader, int keyId) override;

    static constexpr int kInlineEntries = 256;
    CVlmHybridArray<SShortcut, kInlineEntries> entries;
};

class CVlmGuiShortcutManager
{
public:
    // Handle, the shortcut's text, key and GUI modifiers; true when the binding took the press.
    using Function = boost::function<bool(uint32_t handle, const CString& text, int32_t key, uint32_t modifiers)>;

    struct SKeyCombination
    {
        int32_t key = 0;
        // Shift 1, ctrl 2, alt 4, os 8, as GUI key events carry them.
        uint32_t modifiers = 0;

        bool operator==(const SKeyCombination& other) const = default;
    };

    struct SShortcutCallback
    {
        Function function;
        uint32_t handle;
    };

    struct SRegisteredShortcut
    {
        CVlmArray<SKeyCombination> combinations;
        CVlmArray<SShortcutCallback*> callbacks;
        CVlmArray<SWidgetShortcut_PImpl*> widgetBindings;
        // The shortcut's name, so that one callback serving several names can tell them apart.
        CString text;
    };

    struct SShortcutFile
    {
        CString path;
        CVlmArray<SVlmGuiShortcutReader::SShortcut> entries;
    };

    explicit CVlmGuiShortcutManager(CVlmGuiContext* context);
    ~CVlmGuiShortcutManager();
    CVlmGuiShortcutManager(const CVlmGuiShortcutManager&) = delete;
    CVlmGuiShortcutManager& operator=(const CVlmGuiShortcutManager&) = delete;

    // The shortcut files read at start-up; none ships.
    static CVlmArray<CString>& GetShortcutFiles();
    void LoadShortcuts();
    void LoadShortcutFile(const CString& path, CVlmArray<SShortcutFile>& files);
    void ReadShortcutFile(const CString& path, SShortcutFile& file);
    void RegisterShortcuts(const CVlmArray<SShortcutFile>& files, bool reportExisting, bool mayCreate);
    void RegisterShortcut(const CString& name, const CString& combination, bool clear, bool reportExisting,
                          bool mayCreate);
    // Key presses see registrations only after this.
    void RebuildKeyMap();

    // 0, with a logged error, for an unknown name.
    uint32_t AddShortcutCallback(const CString& name, const Function& function);
    void RemoveShortcutCallback(uint32_t handle);
    // 0 for a null widget or an unknown name; the binding goes when the widget is destroyed.
    uint32_t AddWidgetShortcut(CVlmGuiWidget* widget, const CString& name);
    void RemoveWidgetShortcut(CVlmGuiWidget* widget, uint32_t handle);

    // The shortcut a handle is bound to; null for a free handle.
    SRegisteredShortcut* GetShortcutOfHandle(uint32_t handle) const;
    SRegisteredShortcut* FindShortcut(const CString& name) const;

    // Accepts the event when a binding takes the press.
    void HandleKeyPress(CVlmGuiWidget* focus, CVlmGuiKeyEvent& event);
    // The first combination's localised key and modifier texts; both untouched without one.
    void GetShortcutText(const SRegisteredShortcut& shortcut, CString& keyText, CString& modifierText) const;

    CVlmArray<SShortcutFile>& GetDefinitionFiles() { return m_definitionFiles; }
    CVlmArray<SShortcutFile>& GetOverrideFiles() { return m_overrideFiles; }

    bool TriggerWidgetShortcut(uint32_t handle, const CString& text, int32_t key, uint32_t modifiers,
                               SWidgetShortcut_PImpl* binding);

private:
    struct SKeyHash
    {
        size_t operator()(const SKeyCombination& key) const
        {
            return std::hash<int64_t>()((int64_t(key.key) << 32) | key.modifiers);
        }
    };
    using NameTable = CVlmRobinHoodTable<CString, std::unique_ptr<SRegisteredShortcut>>;
    using KeyMap = std::unordered_map<SKeyCombination, std::vector<SRegisteredShortcut*>, SKeyHash>;

    uint32_t TakeHandle(SRegisteredShortcut* shortcut);
    void ReleaseHandle(uint32_t handle);
    // True while the handle still names a binding of the shortcut: bindings a call removed are skipped.
    bool IsBound(uint32_t handle, const SRegisteredShortcut* shortcut) const;

    CVlmGuiContext* m_context;
    NameTable m_names;
    // Names in first-registration order, the order shared combinations are offered in.
    std::vector<SRegisteredShortcut*> m_order;
    KeyMap m_keyMap;
    CVlmArray<SRegisteredShortcut*> m_handles;
    std::vector<uint32_t> m_freeHandles;
    uint32_t m_nextHandle = 1;
    CVlmArray<SShortcutFile> m_definitionFiles;
    CVlmArray<SShortcutFile> m_overrideFiles;
};

// A widget's binding: its function calls TriggerWidgetShortcut with the binding.
struct SWidgetShortcut_PImpl
{
    CVlmGuiShortcutManager::Function function;
    uint32_t handle = 0;
    CVlmGuiWidget* widget = nullptr;
};

// Which of two widgets is drawn above the other; a when one contains the other or they share no
// ancestor.
CVlmGuiWidget* GetTopmostWidget(CVlmGuiWidget* a, CVlmGuiWidget* b);
