// The GUI editor's property rows: the registry of one row creator per GUI property, the default
// descriptions of nested elements, the rows themselves and the accessors through which a row reads
// and writes its property by the description's node id.
#include <initializer_list>

#include "vlm_core/parser/token.h"
#include "vlm_core/virtualfilesystem_listings.h"
#include "vlm_font/vlm_font.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_guieditor/gui_editor.h"
#include "vlm_guieditor/gui_editor_default_properties.h"
#include "vlm_guieditor/gui_editor_property_rows.h"

namespace
{
using VlmTools::CSearch;
using VlmTools::CVlmProperty;
using VlmTools::SSearchList;
using PercentValue1 = CVlmGuiPercentValue<1, float>;
using PercentValue2 = CVlmGuiPercentValue<2, float>;
using SearchListValue = VlmTools::CVlmStoredValue<CVlmPtr<SSearchList>>;

const CVector4f kRowColor(1.0f, 1.0f, 1.0f, 1.0f);

// The label is the token's own text, the word GUI files use for the property. Token 735, for
// example, gives "fontsize".
CString RowLabel(int tokenId)
{
    return FindPredefinedToken(tokenId).GetText();
}

// Typed and search list rows both end here, so label and description key come from the token id
// alone: 735 gives the label "fontsize" and the key "gui_editor_property_fontsize".
CVlmProperty MakeRow(const CVlmPtr<CVlmProperty::CContext>& value, int tokenId)
{
    const CString label = RowLabel(tokenId);
    // A localisation key: one that is missing shows itself.
    return CVlmProperty(value, label, CString("gui_editor_property_") + label, kRowColor);
}

CVlmArray<CString> Texts(std::initializer_list<const char*> texts)
{
    CVlmArray<CString> list;
    for (const char* text : texts)
        list.Add(text);
    return list;
}

// One typed row creator for each token id, all of the value type T.
template <typename T, int... TokenIds>
void RegisterTypedRows(CGuiEditor& editor)
{
    (editor.RegisterPropertyRow<TokenIds>([&editor](uint64_t nodeId)
                                          { return editor.CreatePropertyRow<T, TokenIds>(nodeId); }),
     ...);
}
} // namespace

// Appends one entry per font name, with an empty second text. Without a context or its font
// context the list is left as it came, so the row still opens but offers no fonts.
void ListFontEntries(CVlmArray<SSearchList::SEntry>& entries, CVlmGuiContext* context)
{
    FontContextFONT* fonts = context ? context->GetFontContext() : nullptr;
    if (!fonts)
        return;
    int count = 0;
    // Asked twice: without a buffer the call only reports the count, then the array sized to it
    // receives the names. The array holds pointers to the names, not the names themselves.
    GetFontNames(fonts, nullptr, &count);
    CVlmArray<const CString*> names;
    names.Resize(count);
    GetFontNames(fonts, names.GetData(), &count);
    for (const CString* name : names)
        entries.Add({*name, CString()});
}

void ListSoundEntries(CVlmArray<SSearchList::SEntry>&)
{
}

void GetTextureFileList(CVlmArray<CString>& out)
{
    TVfsFileList files;
    // The reserves only spare regrowth while many files are listed; they are not limits on how
    // many are found.
    files.reserve(32768);
    ListFiles("", files);
    TVfsFileList kept;
    kept.reserve(8192);
    // The listing starts at the root and takes in files of every kind, so the image files are
    // picked out by extension before they reach the caller.
    FilterByWildcards(kept, files, {"*.dds", "*.jpg", "*.tga", "*.png"});
    out.Assign(kept.data(), static_cast<int>(kept.size()));
}

// ---- Accessors by node id

template <typename T>
T CGuiEditor::GetDescriptionProperty(uint64_t nodeId, int tokenId)
{
    // The description is looked up by id on each read instead of being kept as a pointer, because
    // a reload frees descriptions while rows may still hold their id.
    const SVlmGuiFileDesc* description = FindDescriptionCached(m_guiContext->GetFactory(), nodeId);
    const SVlmGuiProperty* record = description ? FindGuiProperty(description->properties, tokenId) : nullptr;
    const T* value = record ? record->value.Get<T>() : nullptr;
    // A missing description, a missing record and a record holding another type all read as T().
    // An alpha row without a record therefore shows 0, which is not a default taken from anywhere
    // else.
    return value ? *value : T();
}

template <typename T>
void CGuiEditor::SetDescriptionProperty(uint64_t nodeId, T value, int tokenId)
{
    // The same lookup as for reading; when the description is gone the edit is dropped without a
    // message.
    if (SVlmGuiFileDesc* description = FindDescriptionCached(m_guiContext->GetFactory(), nodeId))
        SetProperty<T>(*description, value, tokenId, true);
}

// Called when an entry is chosen in a search list row. The choice is stored as its text, so these
// rows read and write CString records whatever the property means; a null list changes nothing.
void CGuiEditor::SetDescriptionPropertyFromSearchList(const SSearchList* list, uint64_t nodeId, int tokenId)
{
    if (list)
        SetDescriptionProperty<CString>(nodeId, list->GetSelectedText(), tokenId);
}

// ---- Rows

template <typename T, int TokenId>
CVlmProperty CGuiEditor::CreatePropertyRow(uint64_t nodeId)
{
    // Both functions capture the editor and the node id, so the row keeps no copy of the value and
    // a change made elsewhere shows at the next read. The editor must outlive the row. T has to be
    // the type the record holds, or the row reads T() instead of the value.
    CVlmPtr<VlmTools::CVlmValue<T>> value = new VlmTools::CVlmValue<T>(
        [this, nodeId] { return GetDescriptionProperty<T>(nodeId, TokenId); },
        [this, nodeId](const T& set) { SetDescriptionProperty<T>(nodeId, set, TokenId); });
    return MakeRow(value.Get(), TokenId);
}

// A row that picks from fixed texts. The current text is read once, here, as the initial
// selection, unlike a typed row, which has a function for reading; writing goes through the
// callback to the description's id.
CVlmProperty CGuiEditor::CreateSearchListRow(uint64_t nodeId, CVlmArray<CString> texts, int tokenId,
                                             CSearch::EDisplayDensity density)
{
    const CVlmPtr<SSearchList> list = SSearchList::Create(
        GetDescriptionProperty<CString>(nodeId, tokenId), texts,
        [this, nodeId, tokenId](const SSearchList* chosen)
        { SetDescriptionPropertyFromSearchList(chosen, nodeId, tokenId); },
        density);
    return MakeRow(SearchListValue::Create(list).Get(), tokenId);
}

// As above, but the list is given the provider instead of texts. The provider is not called here,
// so the entries are left for the list to ask for.
CVlmProperty CGuiEditor::CreateSearchListRow(uint64_t nodeId, EntryProvider provider, int tokenId,
                                             CSearch::EDisplayDensity density)
{
    const CVlmPtr<SSearchList> list = new SSearchList(
        GetDescriptionProperty<CString>(nodeId, tokenId), provider,
        [this, nodeId, tokenId](const SSearchList* chosen)
        { SetDescriptionPropertyFromSearchList(chosen, nodeId, tokenId); },
        density);
    return MakeRow(SearchListValue::Create(list).Get(), tokenId);
}

// The id is a template argument here but an ordinary key in the table, where FindPropertyRow looks
// it up at run time. Registering an id again replaces its creator, so the last registration
// counts.
template <int TokenId>
void CGuiEditor::RegisterPropertyRow(const PropertyRowCreator& creator)
{
    auto [entry, inserted] = m_propertyRows.FindOrInsert(m_propertyRows.HashKey(TokenId), TokenId);
    entry->GetValue() = creator;
}

// Null means the property has no row creator. Otherwise the pointer leads into the table and not
// to a copy, so registering the same id again changes what it refers to.
const CGuiEditor::PropertyRowCreator* CGuiEditor::FindPropertyRow(int tokenId) const
{
    const auto* entry = m_propertyRows.Find(tokenId);
    return entry == m_propertyRows.End() ? nullptr : &entry->GetValue();
}

// Null for a token that is not one of the nested elements PropertyEditorHub fills in. The key is
// the element's token id, as for the rows.
const SVlmGuiFileDesc* CGuiEditor::FindDefaultDescription(int32_t tokenId) const
{
    const auto* entry = m_defaultDescriptions.Find(tokenId);
    return entry == m_defaultDescriptions.End() ? nullptr : &entry->GetValue();
}

namespace
{
// The registration takes a token id fixed at compile time; choice rows are registered by keyword
// through this table of their ids.
template <int TokenId>
void RegisterChoiceRowOf(CGuiEditor& editor, const CVlmArray<CString>& texts,
                         CSearch::EDisplayDensity density)
{
    // The texts are captured by value because the arrays in PropertyEditorHub end with that call,
    // while the creators stay in the editor's table. The editor is captured by reference, which
    // holds as the table is its own member.
    editor.RegisterPropertyRow<TokenId>(
        [&editor, texts, density](uint64_t nodeId)
        { return editor.CreateSearchListRow(nodeId, texts, TokenId, density); });
}

// For lists whose entries are to be produced later rather than fixed at registration. Only the
// provider is stored, so whatever it captures must live as long as the editor may create rows.
template <int TokenId>
void RegisterProviderRow(CGuiEditor& editor, const CGuiEditor::EntryProvider& provider,
                         CSearch::EDisplayDensity density)
{
    editor.RegisterPropertyRow<TokenId>(
        [&editor, provider, density](uint64_t nodeId)
        { return editor.CreateSearchListRow(nodeId, provider, TokenId, density); });
}
} // namespace

// Fills the two tables that FindPropertyRow and FindDefaultDescription read; before it has run,
// neither has these entries. Each id below stands at the same place as its name in the comment
// above it. Label, reading and writing all follow from the id, so a wrong one gives a row that
// shows and edits another property.
void CGuiEditor::PropertyEditorHub()
{
    CGuiEditor& editor = *this;
    // The font provider captures this pointer as it is now. The GUI context must therefore be set
    // before this call, and one set later would not reach the font list.
    CVlmGuiContext* context = m_guiContext;

    // font, clicksound, oversound
    RegisterProviderRow<30>(
        editor, [context](CVlmArray<SSearchList::SEntry>& out) { ListFontEntries(out, context); },
        CSearch::DENSITY_COMPACT);
    RegisterProviderRow<284>(editor, &ListSoundEntries, CSearch::DENSITY_NORMAL);
    RegisterProviderRow<283>(editor, &ListSoundEntries, CSearch::DENSITY_NORMAL);

    // Each nested element is paired with the function that fills its defaults. The two sound
    // elements share one function but get an entry each, as they are looked up by different
    // tokens.
    const std::pair<const char*, void (*)(SVlmGuiFileDesc&)> defaults[] = {
        {"state", &SetDefaultStateEntryProperties},
        {"start_sound", &SetDefaultSoundEntryProperties},
        {"end_sound", &SetDefaultSoundEntryProperties},
        {"animation", &SetDefaultAnimationEntryProperties},
        {"modify_texture", &SetDefaultModifyTextureEntryProperties},
        {"soundparam", &SetDefaultSoundParamProperties},
    };
    for (const auto& [element, fill] : defaults)
    {
        // A fresh description for each element, so that no record filled in for one carries over
        // to the next.
        SVlmGuiFileDesc description;
        fill(description);
        // The table is keyed by token id, so the element's name is turned into its id once, here.
        const int tokenId = LookupToken(element);
        auto [entry, inserted] =
            m_defaultDescriptions.FindOrInsert(m_defaultDescriptions.HashKey(tokenId), tokenId);
        entry->GetValue() = description;
    }

    // value, duration, delay, alpha, alpha_recursive, position_x, position_y, rotate_uv, min_width,
    // max_width, scale
    RegisterTypedRows<float, 722, 109, 1203, 423, 1201, 1204, 1205, 1209, 1262, 1261, 93>(editor);
    // trigger_on_create, visible, enabled, alwaystransparent, scissor, tabfocusroot, droptarget,
    // resizeparent, allow_outside, ignore_gui_scale, ignore_gui_scale_position, flipdirection,
    // autoresize, fontitalic, multiline, snap_to_pixels, inherit_visual_state,
    // distribute_visual_state, intersectionmask
    RegisterTypedRows<bool, 1213, 774, 773, 470, 569, 840, 852, 973, 1199, 1265, 1266, 944, 863, 1132, 830,
                      1486, 1167, 1166, 780>(editor);
    // spriteborder_top, _bottom, _left, _right, layoutstretchfactor_horizontal, _vertical, frame,
    // upframe, downframe, overframe, disableframe, maxhorizontalslots, maxverticalslots
    RegisterTypedRows<int, 762, 763, 764, 765, 809, 810, 252, 842, 843, 844, 845, 724, 723>(editor);
    // fontsize, maxcharacters
    RegisterTypedRows<unsigned int, 735, 739>(editor);
    // on_finish, on_start, name, shortcut, gfxtype, effect, effectname, tooltip, text, onpress_signal,
    // onenter_signal, onleave_signal, onrelease_signal, ondoubleclick_signal, shaderfile, next,
    // soundeffect
    RegisterTypedRows<CString, 1211, 1212, 27, 289, 711, 89, 778, 146, 143, 1161, 1163, 1162, 1164, 1165, 777,
                      1206, 276>(editor);
    // translate_uv, minimumsize, maximumsize
    RegisterTypedRows<CVector2f, 1208, 812, 813>(editor);
    // framesize, spriteborder
    RegisterTypedRows<CVector2i, 713, 761>(editor);
    // bezier, color, fonttintcolor, selectioncolor, cursorcolor, fontcolor
    RegisterTypedRows<CColor, 1202, 86, 999, 737, 738, 736>(editor);
    // position, size
    RegisterTypedRows<PercentValue2, 76, 47>(editor);
    // addcolumn, addrow
    RegisterTypedRows<PercentValue1, 755, 756>(editor);

    // texture, progresstexture, noprogresstexture: the image files of this moment.
    CVlmArray<CString> textures;
    // Listed once for all three rows, since each listing goes through every file. Each creator
    // then keeps its own copy, so an image added later is not offered until this function runs
    // again, whereas fonts are listed through a provider.
    GetTextureFileList(textures);
    RegisterChoiceRowOf<415>(editor, textures, CSearch::DENSITY_NORMAL);
    RegisterChoiceRowOf<770>(editor, textures, CSearch::DENSITY_NORMAL);
    RegisterChoiceRowOf<771>(editor, textures, CSearch::DENSITY_NORMAL);

    const CSearch::EDisplayDensity compact = CSearch::DENSITY_COMPACT;
    // Nine pairs of a vertical and a horizontal word, each in both orders, and "center": 19 texts.
    // With both orders listed, a record that says "left|top" has an entry of its own beside
    // "top|left".
    const CVlmArray<CString> alignments =
        Texts({"top|left", "top|right", "top|hcenter", "vcenter|left", "vcenter|right", "vcenter|hcenter",
               "bottom|left", "bottom|right", "bottom|hcenter", "left|top", "left|bottom", "left|vcenter",
               "right|top", "right|vcenter", "right|bottom", "hcenter|top", "hcenter|vcenter",
               "hcenter|bottom", "center"});
    RegisterChoiceRowOf<732>(editor, alignments, compact); // widgetanchor
    RegisterChoiceRowOf<731>(editor, alignments, compact); // parentanchor
    RegisterChoiceRowOf<716>(editor, alignments, compact); // align
    // The combined value is listed in both orders here too.
    RegisterChoiceRowOf<969>(
        editor, Texts({"none", "horizontal", "vertical", "horizontal|vertical", "vertical|horizontal"}),
        compact); // mirror
    RegisterChoiceRowOf<1131>(editor, Texts({"regular", "light", "semibold", "bold", "extrabold"}),
                              compact);                                                    // fontweight
    RegisterChoiceRowOf<825>(editor, Texts({"gui", "all"}), compact);                      // modality
    RegisterChoiceRowOf<839>(editor, Texts({"none", "click", "tab", "all"}), compact);     // focuspolicy
    RegisterChoiceRowOf<821>(editor, Texts({"none", "right", "left", "middle"}), compact); // elide
    // One array serves the horizontal and the vertical property, so a policy added to it is
    // offered for both.
    const CVlmArray<CString> policies = Texts({"fixed", "growing", "shrinking", "preferred", "expanding"});
    RegisterChoiceRowOf<807>(editor, policies, compact); // layoutpolicy_horizontal
    RegisterChoiceRowOf<808>(editor, policies, compact); // layoutpolicy_vertical
    RegisterChoiceRowOf<733>(editor, Texts({"topleft", "topright", "bottomleft", "bottomright"}),
                             compact); // layoutanchor
    RegisterChoiceRowOf<1159>(editor, Texts({"none", "top", "bottom", "front", "behind"}),
                              compact); // stackmode
    RegisterChoiceRowOf<1197>(editor, Texts({"none", "no", "visible", "hidden", "all", "yes"}),
                              compact);                                          // inherit_visibility
    RegisterChoiceRowOf<77>(editor, Texts({"horizontal", "vertical"}), compact); // direction
    const CVlmArray<CString> scrollPolicies = Texts({"as_needed", "always_off", "always_on"});
    RegisterChoiceRowOf<729>(editor, scrollPolicies, compact); // scrollbarpolicy_horizontal
    RegisterChoiceRowOf<728>(editor, scrollPolicies, compact); // scrollbarpolicy_vertical
    // A horizontal bar sits at the top or the bottom, a vertical one at the left or the right.
    RegisterChoiceRowOf<751>(editor, Texts({"noalign", "top", "bottom"}),
                             compact); // scrollbaralign_horizontal
    RegisterChoiceRowOf<750>(editor, Texts({"noalign", "left", "right"}), compact); // scrollbaralign_vertical
    RegisterChoiceRowOf<54>(editor, Texts({"stretched", "corneredtiled", "corneredstretched"}),
                            compact); // spriteType
    RegisterChoiceRowOf<867>(editor, Texts({"none", "release", "press", "doubleclick"}),
                             compact); // button_trigger
    // The chosen text goes into the record letter for letter, so the spelling and capitals here
    // are what the description receives.
    RegisterChoiceRowOf<872>(editor,
                             Texts({"never", "PressTop", "PressBottom", "ReleaseTop", "ReleaseBottom"}),
                             compact); // reorder_on_mouse
    RegisterChoiceRowOf<1062>(
        editor,
        Texts({"add", "overlay", "multiply", "colordodge", "lighten", "darken", "alphamultiply", "mask"}),
        compact); // blend_mode
}

// The accessor templates are defined in this file, so other files can link only to the types
// instantiated here; a new value type used elsewhere needs its own line. The macro takes one
// argument, which is why the percent types go by their aliases: the comma in
// CVlmGuiPercentValue<1, float> would split it in two.
#define VLM_GUI_EDITOR_ROW_TYPE(T)                                                                           \
    template T CGuiEditor::GetDescriptionProperty<T>(uint64_t, int);                                         \
    template void CGuiEditor::SetDescriptionProperty<T>(uint64_t, T, int);

// The ten value types of the rows.
VLM_GUI_EDITOR_ROW_TYPE(float)
VLM_GUI_EDITOR_ROW_TYPE(bool)
VLM_GUI_EDITOR_ROW_TYPE(int)
VLM_GUI_EDITOR_ROW_TYPE(unsigned int)
VLM_GUI_EDITOR_ROW_TYPE(CString)
VLM_GUI_EDITOR_ROW_TYPE(CVector2f)
VLM_GUI_EDITOR_ROW_TYPE(CVector2i)
VLM_GUI_EDITOR_ROW_TYPE(CColor)
VLM_GUI_EDITOR_ROW_TYPE(PercentValue1)
VLM_GUI_EDITOR_ROW_TYPE(PercentValue2)
#undef VLM_GUI_EDITOR_ROW_TYPE
