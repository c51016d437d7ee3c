/*
 * Keeps the GUI editor's element kinds by name, together with a default description per kind, and
 * fills in the built-in ones. Registering a C++ type gives it an id, stores an entry under the
 * name and runs a function that puts the default properties into a blank description. Entries hold
 * no description themselves: their creator looks it up by id in the current palette, a global that
 * the constructor sets and the destructor clears. A new palette is empty, so kinds have to be
 * registered before lookups by name find them.
 */
#include "vlm_guieditor/widget_palette.h"

#include <vector>

#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_guieditor/gui_editor_default_properties.h"

namespace
{
// Set together by the constructor and cleared together by the destructor, so the editor here
// belongs to the palette here.
WidgetPalette* g_currentPalette = nullptr;
CGuiEditor* g_currentEditor = nullptr;
// Not reset with a new palette, because GetTypeId keeps a type's id in a static for the whole run.
// The first id is 0, so 0 is a valid id and no sign of a missing one.
uint32_t g_paletteTypeCounter = 0;

// One class per built-in kind: the class only names the kind.
template <int N>
struct SWidgetKind
{
};
// The base class is what makes RegisterType choose the gfx table. Different numbers are different
// types with their own id and description; registering two names with one number makes them share
// both.
template <int N>
struct SGfxKind : SPaletteGfxKind
{
};

// Each kind's extra properties after its set.
void SetAnimatedButtonGfxDefaults(SVlmGuiFileDesc& description)
{
    SetGuiDefault(description, "loopinterval", 2.0f);
}

void SetCheckButtonGfxDefaults(SVlmGuiFileDesc& description)
{
    SetDefaultCheckButtonGfxProperties(description);
    SetGuiDefault(description, "highlightchecked", false);
    SetGuiDefault(description, "checked", false);
}

void SetButtonGfxDefaults(SVlmGuiFileDesc& description)
{
    SetGuiDefault(description, "intersectionmask", false);
}

void SetContainerDefaults(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    SetGuiDefault(description, "ignoreinvisible", false);
}

void SetFixedGridBoxDefaults(SVlmGuiFileDesc& description)
{
    SetDefaultGridBoxProperties(description);
    // Percent values, as the GUI reads them: a column of 0 pixels.
    SetGuiDefault(description, "addcolumn", CVlmGuiPercentValue<1, float>());
    SetGuiDefault(description, "addrow", CVlmGuiPercentValue<1, float>());
}

// Shares the box properties with the vertical box; the two differ in the one property that
// reverses their direction.
void SetHBoxDefaults(SVlmGuiFileDesc& description)
{
    SetDefaultBoxProperties(description);
    SetGuiDefault(description, "righttoleft", false);
}

void SetVBoxDefaults(SVlmGuiFileDesc& description)
{
    SetDefaultBoxProperties(description);
    SetGuiDefault(description, "bottomtotop", false);
}

void SetPieChartDefaults(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    SetGuiDefault(description, "startangle", 0.0f);
    SetGuiDefault(description, "endangle", 360.0f);
}

void SetTreeDefaults(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    SetGuiDefault(description, "expanded", false);
    SetGuiDefault(description, "indent", 20.0f);
}
} // namespace

WidgetPalette::WidgetPalette(CGuiEditor* editor, CVlmGuiContext* context) : m_context(context)
{
    // The palette made last takes over. An older one still answers its own Find methods, but
    // creators no longer reach its descriptions.
    g_currentPalette = this;
    g_currentEditor = editor;
}

WidgetPalette::~WidgetPalette()
{
    // Readers reach the descriptions through the current palette: it must not outlive them.
    if (g_currentPalette == this)
    {
        // Skipped when a newer palette has taken over, so deleting the older one leaves the newer
        // in place. Deleting the current one does not bring an older one back.
        g_currentPalette = nullptr;
        g_currentEditor = nullptr;
    }
}

uint32_t WidgetPalette::NextTypeId()
{
    return g_paletteTypeCounter++;
}

// Null when there is no palette as well as when the id has no description in it, so callers of a
// creator must check the result.
SVlmGuiFileDesc* WidgetPalette::FindDefaultDescOfId(uint32_t typeId)
{
    if (!g_currentPalette)
        return nullptr;
    auto found = g_currentPalette->m_defaultDescs.find(typeId);
    return found == g_currentPalette->m_defaultDescs.end() ? nullptr : &found->second;
}

void WidgetPalette::Store(Table& table, const SPaletteEntry& entry)
{
    // A name that is already there gets the new entry written over it: the last registration wins.
    auto [slot, inserted] = table.FindOrInsert(table.HashKey(entry.name), entry.name, entry);
    if (!inserted)
        slot->GetValue() = entry;
}

void WidgetPalette::BuildDefaultDescOfId(uint32_t typeId, const CString& name, TPaletteDefaultSet defaults)
{
    SVlmGuiFileDesc description;
    // The name goes in first, so the defaults function can already see it. With a null function
    // the description holds nothing beyond the name.
    description.name = name;
    if (defaults)
        defaults(description);
    // Assigned over a stored one, so its address stays what creators handed out.
    m_defaultDescs[typeId] = std::move(description);
}

void WidgetPalette::RegisterBuiltInTypes()
{
    RegisterType<SGfxKind<1>>("animatedbuttongfx", &SetAnimatedButtonGfxDefaults);
    RegisterType<SGfxKind<2>>("checkbuttongfx", &SetCheckButtonGfxDefaults);
    RegisterType<SGfxKind<3>>("editboxgfx", &SetDefaultTextGfxProperties);
    RegisterType<SGfxKind<4>>("framedprogressbargfx", &SetDefaultProgressGfxProperties);
    RegisterType<SGfxKind<5>>("framedbuttongfx", &SetDefaultFramedButtonGfxProperties);
    RegisterType<SGfxKind<6>>("graphgfx", &SetDefaultGraphGfxProperties);
    // A tag from the header instead of SGfxKind<7>, because other code has to name the same type
    // to share this kind.
    RegisterType<PaletteKinds::IconGfx>("icongfx", &SetDefaultEffectSpriteProperties);
    // Same defaults as "icongfx" but a type of its own, so changes to one description do not show
    // in the other.
    RegisterType<SGfxKind<8>>("propstretchedicongfx", &SetDefaultEffectSpriteProperties);
    RegisterType<SGfxKind<9>>("pieslicegfx", &SetDefaultMaskedSpriteProperties);
    RegisterType<SGfxKind<10>>("progressbargfx", &SetDefaultProgressBarGfxProperties);
    RegisterType<SGfxKind<11>>("buttongfx", &SetButtonGfxDefaults);
    RegisterType<SGfxKind<12>>("textboxgfx", &SetDefaultTextGfxProperties);
    RegisterType<SGfxKind<13>>("windowgfx", &SetDefaultWindowGfxProperties);
    // From here on the tags have no gfx base, so the names land in the widget table, including
    // those further down that are blocks of a description, such as "state".
    RegisterType<SWidgetKind<14>>("button_group", &SetDefaultButtonGroupProperties);
    RegisterType<SWidgetKind<15>>("checkbutton", &SetDefaultCheckButtonProperties);
    RegisterType<SWidgetKind<16>>("container", &SetContainerDefaults);
    RegisterType<SWidgetKind<17>>("dropDown", &SetDefaultDropDownProperties);
    RegisterType<SWidgetKind<18>>("dynamicgridbox", &SetDefaultGridBoxProperties);
    RegisterType<SWidgetKind<19>>("editbox", &SetDefaultEditBoxProperties);
    RegisterType<SWidgetKind<20>>("fixedgridbox", &SetFixedGridBoxDefaults);
    RegisterType<SWidgetKind<21>>("flowcontainer", &SetDefaultFlowContainerProperties);
    RegisterType<SWidgetKind<22>>("hbox", &SetHBoxDefaults);
    RegisterType<SWidgetKind<23>>("icon", &SetDefaultIconProperties);
    RegisterType<SWidgetKind<24>>("listbox", &SetDefaultListBoxProperties);
    RegisterType<SWidgetKind<25>>("margin_widget", &SetDefaultMarginWidgetProperties);
    RegisterType<SWidgetKind<26>>("piechart", &SetPieChartDefaults);
    RegisterType<SWidgetKind<27>>("pieslice", &SetDefaultPieSliceProperties);
    RegisterType<SWidgetKind<28>>("progressbar", &SetDefaultProgressBarProperties);
    RegisterType<SWidgetKind<29>>("button", &SetDefaultButtonProperties);
    RegisterType<SWidgetKind<30>>("scrollarea", &SetDefaultScrollAreaProperties);
    RegisterType<SWidgetKind<31>>("scrollbar", &SetDefaultScrollBarProperties);
    RegisterType<SWidgetKind<32>>("stackedwidget", &SetDefaultWidgetProperties);
    RegisterType<SWidgetKind<33>>("tabbar", &SetDefaultWidgetProperties);
    RegisterType<SWidgetKind<34>>("tabwidget", &SetDefaultTabWidgetProperties);
    RegisterType<SWidgetKind<35>>("textbox", &SetDefaultTextBoxProperties);
    RegisterType<SWidgetKind<36>>("tree", &SetTreeDefaults);
    RegisterType<SWidgetKind<37>>("vbox", &SetVBoxDefaults);
    RegisterType<SWidgetKind<38>>("widget", &SetDefaultWidgetProperties);
    RegisterType<SWidgetKind<39>>("window", &SetDefaultWindowProperties);
    RegisterType<SWidgetKind<40>>("animation", &SetDefaultAnimationProperties);
    RegisterType<SWidgetKind<41>>("state", &SetDefaultStateProperties);
    // The two sounds are one kind.
    RegisterType<SWidgetKind<42>>("start_sound", &SetDefaultSoundProperties);
    // Builds the shared description a second time, so it ends up named "end_sound", and the
    // creators of both names return it.
    RegisterType<SWidgetKind<42>>("end_sound", &SetDefaultSoundProperties);
    RegisterType<SWidgetKind<44>>("soundparam", &SetDefaultSoundParamProperties);
    RegisterType<SWidgetKind<45>>("modify_texture", &SetDefaultModifyTextureProperties);
    RegisterType<SWidgetKind<46>>("attachto", &SetDefaultAttachToProperties);
}

// Climbs from the name through the base types until one is registered. For a GUI type "mybutton"
// based on "button", the first round finds no entry but a type record, and the second finds the
// entry of "button".
const SPaletteEntry* WidgetPalette::FindWidgetType(const CString& name) const
{
    std::vector<CString> met;
    CString current = name;
    for (;;)
    {
        // The table is asked before the factory, so a registered name wins over the base of a GUI
        // type with the same name.
        if (const Table::SEntry* entry = m_widgetTypes.Find(current); entry != m_widgetTypes.End())
            return &entry->GetValue();
        // Without a context there are no base types to follow, and a name has to be registered
        // itself.
        const CVlmGuiFactory::SGuiType* type =
            m_context ? m_context->GetFactory().FindTypeRecord(current) : nullptr;
        if (!type)
            return nullptr;
        // Added before the check, so that a type based on itself is caught in the first round.
        // With A based on B and B on A, the second round finds A among the names met and gives up.
        met.push_back(current);
        // Two types based on each other would otherwise be followed for ever.
        for (const CString& seen : met)
            if (seen == type->baseName)
                return nullptr;
        current = type->baseName;
    }
}

// Matches the exact name; unlike widget types, gfx types are not followed to a base.
const SPaletteEntry* WidgetPalette::FindGfxType(const CString& name) const
{
    const Table::SEntry* entry = m_gfxTypes.Find(name);
    return entry == m_gfxTypes.End() ? nullptr : &entry->GetValue();
}

WidgetPalette* GetCurrentPalette()
{
    return g_currentPalette;
}

CGuiEditor* GetCurrentGuiEditor()
{
    return g_currentEditor;
}
