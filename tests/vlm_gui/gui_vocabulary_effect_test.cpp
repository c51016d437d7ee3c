// Every property of the GUI vocabulary written in a .gui file and taken by a widget or look that
// handles it: no "wrong type", no "not handled", no error at all; and the properties whose effect a
// file author sees first (mirroring, format overrides, recursive widgets, bound sizes) followed
// through to what the widget does.
#include <functional>
#include <set>
#include <string>

#include "tests/vlm_gui/gui_asset_test_support.h"
#include "vlm_audio2/common/vlm_audio2.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_button.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_image_sprite.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_text.h"
#include "vlm_gui/layouts/vlm_gui_gridboxes.h"
#include "vlm_gui/tools_gui/tools_gui_table.h"
#include "vlm_gui/tools_gui/vlm_gui_webwindow.h"
#include "vlm_gui/vlm_gui_enums.h"
#include "vlm_gui/vlm_gui_shortcut.h"
#include "vlm_gui/vlm_gui_type_registry.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_gui/widgets/vlm_gui_line.h"
#include "vlm_gui/widgets/vlm_gui_piechart.h"
#include "vlm_gui/widgets/vlm_gui_textbox.h"

namespace
{
using VlmTools::CVlmGuiToolsTable;

// Data object behind the bound-value tests. A test keeps one as a local, passes its address to
// SetWidgetDataContext, then changes a field and calls UpdateBy to see whether the new value
// arrives at the widgets. The two getters below read it through an untyped pointer.
struct SBoundSize
{
    // Signed on purpose: the numeric test writes 30, 0 and -4 here, and the negative one matters
    // because the font size it feeds is unsigned.
    int32_t size = 30;
    // The default channels are sums of powers of two, so they are exact in a float and the colour
    // test can compare them with plain equality.
    CVector4f tint{1.0f, 0.5f, 0.25f, 1.0f};
};

// Getter in the form RegisterTypeDataFunction takes: the object comes in untyped, the value goes
// out through result, and the return value says whether there was one.
bool GetBoundTint(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    // Without an object there is nothing to read, so the call fails and leaves result untouched.
    if (!object)
        return false;
    // The cast from void* is unchecked. It holds because the constructor below registers this
    // function for SBoundSize and the tests set their data context with the type id of SBoundSize.
    result.Set(static_cast<const SBoundSize*>(object)->tint);
    return true;
}

// Same contract as GetBoundTint, but it yields an int32_t. The value type must match the int32_t
// named in the registration below.
bool GetBoundSize(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    // Fails before the dereference, leaving result as the caller passed it.
    if (!object)
        return false;
    // Hands over the signed number as it is. Turning it into an unsigned, float or bool property
    // is left to the receiving side, which is what the numeric test is about.
    result.Set(static_cast<const SBoundSize*>(object)->size);
    return true;
}

// Does its work as a side effect of being constructed, so that one global object is enough to have
// the type and its functions registered before any test body runs.
struct SBoundSizeRegistrations
{
    // The strings used here are the ones the .gui texts write between brackets:
    // "VocabularyBoundSize" and "GetSize" together give [VocabularyBoundSize.GetSize]. Renaming
    // one means changing the texts in the bound-value tests as well.
    SBoundSizeRegistrations()
    {
        RegisterDataType<SBoundSize>("VocabularyBoundSize");
        // The template arguments tie the function to its object type and its value type; both must
        // agree with the cast and the Set call inside GetBoundSize, since the untyped pointer
        // gives the compiler nothing to check.
        RegisterTypeDataFunction<SBoundSize, int32_t>("GetSize", &GetBoundSize, nullptr, nullptr, nullptr, 0);
        RegisterTypeDataFunction<SBoundSize, CVector4f>("GetTint", &GetBoundTint, nullptr, nullptr, nullptr,
                                                        0);
    }
};

// Nothing refers to this object by name. It exists for its constructor, which runs during static
// initialisation; removing it as unused would take away the registrations the bound-value tests
// depend on.
const SBoundSizeRegistrations g_boundSizeRegistrations;

using Check = std::function<void(CVlmGuiWidget& target)>;

// One property as a file author writes it: the widget type (with whatever the type needs, such as its
// look) and the statement, read back through the target when a check is given.
struct SVocabularyRow
{
    // Goes into the covered set and labels failures. The set compares exact strings, so the
    // spelling, case included, has to equal the name in the factory's property registry, as in
    // "buttonText" or "spriteType".
    const char* property;
    // Either a bare type name such as "widget" or a block already opened, such as "hbox = {" or
    // "button = { gfxtype = buttongfx". Create adds the opening to the bare form and one closing
    // brace to both, so an opened host must leave exactly one block open.
    const char* host;
    // Pasted behind the target's name. It may be empty, as in the "name" row where that name is
    // itself the property, and it may hold several statements or nested blocks as long as its own
    // braces balance.
    const char* statement;
    // Empty by default. A row without a check still proves that the property was not refused,
    // because the log is searched for every row; a check adds that the value arrived.
    Check check = {};
};

// Narrows the widget a check receives to the concrete type whose accessors it needs. The host of
// the row has to create a T, so a row that changes its host must change this type too.
template <typename T>
T& As(CVlmGuiWidget& widget)
{
    T* typed = dynamic_cast<T*>(&widget);
    // An EXPECT is used because the ASSERT macros return from the function without a value, which
    // does not compile in a function that returns a reference.
    EXPECT_NE(typed, nullptr);
    return *typed;
}

// Reaches the sprite through the widget's look, not the widget, so it suits hosts whose gfxtype is
// an image sprite look, such as kIcon.
CVlmGuiImageSprite& SpriteOf(CVlmGuiWidget& widget)
{
    auto* look = dynamic_cast<CVlmGuiGfxTypeImageSprite*>(widget.GetGfxType());
    EXPECT_NE(look, nullptr);
    // Fallback for a widget with another look. It is static so that the returned reference
    // outlives the call; the failure has been recorded by then, and the check can go on reading an
    // empty sprite.
    static CVlmGuiImageSprite none;
    return look ? look->GetSprite() : none;
}

// Text counterpart of SpriteOf: the layout belongs to the look, so the host needs a text look such
// as the one in kText.
SVlmTextLayout& LayoutOf(CVlmGuiWidget& widget)
{
    auto* look = dynamic_cast<CVlmGuiGfxTypeTextWidget*>(widget.GetGfxType());
    EXPECT_NE(look, nullptr);
    // Static for the same reason as the sprite fallback: a reference to an ordinary local would
    // dangle once the function returns.
    static SVlmTextLayout none;
    return look ? look->GetLayout() : none;
}

// The end points of a line's look, or none without that look.
CVector2f LineEnd(CVlmGuiWidget& widget, bool from)
{
    auto* look = dynamic_cast<CVlmGuiGfxTypeLine*>(widget.GetGfxType());
    EXPECT_NE(look, nullptr);
    if (!look)
        return {};
    // One flag picks the end, so that the "from" and "to" rows share the cast and the failure
    // handling.
    return from ? look->GetFrom() : look->GetTo();
}

// Two columns of weights 1 and 3 with a header and a cell each, in a table that gives rows room.
#define TABLE_COLUMN(header, cell)                                                                           \
    "header = { widget = { name = \"" header "\" } } cell = { widget = { name = \"" cell "\" } }"
// The pieces are adjacent string literals that the compiler joins, so TABLE_COLUMN accepts
// literals and not variables, and rows can put further literals before or after the macro. The
// names h0, c0, h1 and c1 are what the checks look for, which lets them tell the columns apart.
#define TABLE_COLUMNS                                                                                        \
    "size = { 400 100 } columns = { column = { weight = 1 " TABLE_COLUMN(                                    \
        "h0", "c0") " } column = { weight = 3 " TABLE_COLUMN("h1", "c1") " } }"
// Rows of the given height, made from an even and an odd row widget.
#define TABLE_ROWS(height)                                                                                   \
    "row_height = " height " even_row_widget = { widget = { name = \"even\" } } "                            \
    "odd_row_widget = { widget = { name = \"odd\" } } "

// The names of a tools table's header cells, separated by blanks.
std::string HeaderNames(CVlmGuiWidget& widget)
{
    // Builds one string so that a check can compare count, order and names at once. A null cell
    // shows up as "-", so a missing second header would read "h0 -" in the failure and not be
    // dereferenced.
    std::string names;
    // The blank goes in front of a name unless the string is still empty: "h0" is added bare, then
    // " h1", giving "h0 h1" with no blank at either end.
    for (const CVlmGuiWidget* cell : As<CVlmGuiToolsTable>(widget).GetHeaderCells())
        names += (names.empty() ? "" : " ") + std::string(cell ? cell->GetName().c_str() : "-");
    return names;
}

// The row of that index once the table shows a model of two rows, or null.
const CVlmGuiToolsTable::SRow* ShownRow(CVlmGuiWidget& widget, int32_t index)
{
    // Backing values for the model's four cells. They are static because the model hands out
    // pointers to them, and those pointers must stay good after this function has returned.
    static int32_t items[4] = {};
    // The table needs columns from TABLE_COLUMNS and row widgets from TABLE_ROWS; the rows that
    // call this function combine both macros in their statement.
    CVlmGuiToolsTable& table = As<CVlmGuiToolsTable>(widget);
    CVlmPtr<CVlmGuiDataModel> model(new CVlmGuiDataModel);
    // Has to name the element type of items, because changeableItem gives the cells out as void*
    // and the type id is what says how to read them.
    model->typeId = GetDataTypeId<int32_t>();
    // x counts columns and y counts rows, as the index in the next callback shows. Two columns
    // match the two that TABLE_COLUMNS declares.
    model->size = [] { return CVector2i(2, 2); };
    // Row by row addressing with two cells to a row: cell (0, 1) becomes 1 * 2 + 0 = 2 and cell
    // (1, 1) becomes 3, the last element. A larger size above would need a larger array and a new
    // factor here.
    model->changeableItem = [](const CVector2i& cell) -> void* { return &items[cell.y * 2 + cell.x]; };
    // Setting the model comes before the rows are read, since the row checks want the rows made
    // for this model.
    table.SetDataModel(model.Get(), {});
    // Rows are matched by their rowIndex and not by their place in the list, so the result does
    // not depend on the order in which the table keeps them.
    for (const CVlmGuiToolsTable::SRow& row : table.GetRows())
        if (row.rowIndex == index)
            return &row;
    // No row with that index was made. Callers assert on the result before they use it, so this
    // ends the check with a clear failure.
    return nullptr;
}

// Bare form, without a brace; Create appends " = {" to it. The other host constants open their
// block themselves.
constexpr const char* kWidget = "widget";
// Opened without a gfxtype, since the table rows need nothing ahead of their own statement.
constexpr const char* kTable = "tools_table = {";
// From here on the constants place a gfxtype at the start of the open block. The properties in
// those rows are meant for that look, so a plain widget would not do as their host.
constexpr const char* kIcon = "icon = { gfxtype = icongfx";
constexpr const char* kText = "textbox = { gfxtype = textboxgfx";
constexpr const char* kEdit = "editbox = { gfxtype = editboxgfx";
constexpr const char* kButton = "button = { gfxtype = buttongfx";
// Separate from kButton because the frame properties (upframe, overframe, downframe, disableframe)
// are tested on the framed look.
constexpr const char* kFramed = "button = { gfxtype = framedbuttongfx";
constexpr const char* kCheck = "checkbutton = { gfxtype = checkbuttongfx";
constexpr const char* kProgress = "progressbar = { gfxtype = progressbargfx";

// Statements of a state block, an attach-to block and a sound ride inside their block.
const SVocabularyRow kRows[] = {
    // The widget base.
    {"name", kWidget, "", [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetName(), CString("target")); }},
    {"size", kWidget, "size = { 40 30 }",
     [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetSize(), CVector2f(40, 30)); }},
    {"position", kWidget, "position = { 5 6 }",
     [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetPosition(), CVector2f(5, 6)); }},
    {"scale", kWidget, "scale = 2", [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetScale(), 2.0f); }},
    {"alpha", kWidget, "alpha = 0.5", [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetAlpha(), 0.5f); }},
    {"alpha_recursive", kWidget, "alpha_recursive = 0.25",
     [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetAlpha(), 0.25f); }},
    {"visible", kWidget, "visible = no", [](CVlmGuiWidget& w) { EXPECT_FALSE(w.IsVisible()); }},
    {"enabled", kWidget, "enabled = no", [](CVlmGuiWidget& w) { EXPECT_FALSE(w.IsEnabled()); }},
    {"alwaystransparent", kWidget, "alwaystransparent = yes",
     [](CVlmGuiWidget& w) { EXPECT_TRUE(w.IsTransparent()); }},
    {"scissor", kWidget, "scissor = yes", [](CVlmGuiWidget& w) { EXPECT_TRUE(w.ClipsChildren()); }},
    {"allow_outside", kWidget, "allow_outside = yes",
     [](CVlmGuiWidget& w) { EXPECT_TRUE(w.GetAllowOutside()); }},
    {"droptarget", kWidget, "droptarget = yes", [](CVlmGuiWidget& w) { EXPECT_TRUE(w.IsDropTarget()); }},
    {"modal", kWidget, "modal = yes", [](CVlmGuiWidget& w) { EXPECT_TRUE(w.IsModal()); }},
    {"modality", kWidget, "modality = gui", [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetModality(), 1); }},
    {"tabfocusroot", kWidget, "tabfocusroot = yes",
     [](CVlmGuiWidget& w) { EXPECT_TRUE(w.IsTabFocusRoot()); }},
    {"taborder", kWidget, "taborder = { \"a\" \"b\" }"},
    {"focuspolicy", kWidget, "focuspolicy = tab", [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetFocusPolicy(), 2); }},
    {"resizeparent", kWidget, "resizeparent = yes"},
    {"tooltip_enabled", kWidget, "tooltip_enabled = no"},
    {"widgetid", kWidget, "widgetid = \"the_target\"",
     [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetWidgetId(), CString("the_target")); }},
    {"parentanchor", kWidget, "parentanchor = bottom|right",
     [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetParentAnchor(), kGuiAnchorBottomRight); }},
    {"widgetanchor", kWidget, "widgetanchor = hcenter|vcenter",
     [](CVlmGuiWidget& w)
     { EXPECT_EQ(w.GetWidgetAnchor(), uint32_t(kGuiAnchorHCenter | kGuiAnchorVCenter)); }},
    {"layoutpolicy_horizontal", kWidget, "layoutpolicy_horizontal = expanding",
     [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetLayoutPolicy(0), VlmGui::ELayoutPolicy(5)); }},
    {"layoutpolicy_vertical", kWidget, "layoutpolicy_vertical = expanding",
     [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetLayoutPolicy(1), VlmGui::ELayoutPolicy(5)); }},
    {"layoutstretchfactor_horizontal", kWidget, "layoutstretchfactor_horizontal = 3",
     [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetLayoutStretchFactor(0), 3); }},
    {"layoutstretchfactor_vertical", kWidget, "layoutstretchfactor_vertical = 2",
     [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetLayoutStretchFactor(1), 2); }},
    {"minimumsize", kWidget, "minimumsize = { 50 60 }",
     [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetMinimumSize(), CVector2f(50, 60)); }},
    {"maximumsize", kWidget, "maximumsize = { 20 10 }",
     [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetMaximumSize(), CVector2f(20, 10)); }},
    {"min_width", kWidget, "min_width = 70",
     [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetMinimumSize().x, 70.0f); }},
    {"max_width", kWidget, "max_width = 15",
     [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetMaximumSize().x, 15.0f); }},
    {"filter_mouse", kWidget, "filter_mouse = left|right",
     [](CVlmGuiWidget& w) { EXPECT_TRUE(w.SwallowsMouseButton(1) && w.SwallowsMouseButton(2)); }},
    {"tooltip", kWidget, "tooltip = \"Tip\""},
    {"tooltip_delayed", kWidget, "tooltip_delayed = \"Later\""},
    {"tooltip_type", kWidget, "tooltip_type = widget"},
    {"tooltip_parentanchor", kWidget, "tooltip_parentanchor = bottom|left",
     [](CVlmGuiWidget& w)
     { EXPECT_EQ(w.GetOrCreateTooltipData().parentAnchor, uint32_t(kGuiAnchorBottom | kGuiAnchorLeft)); }},
    {"tooltip_widgetanchor", kWidget, "tooltip_widgetanchor = top|right",
     [](CVlmGuiWidget& w)
     { EXPECT_EQ(w.GetOrCreateTooltipData().widgetAnchor, uint32_t(kGuiAnchorTop | kGuiAnchorRight)); }},
    {"tooltip_horizontalbehavior", kWidget, "tooltip_horizontalbehavior = slide",
     [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetOrCreateTooltipData().horizontalBehavior, 3); }},
    {"tooltip_verticalbehavior", kWidget, "tooltip_verticalbehavior = none",
     [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetOrCreateTooltipData().verticalBehavior, 0); }},
    {"tooltip_offset", kWidget, "tooltip_offset = { 4 5 }",
     [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetOrCreateTooltipData().offset, CVector2f(4, 5)); }},
    {"tooltipwidget", kWidget, "tooltipwidget = { widget = { name = \"tip\" } }",
     [](CVlmGuiWidget& w) { EXPECT_NE(w.GetTooltipWidgetHolder(), nullptr); }},
    {"default_clicksound", kWidget, "default_clicksound = \"click\""},
    {"default_oversound", kWidget, "default_oversound = \"over\""},
    {"background", kWidget, "background = { gfxtype = icongfx texture = \"gfx/none.dds\" }",
     [](CVlmGuiWidget& w) { EXPECT_EQ(w.GetBackgrounds().GetSize(), 1); }},
    {"oncreate", kWidget, "oncreate = \"[VlmGuiWidget.RecordCreate]\""},
    {"onmouseenter", kWidget, "onmouseenter = \"[VlmGuiWidget.RecordCreate]\""},
    {"onmouseleave", kWidget, "onmouseleave = \"[VlmGuiWidget.RecordCreate]\""},
    {"onmousehierarchyenter", kWidget, "onmousehierarchyenter = \"[VlmGuiWidget.RecordCreate]\""},
    {"onmousehierarchyleave", kWidget, "onmousehierarchyleave = \"[VlmGuiWidget.RecordCreate]\""},
    {"attachto", kWidget, "attachto = { widgetid = \"anchor\" }"},
    {"stackmode", kWidget, "attachto = { widgetid = \"anchor\" stackmode = top }"},
    {"inherit_visibility", kWidget, "attachto = { widgetid = \"anchor\" inherit_visibility = yes }"},
    {"inherit_data_context", kWidget, "attachto = { widgetid = \"anchor\" inherit_data_context = no }"},
    {"anchor_horizontalbehavior", kWidget,
     "attachto = { widgetid = \"anchor\" anchor_horizontalbehavior = flip }"},
    {"anchor_verticalbehavior", kWidget,
     "attachto = { widgetid = \"anchor\" anchor_verticalbehavior = slide }"},
    {"shortcut", kWidget, "shortcut = \"vocabulary_shortcut\""},

    // Animation states.
    {"state", kWidget, "state = { name = \"_show\" alpha = 1 }"},
    {"duration", kWidget, "state = { name = \"a\" duration = 0.5 }"},
    {"delay", kWidget, "state = { name = \"a\" delay = 0.5 }"},
    {"next", kWidget, "state = { name = \"a\" next = \"b\" } state = { name = \"b\" }"},
    {"trigger_on_create", kWidget, "state = { name = \"a\" trigger_on_create = yes }"},
    {"bezier", kWidget, "state = { name = \"a\" bezier = { 0.25 0.1 0.25 1 } }"},
    {"animation", kWidget, "state = { name = \"a\" animation = { alpha = 0.5 } }"},
    {"position_x", kWidget, "state = { name = \"a\" position_x = 4 }"},
    {"position_y", kWidget, "state = { name = \"a\" position_y = 4 }"},
    {"frame", kWidget, "state = { name = \"a\" frame = 2 }"},
    {"modify_texture", kWidget, "state = { name = \"a\" modify_texture = { name = \"t\" alpha = 0.5 } }"},
    {"translate_uv", kWidget,
     "state = { name = \"a\" modify_texture = { name = \"t\" translate_uv = { 0.5 0 } } }"},
    {"rotate_uv", kWidget, "state = { name = \"a\" modify_texture = { name = \"t\" rotate_uv = 1 } }"},
    {"on_start", kWidget, "state = { name = \"a\" on_start = \"[VlmGuiWidget.RecordCreate]\" }"},
    {"on_finish", kWidget, "state = { name = \"a\" on_finish = \"[VlmGuiWidget.RecordCreate]\" }"},
    {"start_sound", kWidget, "state = { name = \"a\" start_sound = { soundeffect = \"s\" } }"},
    {"end_sound", kWidget, "state = { name = \"a\" end_sound = { soundeffect = \"s\" } }"},
    {"soundeffect", kWidget, "state = { name = \"a\" start_sound = { soundeffect = \"s\" } }"},
    {"soundparam", kWidget,
     "state = { name = \"a\" start_sound = { soundeffect = \"s\" soundparam = { name = \"p\" value = 1 } } "
     "}"},
    {"value", kWidget,
     "state = { name = \"a\" start_sound = { soundeffect = \"s\" soundparam = { name = \"p\" value = 1 } } "
     "}"},

    // Pictures.
    {"texture", kIcon, "texture = \"gfx/none.dds\""},
    {"textures", kIcon, "textures = { texture = \"gfx/none.dds\" }"},
    {"mirror", kIcon, "mirror = horizontal",
     [](CVlmGuiWidget& w) { EXPECT_EQ(SpriteOf(w).GetMirror(), MIRROR_HORIZONTAL); }},
    {"spriteType", kIcon, "spriteType = corneredstretched"},
    {"spriteborder", kIcon, "spriteborder = { 2 3 }"},
    {"spriteborder_left", kIcon, "spriteborder_left = 2"},
    {"spriteborder_right", kIcon, "spriteborder_right = 2"},
    {"spriteborder_top", kIcon, "spriteborder_top = 2"},
    {"spriteborder_bottom", kIcon, "spriteborder_bottom = 2"},
    {"framesize", kIcon, "framesize = { 8 8 }"},
    {"tintcolor", kIcon, "tintcolor = { 1 0 0 1 }"},
    {"color", kIcon, "color = { 1 0 0 1 }"},
    {"tile_when_scaled", kIcon, "tile_when_scaled = yes"},
    // The blend mode acts only on a layer, and the effect comes from the shader file (a file names it
    // bare only as a bound value).
    {"blend_mode", kIcon, "modify_texture = { name = \"t\" blend_mode = multiply }",
     [](CVlmGuiWidget& w)
     {
         // The count is asserted first because the next line indexes element 0. A failed ASSERT
         // returns from this lambda only, so the test continues with the remaining rows.
         ASSERT_EQ(SpriteOf(w).GetLayers().GetSize(), 1);
         // Reads the layer and not the sprite itself: the statement puts blend_mode inside a
         // modify_texture block, and that block is what created the layer.
         EXPECT_EQ(SpriteOf(w).GetLayers()[0].blendMode, CVlmGuiImageSprite::BLEND_MODE_MULTIPLY);
     }},
    {"effect", kIcon, "shaderfile = \"gfx/FX/vlmgui.shader\" effectname = \"VlmGuiDefault\""},
    {"effectname", kIcon, "effectname = \"VlmGuiDefault\""},
    {"shaderfile", kIcon, "shaderfile = \"gfx/FX/vlm_gui.shader\""},
    {"intersectionmask", kIcon, "intersectionmask = yes"},
    {"intersectionmask_texture", kIcon, "intersectionmask_texture = \"gfx/none.dds\""},
    {"gfxtype", kIcon, "gfxtype = icongfx"},

    // Text.
    {"text", kText, "text = \"Hello\""},
    {"font", kText, "font = \"Debug\""},
    {"fontsize", kText, "fontsize = 20"},
    {"fontweight", kText, "fontweight = bold"},
    {"fontitalic", kText, "fontitalic = yes"},
    {"fontcolor", kText, "fontcolor = { 1 1 0 1 }"},
    {"fonttintcolor", kText, "fonttintcolor = { 1 1 0 1 }"},
    {"selectioncolor", kText, "selectioncolor = { 1 1 0 1 }"},
    {"default_format", kText, "default_format = \"#high\""},
    {"format_override", kText, "format_override = { \"title\" \"title_small\" }",
     [](CVlmGuiWidget& w)
     {
         // The first string of the pair is the format being replaced and serves as the key; the
         // second is its replacement. For { "title" "title_small" } a lookup of "title" must yield
         // "title_small".
         const auto* entry = LayoutOf(w).formatOverrides.Find(CString("title"));
         // Guards the dereference below: an override that was not stored gives the end position,
         // which has no value to read.
         ASSERT_NE(entry, LayoutOf(w).formatOverrides.End());
         EXPECT_EQ(entry->GetValue(), CString("title_small"));
     }},
    {"snap_to_pixels", kText, "snap_to_pixels = yes"},
    {"align", kText, "align = right|nobaseline"},
    {"elide", kText, "elide = right"},
    {"margin", kText, "margin = { 2 3 }"},
    {"margin_left", kText, "margin_left = 2"},
    {"margin_right", kText, "margin_right = 2"},
    {"margin_top", kText, "margin_top = 2"},
    {"margin_bottom", kText, "margin_bottom = 2"},
    {"multiline", kText, "multiline = yes"},
    {"autoresize", kText, "autoresize = yes"},
    {"maxcharacters", kText, "maxcharacters = 10"},
    {"text_validator", kText, "text_validator = \"none\""},
    {"ontextchanged", kText, "ontextchanged = \"[VlmGuiWidget.RecordCreate]\""},
    {"accept_tabs", kEdit, "accept_tabs = yes"},
    {"password", kEdit, "password = yes"},
    {"cursor", kEdit, "cursor = \"gfx/none.dds\""},
    {"cursorcolor", kEdit, "cursorcolor = { 1 0 0 1 }"},
    {"oneditingfinished", kEdit, "oneditingfinished = \"[VlmGuiWidget.RecordCreate]\""},
    {"onreturnpressed", kEdit, "onreturnpressed = \"[VlmGuiWidget.RecordCreate]\""},
    {"ontextedited", kEdit, "ontextedited = \"[VlmGuiWidget.RecordCreate]\""},

    // Buttons.
    {"button_trigger", kButton, "button_trigger = press"},
    {"button_ignore", kButton, "button_ignore = right"},
    {"clicksound", kButton, "clicksound = \"click\""},
    {"oversound", kButton, "oversound = \"over\""},
    {"distribute_visual_state", kButton, "distribute_visual_state = no"},
    {"inherit_visual_state", kButton, "inherit_visual_state = no"},
    {"upframe", kFramed, "upframe = 1"},
    {"overframe", kFramed, "overframe = 2"},
    {"downframe", kFramed, "downframe = 3"},
    {"disableframe", kFramed, "disableframe = 4"},
    {"loopinterval", "button = { gfxtype = animatedbuttongfx", "loopinterval = 0.5",
     [](CVlmGuiWidget& w)
     {
         // The interval belongs to the animated look, so the row names its own host instead of
         // using kButton.
         auto* look = dynamic_cast<CVlmGuiGfxTypeAnimatedPushButton*>(w.GetGfxType());
         // A null look ends this check before the call below.
         ASSERT_NE(look, nullptr);
         // Exact comparison is fine because 0.5 has an exact float value.
         EXPECT_EQ(look->GetLoopInterval(), 0.5f);
     }},
    {"buttonText", kButton, "buttonText = { textbox = { name = \"label\" } }"},
    {"onclick", kButton, "onclick = \"[VlmGuiWidget.RecordCreate]\""},
    {"onrightclick", kButton, "onrightclick = \"[VlmGuiWidget.RecordCreate]\""},
    {"onpressed", kButton, "onpressed = \"[VlmGuiWidget.RecordCreate]\""},
    {"onreleased", kButton, "onreleased = \"[VlmGuiWidget.RecordCreate]\""},
    {"onpress_signal", kButton, "onpress_signal = \"s\""},
    {"onrelease_signal", kButton, "onrelease_signal = \"s\""},
    {"ondoubleclick_signal", kButton, "ondoubleclick_signal = \"s\""},
    {"onenter_signal", kButton, "onenter_signal = \"s\""},
    {"onleave_signal", kButton, "onleave_signal = \"s\""},
    {"checked", kCheck, "checked = yes",
     [](CVlmGuiWidget& w) { EXPECT_TRUE(As<CVlmGuiCheckButton>(w).IsChecked()); }},
    {"highlightchecked", kCheck, "highlightchecked = yes"},
    {"ontoggled", kCheck, "ontoggled = \"[VlmGuiWidget.RecordCreate]\""},

    // Progress bars and scroll bars.
    {"progresstexture", kProgress, "progresstexture = \"gfx/none.dds\""},
    {"noprogresstexture", kProgress, "noprogresstexture = \"gfx/none.dds\""},
    {"invertprogress", kProgress, "invertprogress = yes"},
    {"min", kProgress, "min = 1"},
    {"max", kProgress, "max = 5"},
    {"direction", kProgress, "direction = vertical"},
    {"onvaluechanged", kProgress, "onvaluechanged = \"[VlmGuiWidget.RecordCreate]\""},
    {"step", "scrollbar = {", "step = 2"},
    {"page", "scrollbar = {", "page = 4"},
    {"wheelstep", "scrollbar = {", "wheelstep = 3"},
    {"slider", "scrollbar = {", "slider = { button = { name = \"s\" } }"},
    {"track", "scrollbar = {", "track = { button = { name = \"t\" } }"},
    {"inc_button", "scrollbar = {", "inc_button = { button = { name = \"i\" } }"},
    {"dec_button", "scrollbar = {", "dec_button = { button = { name = \"d\" } }"},
    {"onchangestart", "scrollbar = {", "onchangestart = \"[VlmGuiWidget.RecordCreate]\""},
    {"onchangefinish", "scrollbar = {", "onchangefinish = \"[VlmGuiWidget.RecordCreate]\""},

    // Layouts.
    {"spacing", "hbox = {", "spacing = 4"},
    {"righttoleft", "hbox = {", "righttoleft = yes"},
    {"bottomtotop", "vbox = {", "bottomtotop = yes"},
    {"restrictparent_min", "hbox = {", "restrictparent_min = yes"},
    {"ignoreinvisible", "hbox = {", "ignoreinvisible = yes"},
    {"autospacing", "overlappingitembox = {", "autospacing = yes"},
    {"maxhorizontalslots", "fixedgridbox = {", "maxhorizontalslots = 2"},
    {"maxverticalslots", "fixedgridbox = {", "maxverticalslots = 2"},
    {"flipdirection", "fixedgridbox = {", "flipdirection = yes"},
    {"setitemsizefromcell", "fixedgridbox = {", "setitemsizefromcell = yes"},
    {"layoutanchor", "fixedgridbox = {", "layoutanchor = bottomright"},
    {"datamodel_wrap", "fixedgridbox = {", "datamodel_wrap = 3"},
    {"item", "fixedgridbox = {", "item = { widget = { name = \"cell\" } }"},
    {"onitempressed", "fixedgridbox = {", "onitempressed = \"[VlmGuiWidget.RecordCreate]\""},
    {"onitemreleased", "fixedgridbox = {", "onitemreleased = \"[VlmGuiWidget.RecordCreate]\""},
    {"addcolumn", "fixedgridbox = {", "addcolumn = 40",
     [](CVlmGuiWidget& w)
     { EXPECT_EQ(As<CVlmGuiFixedGridBox>(w).GetColumnWidths(), std::vector<float>{40.0f}); }},
    {"addrow", "fixedgridbox = {", "addrow = 20",
     [](CVlmGuiWidget& w)
     { EXPECT_EQ(As<CVlmGuiFixedGridBox>(w).GetRowHeights(), std::vector<float>{20.0f}); }},
    {"scrollbar_vertical", "scrollarea = {", "scrollbar_vertical = { scrollbar = { name = \"v\" } }"},
    {"scrollbar_horizontal", "scrollarea = {", "scrollbar_horizontal = { scrollbar = { name = \"h\" } }"},
    {"scrollbarpolicy_vertical", "scrollarea = {", "scrollbarpolicy_vertical = as_needed"},
    {"scrollbarpolicy_horizontal", "scrollarea = {", "scrollbarpolicy_horizontal = always_off"},
    {"scrollbaralign_vertical", "scrollarea = {", "scrollbaralign_vertical = top"},
    {"scrollbaralign_horizontal", "scrollarea = {", "scrollbaralign_horizontal = top"},
    {"scrollwidget", "scrollarea = {", "scrollwidget = { widget = { name = \"content\" } }"},
    {"viewportwidget", "scrollarea = {", "viewportwidget = { widget = { name = \"viewport\" } }"},
    {"autoresizescrollarea", "scrollarea = {", "autoresizescrollarea = yes"},
    {"autoresizeviewport", "scrollarea = {", "autoresizeviewport = yes"},
    {"preferscrollwidgetsize", "scrollarea = {", "preferscrollwidgetsize = yes"},
    {"draggable", "scrollarea = {", "draggable = yes"},
    {"zoom", "zoomarea = {", "zoom = 2"},
    {"zoom_min", "zoomarea = {", "zoom_min = 0.5"},
    {"zoom_max", "zoomarea = {", "zoom_max = 4"},
    {"zoomwidget", "zoomarea = {", "zoomwidget = { widget = { name = \"zoomed\" } }"},
    {"pan_position", "zoomarea = {", "pan_position = { 1 2 }"},
    {"clamp_pan_position", "zoomarea = {", "clamp_pan_position = yes"},
    {"movable", "window = {", "movable = yes"},
    {"resizable", "window = {", "resizable = yes"},
    {"reorder_on_mouse", "window = {", "reorder_on_mouse = presstop"},
    {"initial_size", "dockable_container = {", "initial_size = 0.5"},

    // Composite widgets.
    {"addtab", "tabwidget = {",
     "addtab = { tabbutton = { checkbutton = { name = \"b\" } } tabcontent = { widget = { name = \"c\" } } "
     "}"},
    {"tabbutton", "tabwidget = {",
     "addtab = { tabbutton = { checkbutton = { name = \"b\" } } tabcontent = { widget = { name = \"c\" } } "
     "}"},
    {"tabcontent", "tabwidget = {",
     "addtab = { tabbutton = { checkbutton = { name = \"b\" } } tabcontent = { widget = { name = \"c\" } } "
     "}"},
    {"tabbar_widget", "tabwidget = {", "tabbar_widget = { tabbar = { name = \"bar\" } }"},
    {"content_widget", "tabwidget = {", "content_widget = { stackedwidget = { name = \"pages\" } }"},
    {"active_item", "dropDown = {", "active_item = { button = { name = \"shown\" } }"},
    {"list", "dropDown = {",
     "list = { scrollarea = { name = \"choices\" scrollwidget = { fixedgridbox = { name = \"rows\" } } } }"},
    {"selectedindex", "dropDown = {", "selectedindex = { 0 0 }"},
    {"onexpanded", "dropDown = {", "onexpanded = \"[VlmGuiWidget.RecordCreate]\""},
    {"onselectionchanged", "dropDown = {", "onselectionchanged = \"[VlmGuiWidget.RecordCreate]\""},
    {"expand_item", "contextmenu = {", "expand_item = { button = { name = \"more\" } }"},
    {"expandButton", "tree = {", "expandButton = { button = { name = \"toggle\" } }"},
    {"indent", "tree = {", "indent = 12"},
    {"expanded", "tree = {", "expanded = yes"},
    {"reuse_widgets", "tree = {", "reuse_widgets = yes"},
    {"onitemclicked", "tree = {", "onitemclicked = \"[VlmGuiWidget.RecordCreate]\""},
    {"onitemmoved", "tree = {", "onitemmoved = \"[VlmGuiWidget.RecordCreate]\""},
    {"oncolorchanged", "colorpicker = {", "oncolorchanged = \"[VlmGuiWidget.RecordCreate]\""},
    {"oncoloredited", "colorpicker = {", "oncoloredited = \"[VlmGuiWidget.RecordCreate]\""},
    {"from", "line = { gfxtype = linegfx", "from = { 1 2 }",
     [](CVlmGuiWidget& w) { EXPECT_EQ(LineEnd(w, true), CVector2f(1, 2)); }},
    {"to", "line = { gfxtype = linegfx", "to = { 3 4 }",
     [](CVlmGuiWidget& w) { EXPECT_EQ(LineEnd(w, false), CVector2f(3, 4)); }},
    {"startangle", "piechart = {", "startangle = 90",
     [](CVlmGuiWidget& w) { EXPECT_NEAR(As<CVlmGuiPieChart>(w).GetStartAngle(), 1.5708f, 1e-4f); }},
    {"endangle", "piechart = {", "endangle = 180",
     [](CVlmGuiWidget& w) { EXPECT_NEAR(As<CVlmGuiPieChart>(w).GetEndAngle(), 3.14159f, 1e-4f); }},
    {"add_color", "piechart = {", "add_color = { 1 0 0 1 }"},
    {"mask", "pieslice = { gfxtype = pieslicegfx", "mask = \"gfx/none.dds\""},

    // The tools table: its columns, and the rows a model of two rows makes.
    {"columns", kTable, TABLE_COLUMNS,
     [](CVlmGuiWidget& w) { EXPECT_EQ(As<CVlmGuiToolsTable>(w).GetColumnCount(), 2); }},
    {"column", kTable, TABLE_COLUMNS, [](CVlmGuiWidget& w) { EXPECT_EQ(HeaderNames(w), "h0 h1"); }},
    {"header", kTable, TABLE_COLUMNS,
     [](CVlmGuiWidget& w)
     {
         const CVlmGuiToolsTable& table = As<CVlmGuiToolsTable>(w);
         // Both headers must exist before index 1 is used.
         ASSERT_EQ(table.GetHeaderCells().GetSize(), 2);
         // Besides existing, a header cell has to sit under the table's header widget. The second
         // cell is looked at, so a table that places just the first one properly would fail.
         EXPECT_EQ(table.GetHeaderCells()[1]->GetParent(), table.GetHeaderWidget());
     }},
    {"cell", kTable, TABLE_ROWS("10") TABLE_COLUMNS,
     [](CVlmGuiWidget& w)
     {
         // Cells are made for rows of data, so this row has to show a model first, and it needs
         // TABLE_ROWS in its statement to have row widgets to put them in.
         const CVlmGuiToolsTable::SRow* row = ShownRow(w, 0);
         ASSERT_NE(row, nullptr);
         // Guards the index below and states the rule at the same time: one cell for each declared
         // column.
         ASSERT_EQ(row->cells.GetSize(), 2);
         // The second cell must come from the second column's description. Had the first
         // description been used for both, the name would be "c0".
         EXPECT_EQ(row->cells[1]->GetName(), "c1");
     }},
    {"weight", kTable, TABLE_COLUMNS,
     [](CVlmGuiWidget& w)
     {
         const CVlmArray<float>& widths = As<CVlmGuiToolsTable>(w).GetColumnWidths();
         ASSERT_EQ(widths.GetSize(), 2);
         // Without this line two widths of zero would pass the ratio test below, since 3 * 0
         // equals 0.
         EXPECT_GT(widths[0], 0.0f);
         // Only the ratio of the weights 1 and 3 is fixed, not the absolute widths, so spacing or
         // borders may take some of the 400 units. Widths of 100 and 300 would pass, as would 99
         // and 297. The tolerance allows for float rounding.
         EXPECT_NEAR(widths[1], 3 * widths[0], 0.01f);
     }},
    {"header_height", kTable, TABLE_COLUMNS " header_height = 24",
     [](CVlmGuiWidget& w) { EXPECT_EQ(As<CVlmGuiToolsTable>(w).GetHeaderCells()[0]->GetSize().y, 24.0f); }},
    {"row_height", kTable, TABLE_ROWS("15") TABLE_COLUMNS,
     [](CVlmGuiWidget& w)
     {
         // The second row is used because the first would start at the top whatever the height is.
         const CVlmGuiToolsTable::SRow* row = ShownRow(w, 1);
         ASSERT_NE(row, nullptr);
         // Row 0 takes the first 15 units, so row 1 starts at 1 * 15 = 15. The expected value
         // leaves out the header, which means row positions are counted from the start of the row
         // area.
         EXPECT_EQ(row->rowWidget->GetPosition().y, 15.0f);
     }},
    {"even_row_widget", kTable, TABLE_ROWS("10") TABLE_COLUMNS,
     [](CVlmGuiWidget& w)
     {
         // Index 0 counts as even, so the first row shown has to be a copy of the "even" widget.
         const CVlmGuiToolsTable::SRow* row = ShownRow(w, 0);
         ASSERT_NE(row, nullptr);
         EXPECT_EQ(row->rowWidget->GetName(), "even");
     }},
    {"odd_row_widget", kTable, TABLE_ROWS("10") TABLE_COLUMNS,
     [](CVlmGuiWidget& w)
     {
         // Index 1 is the first odd one. Together with the even row this catches a swap of the two
         // descriptions, which either row alone would also report by name.
         const CVlmGuiToolsTable::SRow* row = ShownRow(w, 1);
         ASSERT_NE(row, nullptr);
         EXPECT_EQ(row->rowWidget->GetName(), "odd");
     }},
    {"datamodel_reuse_widgets", kWidget, "datamodel_reuse_widgets = yes",
     [](CVlmGuiWidget& w)
     {
         // This flag is not a field of the widget; it lives in data attached to the widget, which
         // FindWidgetData looks up by type and may not find.
         const SVlmGuiWidgetDataHandlerData* data = FindWidgetData<SVlmGuiWidgetDataHandlerData>(w);
         ASSERT_NE(data, nullptr);
         EXPECT_TRUE(data->reuseWidgets);
     }},

    // The web window.
    {"url", "webwindow = {", "url = \"https://example.com/crash\"",
     [](CVlmGuiWidget& w) { EXPECT_EQ(As<CVlmGuiWebWindow>(w).GetUrl(), "https://example.com/crash"); }},
    {"useragent", "webwindow = {", "useragent = \"Tollbeck\"",
     [](CVlmGuiWidget& w) { EXPECT_EQ(As<CVlmGuiWebWindow>(w).GetUserAgent(), "Tollbeck"); }},
};

// Read by the file reader itself, valid only as a data statement, or refused by design: no widget
// takes them as written here.
const char* const kFileConstructs[] = {"block",       "blockoverride", "template",
                                       "using",       "recursive",     "recursive_desc",
                                       "datacontext", "datamodel",     "scripted_debug_id"};

// Every reload looks for the default tooltip; each file brings one.
const char* const kTooltipWidget =
    "widget = { name = \"DefaultTooltipWidget\" textbox = { name = \"TooltipText\" } }\n";

// Adds to the base fixture what particular rows refer to by name: a shortcut, an audio context and
// the webwindow type. Create then turns one table row into a loaded file and a live widget.
// Callers own that widget's tree and destroy it through the target's parent.
class GuiVocabularyEffect : public CGuiAssetTest
{
protected:
    void SetUp() override
    {
        // Runs first because the lines below already use the context the base fixture provides.
        CGuiAssetTest::SetUp();
        // The "shortcut" row names this entry, so the two strings have to stay the same.
        context->GetShortcutManager().RegisterShortcut("vocabulary_shortcut", "ctrl+k", false, false, true);
        // Sounds name events of an audio context; without one every sound is refused as unknown.
        CreateAudioContext(SVlmAudio2Config());
        // The web window is the application's type, registered by it.
        SVlmGuiWidgetRegistration webWindow;
        // The key is the word a file writes to create the type, here the "webwindow" in the hosts
        // of the url and useragent rows.
        webWindow.key = SVlmGuiRegistryKey(LookupToken("webwindow"));
        // The creation function and the class id below must name the same C++ class, since the
        // rows cast the result to CVlmGuiWebWindow.
        webWindow.create = &CreateGuiWidget<CVlmGuiWebWindow>;
        webWindow.widgetClassId = GetWidgetTypeId<CVlmGuiWebWindow>();
        context->GetFactory().RegisterWidgetType(webWindow);
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse: the audio context was created after the base fixture was set
        // up, so it goes before the base is torn down.
        DestroyAudioContext();
        CGuiAssetTest::TearDown();
    }

    // The target of the host type holding the statement, inside a root that gives it room and a
    // widget to attach to.
    CVlmGuiWidget* Create(const SVocabularyRow& row, int index)
    {
        // Copied into a std::string so that it can be searched and joined with +; the row holds
        // plain character pointers.
        const std::string host = row.host;
        // A brace anywhere in the host marks the opened form. "widget" has none and becomes
        // "widget = {", while "hbox = {" is used unchanged.
        const bool opened = host.find('{') != std::string::npos;
        // For the alpha row the inner part reads: widget = { name = "target" alpha = 0.5 }. Of the
        // two closing braces at the end, the first closes the host and the second the root. The
        // anchor comes before the target so that the attachto rows have a widgetid to refer to,
        // and the tooltip widget follows as a second top-level entry.
        const std::string text = "widget = {\n  name = \"root\" size = { 400 400 }\n"
                                 "  widget = { name = \"anchor\" widgetid = \"anchor\" }\n  " +
                                 (opened ? host : host + " = {") + "\n    name = \"target\"\n    " +
                                 row.statement + "\n  }\n}\n" + kTooltipWidget;
        // A separate file for each index, such as gui/vocabulary0.gui, keeps one row's text from
        // being confused with the text of an earlier row.
        const std::string file = "gui/vocabulary" + std::to_string(index) + ".gui";
        WriteGui(file, text);
        // The file must be on disk before this call, and loaded before a widget can be created
        // from it by name.
        LoadGuiFolder(context, true, "gui", {}, file.c_str());
        // The whole tree is made without a parent, so nothing else takes it down; the caller has
        // to destroy it.
        CVlmGuiWidget* root = context->GetFactory().CreateWidgetFromFile(file.c_str(), "root", nullptr);
        // A file that failed to load or parse can leave no root. The null is passed on, and the
        // callers assert on it with the name of the property or the statement.
        if (!root)
            return nullptr;
        // Only the target is returned. The root stays reachable as its parent, which is how the
        // callers find the tree to destroy.
        return root->FindChild("target");
    }
};

// Works in two passes: the rows are built one after another and their logs searched for refusals,
// then the factory's registry is compared with the names seen. The second pass makes the table
// complete, because a newly registered property with a reader fails here until it gets a row or an
// entry in kFileConstructs.
TEST_F(GuiVocabularyEffect, EveryPropertyWithAReaderIsTakenByAWidgetThatHandlesIt)
{
    // A set, because the question at the end is just whether a name occurred.
    std::set<std::string> covered;
    // Numbers the files that Create writes, starting at gui/vocabulary0.gui.
    int index = 0;
    for (const SVocabularyRow& row : kRows)
    {
        // Recorded before the widget is built, so a failing row is reported for its own failure
        // and not a second time as missing.
        covered.insert(row.property);
        // Made anew for each row and before Create, so it holds the messages of loading and
        // creating this row's file and none from the rows before.
        CLogCapture log;
        CVlmGuiWidget* target = Create(row, index++);
        // Ends the whole test, since the check and the clean-up below both dereference the target.
        ASSERT_NE(target, nullptr) << row.property;
        // Only a property refused fails the row: the fixture has no shaders and few children, so
        // drawing and child lookups log too.
        for (const CLogCapture::SMessage& message : log.GetMessages())
            for (const char* refusal : {"not handled", "wrong type"})
                EXPECT_EQ(message.text.find(refusal), std::string::npos)
                    << row.property << ": " << message.text.c_str();
        // Calling an empty std::function throws, so rows without a check skip this part.
        if (row.check)
        {
            // The checks do not know which row they belong to; the trace adds the property name to
            // any failure raised inside one.
            SCOPED_TRACE(row.property);
            row.check(*target);
        }
        // Takes down the root and with it the anchor and the target. The rows reuse the same names
        // and the same widgetid, so a tree left alive would stand beside the next row's "anchor".
        CVlmGuiWidget::Destroy(target->GetParent());
        // Finishes deletions that were put off, before the next row creates its widgets. The
        // target pointer must not be used from here on.
        context->ProcessDeferredDeletions();
    }

    for (const char* name : kFileConstructs)
        covered.insert(name);
    // The comparison runs from the registry to the table, not the other way: a row whose property
    // is missing from the registry is caught by the log search above, not by this loop.
    for (const SVlmGuiPropertyRegistration& record : context->GetFactory().GetProperties())
    {
        // Registrations without a reader are passed over, since no value from a file could be
        // handed to them.
        if (!record.read.empty())
            EXPECT_TRUE(covered.count(record.key.name.c_str())) << record.key.name.c_str() << " has no row";
    }
}

TEST_F(GuiVocabularyEffect, ARecursiveDescriptionBuildsItsPropertyWidget)
{
    // The label's description is marked recursive: it holds only the shared record, which the label
    // is built from.
    WriteGui("gui/recursive.gui",
             "button = {\n"
             "  name = \"owner\"\n"
             "  buttonText = { recursive = yes textbox = { name = \"label\" size = { 30 20 } } }\n"
             "}\n");
    // Starts before the folder is loaded, so a complaint made while parsing is caught as well as
    // one made while building.
    CLogCapture log;
    LoadFolder();
    CVlmGuiWidget* owner = context->GetFactory().CreateWidgetFromFile("gui/recursive.gui", "owner", nullptr);
    ASSERT_NE(owner, nullptr);
    CVlmGuiWidget* label = owner->FindChild("label");
    // The description sits in buttonText and not among ordinary children, so finding the label
    // under the owner shows that the button built it and took it in.
    ASSERT_NE(label, nullptr);
    // The type is checked too: a plain widget that merely carried the right name would not prove
    // that the textbox description was used.
    EXPECT_NE(dynamic_cast<CVlmGuiTextbox*>(label), nullptr);
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "Malformed property widget"));
}

// One signed source feeds three properties of other kinds, and three values try the conversion: 30
// for the ordinary case, 0 for the bool turning false, and -4 for a number the unsigned target
// cannot hold.
TEST_F(GuiVocabularyEffect, ABoundNumberReachesAPropertyOfAnotherNumericKind)
{
    // The statement gives a signed number; `fontsize` is unsigned, `alpha` a float, `visible` a bool.
    WriteGui(
        "gui/bound_size.gui",
        "widget = {\n"
        "  name = \"panel\"\n"
        "  textbox = { name = \"label\" gfxtype = textboxgfx fontsize = \"[VocabularyBoundSize.GetSize]\" }\n"
        "  widget = { name = \"faded\" alpha = \"[VocabularyBoundSize.GetSize]\" }\n"
        "  widget = { name = \"shown\" visible = \"[VocabularyBoundSize.GetSize]\" }\n"
        "}\n");
    // The getters were registered during static initialisation, so the bracketed names are known
    // by the time the file is read.
    LoadFolder();
    CVlmGuiWidget* panel = context->GetFactory().CreateWidgetFromFile("gui/bound_size.gui", "panel", nullptr);
    ASSERT_NE(panel, nullptr);
    SBoundSize size;
    size.size = 30;
    // Given by address together with its type id. The panel carries the context and the three
    // children use it, and later changes to the local are expected to show without setting the
    // context again.
    SetWidgetDataContext(panel, &size, nullptr, GetDataTypeId<SBoundSize>(), true);
    // Starts after loading and creation, so the counts below concern the updates alone.
    CLogCapture log;
    // No time passes in this step; it is called to have the bound values read and applied.
    context->UpdateBy(0.0f);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "property has wrong type"), 0);
    // The font size is kept by the look, not the widget, so the check goes through the label's gfx
    // type.
    auto* label = dynamic_cast<CVlmGuiGfxTypeTextWidget*>(panel->FindChild("label")->GetGfxType());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetFontSize(), 30u);
    // The raw number arrives as 30.0, not cut to 1, which shows a plain conversion from int to
    // float.
    EXPECT_EQ(panel->FindChild("faded")->GetAlpha(), 30.0f);
    // Any nonzero number counts as true, so 30 leaves the widget visible.
    EXPECT_TRUE(panel->FindChild("shown")->IsVisible());

    // Same object, new value: the change should come through with the next update, and zero should
    // hide the widget.
    size.size = 0;
    context->UpdateBy(0.0f);
    EXPECT_FALSE(panel->FindChild("shown")->IsVisible());
    // A plain conversion of -4 to a 32-bit unsigned number would wrap round to 4294967292, a huge
    // font size; the expected result is 0.
    size.size = -4;
    context->UpdateBy(0.0f);
    EXPECT_EQ(label->GetFontSize(), 0u) << "a negative size clamps to the smallest unsigned one";
    // The same capture has been running through all three updates, so this covers the values 0 and
    // -4 as well as 30.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "property has wrong type"), 0);
}

// Binds two colour properties to one getter. The font colour is read back exactly, first with the
// default tint and then after a change, while the selection colour is covered by the absence of a
// type error in the log.
TEST_F(GuiVocabularyEffect, ABoundFourFloatColourReachesTheColourProperties)
{
    // Data functions hand colours as four floats; a colour property takes them as its channels.
    WriteGui(
        "gui/bound_tint.gui",
        "textbox = { name = \"label\" gfxtype = textboxgfx fontcolor = \"[VocabularyBoundSize.GetTint]\" "
        "selectioncolor = \"[VocabularyBoundSize.GetTint]\" }\n");
    LoadFolder();
    CVlmGuiWidget* label = context->GetFactory().CreateWidgetFromFile("gui/bound_tint.gui", "label", nullptr);
    ASSERT_NE(label, nullptr);
    SBoundSize bound;
    // Here the label is itself the top widget, so the context is set on it directly and not on a
    // parent.
    SetWidgetDataContext(label, &bound, nullptr, GetDataTypeId<SBoundSize>(), true);
    CLogCapture log;
    context->UpdateBy(0.0f);
    auto* look = dynamic_cast<CVlmGuiGfxTypeTextWidget*>(label->GetGfxType());
    ASSERT_NE(look, nullptr);
    // The extra parentheses keep the preprocessor from splitting the braced colour at its commas
    // into several macro arguments.
    EXPECT_EQ(look->GetFontColor(), (CColor{1.0f, 0.5f, 0.25f, 1.0f}));
    // All four channels differ from the first tint, so a channel that was not updated, or was put
    // in another's place, shows in the comparison below.
    bound.tint = CVector4f(0.0f, 0.0f, 1.0f, 0.5f);
    context->UpdateBy(0.0f);
    EXPECT_EQ(look->GetFontColor(), (CColor{0.0f, 0.0f, 1.0f, 0.5f}));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "property has wrong type"), 0);
    // Destroyed while the bound object is still alive; the widget was given its address, and the
    // local disappears when the test ends.
    CVlmGuiWidget::Destroy(label);
}

// The capitals are in the keys, Name and Target, while the values "cased" and "a" are lower case
// and are looked up exactly as written. Finding the entry by its name proves that the key was
// understood and not just skipped without an error.
TEST_F(GuiVocabularyEffect, BlockKeysMatchWhateverTheirCase)
{
    WriteGui("gui/blocks.gui", "widgetsettings = { Name = \"cased\" Target = { Name = \"a\" alpha = 0.5 } }\n"
                               "widget = { name = \"plain\" }\n");
    // Needed before LoadFolder, because the error it looks for would be raised during parsing.
    CLogCapture log;
    LoadFolder();
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "Unexpected token"));
    const SVlmGuiWidgetSettingsEntries* entries = context->GetWidgetSettings().Find(CString("cased"));
    ASSERT_NE(entries, nullptr);
    // Guards the index on the next line, and shows that the one Target block made a single entry.
    ASSERT_EQ(entries->GetSize(), 1);
    EXPECT_EQ((*entries)[0].name, CString("a"));
}

} // namespace

// Uses the same fixture as the tests above and covers both outcomes of a cursor name: one that
// matches no child gives a single error and no caret widget, and one that matches gives a caret
// widget and no message.
TEST_F(GuiVocabularyEffect, ACursorNamingNoChildIsReportedInOneLine)
{
    struct Case
    {
        const char* statement;
        // Expected number of error messages that mention the cursor or the caret. An exact count
        // also catches the same problem being reported twice.
        int lines;
        // Whether the edit box should end up with a caret widget.
        bool caret;
    };
    // In the second case the child is declared after the statement that names it, so the name has
    // to be resolved once the children exist.
    const Case cases[] = {{"cursor = \"nosuch\"", 1, false},
                          {"cursor = \"caret\" widget = { name = \"caret\" }", 0, true}};
    // Far above the indices the table test reaches, so the files written here get names of their
    // own.
    int index = 900;
    for (const Case& c : cases)
    {
        CLogCapture log;
        // Builds a row on the spot with no check, since Create reads just the host and the
        // statement. The temporary lasts until the call returns, and Create has copied its strings
        // into the file text by then.
        CVlmGuiWidget* target = Create({"cursor", kEdit, c.statement}, index++);
        ASSERT_NE(target, nullptr) << c.statement;
        // The comparison in the loop adds 1 for a match and 0 otherwise. A message with both words
        // counts once, and messages on other channels are ignored, because the fixture logs
        // unrelated things too.
        int lines = 0;
        for (const CLogCapture::SMessage& message : log.GetMessages())
            lines += message.channel == LOG_CHANNEL_ERROR && (message.text.find("cursor") != CString::npos ||
                                                              message.text.find("caret") != CString::npos);
        EXPECT_EQ(lines, c.lines) << c.statement;
        // The exact wording is checked only where a message is expected; it must name both the
        // edit box and the missing child.
        if (c.lines)
            EXPECT_TRUE(
                log.Contains(LOG_CHANNEL_ERROR, "Edit box 'target' has no child 'nosuch' for its cursor"));
        // The pointer is turned into a bool, so one line serves both the case with a caret and the
        // case without.
        EXPECT_EQ(As<CVlmGuiEditbox>(*target).GetCaretWidget() != nullptr, c.caret) << c.statement;
        // Same clean-up as in the table test: the root goes with all its children, so the second
        // case starts without the first one's "target" and "anchor".
        CVlmGuiWidget::Destroy(target->GetParent());
        context->ProcessDeferredDeletions();
    }
}
