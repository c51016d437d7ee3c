// WidgetPalette: the GUI editor's catalogue of the element kinds it can present (gfx types, widget
// types and the nested blocks of a description), one entry per name and one default description per
// kind. Other code adds its own kinds with RegisterType, from a callback of
// CGuiEditor::GetPaletteRegistrations or right after the editor is made.
#pragma once

#include <cstdint>
#include <type_traits>
#include <unordered_map>

#include <boost/function.hpp>

#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"

class CGuiEditor;
class CVlmGuiContext;

struct SPaletteEntry
{
    CString name;
    uint32_t typeId = 0;
    // The kind's stored default description, null when none is stored.
    boost::function<SVlmGuiFileDesc*()> creator;
};

// Fills a kind's default description.
using TPaletteDefaultSet = void (*)(SVlmGuiFileDesc& description);

// A palette kind that is no GUI class derives from this to go into the gfx-type table.
struct SPaletteGfxKind
{
};

namespace PaletteKinds
{
// The kind of "icongfx", which the application's "webwindowgfx" shares.
struct IconGfx : SPaletteGfxKind
{
};
} // namespace PaletteKinds

class WidgetPalette
{
public:
    using Table = CVlmRobinHoodTable<CString, SPaletteEntry>;

    // Empty; becomes the current palette, and the editor the current editor.
    WidgetPalette(CGuiEditor* editor, CVlmGuiContext* context);
    ~WidgetPalette();
    WidgetPalette(const WidgetPalette&) = delete;
    WidgetPalette& operator=(const WidgetPalette&) = delete;

    // Ids follow the order in which kinds are first asked for; they outlive every palette.
    template <typename T>
    static uint32_t GetTypeId()
    {
        static const uint32_t id = NextTypeId();
        return id;
    }

    // Gfx classes and SPaletteGfxKind tags go into the gfx-type table, the rest into the widget
    // table. A name already there is replaced; then the kind's description is built anew.
    template <typename T>
    void RegisterType(const CString& name, TPaletteDefaultSet defaults)
    {
        SPaletteEntry entry;
        entry.name = name;
        entry.typeId = GetTypeId<T>();
        entry.creator = &GetDefaultDesc<T>;
        Store(IsGfxKind<T>() ? m_gfxTypes : m_widgetTypes, entry);
        BuildDefaultDesc<T>(name, defaults);
    }

    // Named after the entry that built it last; kinds with several names share it.
    template <typename T>
    void BuildDefaultDesc(const CString& name, TPaletteDefaultSet defaults)
    {
        BuildDefaultDescOfId(GetTypeId<T>(), name, defaults);
    }

    // Through the current palette; never creates one.
    template <typename T>
    static SVlmGuiFileDesc* GetDefaultDesc()
    {
        return FindDefaultDescOfId(GetTypeId<T>());
    }

    // The 46 built-in kinds, in their fixed order.
    void RegisterBuiltInTypes();

    // The entry of the name, else of the nearest base type of the named GUI type that has one; a
    // chain of base names that comes back to a name already met gives null.
    const SPaletteEntry* FindWidgetType(const CString& name) const;
    const SPaletteEntry* FindGfxType(const CString& name) const;

    const Table& GetWidgetTypes() const { return m_widgetTypes; }
    const Table& GetGfxTypes() const { return m_gfxTypes; }
    int GetDefaultDescCount() const { return static_cast<int>(m_defaultDescs.size()); }

private:
    template <typename T>
    static constexpr bool IsGfxKind()
    {
        return std::is_base_of_v<CVlmGuiGfxType, T> || std::is_base_of_v<SPaletteGfxKind, T>;
    }
    static uint32_t NextTypeId();
    static SVlmGuiFileDesc* FindDefaultDescOfId(uint32_t typeId);
    static void Store(Table& table, const SPaletteEntry& entry);
    void BuildDefaultDescOfId(uint32_t typeId, const CString& name, TPaletteDefaultSet defaults);

    Table m_widgetTypes;
    Table m_gfxTypes;
    // Node-based, so a stored description keeps its address while the palette lives.
    std::unordered_map<uint32_t, SVlmGuiFileDesc> m_defaultDescs;
    CVlmGuiContext* m_context;
};

// The palette and editor that the last palette made current; null once that palette is gone.
WidgetPalette* GetCurrentPalette();
CGuiEditor* GetCurrentGuiEditor();
