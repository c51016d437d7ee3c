/*
 * Fills GUI descriptions with starting property values, with one function for each kind of widget,
 * sprite, animation, state, sound or gfx. A function for a derived kind usually calls the one it
 * builds on and then adds its own rows, from a constant table or as single values. The values go
 * through SetGuiDefault, which turns the property name into a token and passes the value on in the
 * type the readers store. The tables are never modified, so the passed description is the only
 * data that changes. Order matters where two steps set the same property, because the later one
 * has the last word.
 */
#include "vlm_guieditor/gui_editor_default_properties.h"

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gui/tools_gui/vlm_gui_property_edit.h"

namespace
{
using Pixels = CVlmGuiPercentValue<2, float>;
// Colours are CColor records, as the GUI's readers store and its widgets apply them.
const CColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// Bezier rows carry their four numbers in a CColor, so this constant has to keep that type. It and
// kWhite must stay above the tables: objects at namespace scope are initialised from top to
// bottom, and the tables read both.
const CColor kNoBezier{0.0f, 0.0f, 0.0f, 0.0f};
// The two tags stand in for an empty nested description and an empty string list. SSetValue builds
// the real empty object each time a row is applied, so descriptions never share one held by a
// table.
constexpr SGuiDefaultEmptyDesc kEmptyDesc;
constexpr SGuiDefaultEmptyList kEmptyList;

// The set's value types are what the GUI's readers store for the property, which is what its
// writer takes: a default of another type is refused when the file is saved.
struct SSetValue
{
    // Held by reference, so the visitor writes straight into the caller's description and must not
    // outlive it. SetGuiDefault creates it only for the length of one visit.
    SVlmGuiFileDesc& description;
    int32_t tokenId;

    // Text rows are plain literals, but the property is stored as a CString. As a non-template,
    // this overload wins over the template below, which would otherwise pass on the bare pointer.
    void operator()(const char* text) const { SetGuiProperty(description, tokenId, CString(text)); }
    void operator()(SGuiDefaultEmptyList) const
    {
        SetGuiProperty(description, tokenId, CVlmArray<CString>());
    }
    void operator()(SGuiDefaultEmptyDesc) const { SetGuiProperty(description, tokenId, SVlmGuiFileDesc()); }
    // Takes the types that need no conversion, such as float, bool, CColor or Pixels, and stores
    // them unchanged. The literal in a table therefore decides the stored type: 0.0f stays a
    // float, 0 an int and 50000u an unsigned number. Dropping a suffix changes the type, not just
    // the spelling.
    template <typename T>
    void operator()(const T& value) const
    {
        SetGuiProperty(description, tokenId, value);
    }
};

// The common base of the widget functions below. There is no gfxtype row here, so the kinds that
// need one add it themselves. A new row reaches every function that starts with
// SetDefaultWidgetProperties, so check that its name does not clash with a row in their own
// tables.
const SGuiDefaultProperty kWidget[] = {
    {"name", ""},
    {"size", Pixels()},
    {"minimumsize", CVector2f()},
    {"maximumsize", CVector2f()},
    {"min_width", 0.0f},
    {"max_width", 0.0f},
    {"position", Pixels()},
    {"enabled", true},
    {"visible", true},
    {"alwaystransparent", true},
    {"scissor", false},
    {"parentanchor", "top|left"},
    {"widgetanchor", "top|left"},
    {"modality", "all"},
    {"focuspolicy", "none"},
    {"layoutpolicy_horizontal", "fixed"},
    {"layoutpolicy_vertical", "fixed"},
    {"layoutstretchfactor_horizontal", 0},
    {"layoutstretchfactor_vertical", 0},
    {"shortcut", ""},
    {"tabfocusroot", false},
    {"droptarget", false},
    {"taborder", kEmptyList},
    {"tooltip", ""},
    {"tooltipwidget", kEmptyDesc},
    {"resizeparent", false},
    {"allow_outside", false},
    {"scale", 1.0f},
    {"alpha", 1.0f},
    {"alpha_recursive", 1.0f},
};

// Shared by margin widgets, boxes and flow containers, so an edit here changes all three.
const SGuiDefaultProperty kMargins[] = {
    {"margin_left", 0.0f},
    {"margin_right", 0.0f},
    {"margin_top", 0.0f},
    {"margin_bottom", 0.0f},
};

const SGuiDefaultProperty kPieSlice[] = {{"gfxtype", "pieslicegfx"}, {"color", kWhite}, {"value", 0.0f}};

// The border is present both as one integer pair and as four separate sides, and all five start at
// zero. The modify_texture row is an empty description, which also keeps the sprite defaults from
// nesting without end, as modify-texture entries take these sprite rows themselves.
const SGuiDefaultProperty kSprite[] = {
    {"texture", ""},
    {"color", kWhite},
    {"framesize", CVector2i()},
    {"frame", 0},
    {"spriteType", "stretched"},
    {"spriteborder", CVector2i()},
    {"spriteborder_top", 0},
    {"spriteborder_bottom", 0},
    {"spriteborder_left", 0},
    {"spriteborder_right", 0},
    {"mirror", "none"},
    {"blend_mode", "add"},
    {"modify_texture", kEmptyDesc},
};

// Close to kAnimationEntry but not interchangeable with it: this table has a bezier row, while
// that one has frame and modify_texture instead.
const SGuiDefaultProperty kAnimation[] = {
    {"alpha", 1.0f},      {"scale", 1.0f},      {"size", Pixels()},    {"position", Pixels()},
    {"position_x", 0.0f}, {"position_y", 0.0f}, {"bezier", kNoBezier},
};

// The keywords are kept as text, as the readers keep them; the widgets convert them.
const SGuiDefaultProperty kAttachTo[] = {
    {"widgetid", ""},      {"parentanchor", "top|left"},  {"widgetanchor", "top|left"},
    {"stackmode", "none"}, {"inherit_visibility", "yes"}, {"inherit_data_context", true},
};

const SGuiDefaultProperty kState[] = {
    {"name", ""}, {"next", ""}, {"duration", 0.0f}, {"trigger_on_create", false}};

const SGuiDefaultProperty kModifyTexture[] = {
    {"name", ""}, {"alpha", 1.0f}, {"translate_uv", CVector2f()}, {"rotate_uv", 0.0f}};

// The same three rows also stand in kButton. A changed default has to be made in both tables to
// keep buttons and button groups alike.
const SGuiDefaultProperty kButtonSounds[] = {
    {"oversound", ""}, {"clicksound", ""}, {"button_trigger", "release"}};

const SGuiDefaultProperty kButton[] = {
    {"text", ""},
    {"gfxtype", "buttongfx"},
    {"oversound", ""},
    {"clicksound", ""},
    {"button_trigger", "release"},
    {"onpress_signal", ""},
    {"onrelease_signal", ""},
    {"onenter_signal", ""},
    {"onleave_signal", ""},
    {"ondoubleclick_signal", ""},
    {"distribute_visual_state", true},
    {"inherit_visual_state", true},
};

const SGuiDefaultProperty kEditBox[] = {
    {"gfxtype", "editboxgfx"}, {"text", ""},           {"align", "top|left"}, {"elide", "none"},
    {"multiline", false},      {"accept_tabs", false}, {"cursor", ""},        {"maxcharacters", 50000u},
    {"autoresize", false},
};

// Matches kEditBox except for accept_tabs and cursor, which only the edit box has. The shared
// rows, such as the limit of 50000 characters, are written out in both tables.
const SGuiDefaultProperty kTextBox[] = {
    {"gfxtype", "textboxgfx"}, {"text", ""},         {"align", "top|left"},
    {"elide", "none"},         {"multiline", false}, {"maxcharacters", 50000u},
    {"autoresize", false},
};

const SGuiDefaultProperty kGridBox[] = {
    {"maxhorizontalslots", -1}, {"maxverticalslots", -1},       {"layoutanchor", "topleft"},
    {"flipdirection", false},   {"setitemsizefromcell", false},
};

const SGuiDefaultProperty kListBox[] = {{"setitemsizefromcell", false}, {"scrollbaralign_vertical", "right"}};

// The value starts equal to min, at the lower end of the range from 0 to 100. All three are
// floats, so replacements need the f suffix.
const SGuiDefaultProperty kProgressBar[] = {
    {"gfxtype", "framedprogressbargfx"},
    {"min", 0.0f},
    {"max", 100.0f},
    {"value", 0.0f},
    {"direction", "horizontal"},
    {"invertprogress", false},
};

// Both scrollbar alignments start as "noalign" here, whereas kListBox gives the same vertical
// property "right". The two nested widgets start as empty descriptions.
const SGuiDefaultProperty kScrollArea[] = {
    {"scrollwidget", kEmptyDesc},
    {"viewportwidget", kEmptyDesc},
    {"scrollbarpolicy_vertical", "as_needed"},
    {"scrollbarpolicy_horizontal", "as_needed"},
    {"scrollbaralign_vertical", "noalign"},
    {"scrollbaralign_horizontal", "noalign"},
    {"autoresizeviewport", false},
    {"autoresizescrollarea", false},
    {"preferscrollwidgetsize", false},
    {"draggable", false},
};

// With these numbers a page or a wheel step is ten single steps, or a tenth of the range from 0 to
// 100. Changing min or max leaves step, page and wheelstep as they are, so adjust them together.
const SGuiDefaultProperty kScrollBar[] = {
    {"min", 0.0f},
    {"max", 100.0f},
    {"step", 1.0f},
    {"page", 10.0f},
    {"wheelstep", 10.0f},
    {"value", 0.0f},
    {"direction", "horizontal"},
};

const SGuiDefaultProperty kFlowDirection[] = {
    {"direction", "horizontal"}, {"righttoleft", false}, {"bottomtotop", false}, {"spacing", 0.0f}};

const SGuiDefaultProperty kDropDown[] = {
    {"list", kEmptyDesc}, {"item", kEmptyDesc}, {"active_item", kEmptyDesc}, {"selectedindex", CVector2i()}};

const SGuiDefaultProperty kTabWidget[] = {
    {"addtab", kEmptyDesc}, {"tabbar_widget", kEmptyDesc}, {"content_widget", kEmptyDesc}};

const SGuiDefaultProperty kWindowGfx[] = {
    {"intersectionmask", false}, {"movable", true}, {"resizable", true}, {"reorder_on_mouse", "PressTop"}};

const SGuiDefaultProperty kFramedButtonGfx[] = {
    {"upframe", 0}, {"downframe", 0}, {"overframe", 0}, {"disableframe", 0}};

const SGuiDefaultProperty kTextGfx[] = {
    {"shaderfile", ""},        {"font", "Arial"},
    {"fontsize", 20u},         {"fontweight", "regular"},
    {"fontitalic", false},     {"fontcolor", kWhite},
    {"fonttintcolor", kWhite}, {"selectioncolor", CColor{0.4f, 0.4f, 0.4f, 0.5f}},
    {"cursorcolor", kWhite},   {"default_format", ""},
    {"snap_to_pixels", true},
};

const SGuiDefaultProperty kGraphGfx[] = {{"effect", ""}, {"texture", ""}};

const SGuiDefaultProperty kAnimationEntry[] = {
    {"position", Pixels()}, {"position_x", 0.0f}, {"position_y", 0.0f}, {"alpha", 1.0f},
    {"size", Pixels()},     {"frame", 0},         {"scale", 1.0f},      {"modify_texture", kEmptyDesc},
};

// Holds only the state's own rows. SetDefaultStateEntryProperties adds those of kAnimationEntry to
// the same description, while the nested animation description starts empty.
const SGuiDefaultProperty kStateEntry[] = {
    {"trigger_on_create", false},
    {"name", ""},
    {"duration", 0.0f},
    {"delay", 0.0f},
    {"next", ""},
    {"bezier", kNoBezier},
    {"start_sound", kEmptyDesc},
    {"end_sound", kEmptyDesc},
    {"animation", kEmptyDesc},
};
} // namespace

// Sets the property without looking whether the description already has it, so defaults belong
// before any specific values, not after them.
void SetGuiDefault(SVlmGuiFileDesc& description, const char* name, const SGuiDefaultValue& value)
{
    const int32_t tokenId = LookupToken(name);
    // TOKEN_NUMBER is the lookup's answer for an unknown name. Such a property is logged and left
    // out, and the description stays as it was; a misspelt table row therefore shows up only in
    // the log at run time.
    if (tokenId == TOKEN_NUMBER)
    {
        VLM_LOG_ERROR("Default property '%s' is no GUI token", name);
        return;
    }
    // The visit picks the SSetValue overload by the type the value holds. For example, {"tooltip",
    // ""} ends up as an empty CString and {"tooltipwidget", kEmptyDesc} as an empty
    // SVlmGuiFileDesc.
    std::visit(SSetValue{description, tokenId}, value);
}

// Applies the rows from first to last, and a row with an unknown name does not stop the ones after
// it. The caller must make sure that rows has at least count entries; a count of zero or less does
// nothing.
void ApplyGuiDefaults(SVlmGuiFileDesc& description, const SGuiDefaultProperty* rows, int count)
{
    for (int i = 0; i < count; ++i)
        SetGuiDefault(description, rows[i].name, rows[i].value);
}

void SetDefaultWidgetProperties(SVlmGuiFileDesc& description)
{
    ApplyGuiDefaults(description, kWidget);
}

void SetDefaultMarginWidgetProperties(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    ApplyGuiDefaults(description, kMargins);
}

void SetDefaultPieSliceProperties(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    ApplyGuiDefaults(description, kPieSlice);
}

void SetDefaultSpriteProperties(SVlmGuiFileDesc& description)
{
    ApplyGuiDefaults(description, kSprite);
}

void SetDefaultMaskedSpriteProperties(SVlmGuiFileDesc& description)
{
    SetDefaultSpriteProperties(description);
    SetGuiDefault(description, "mask", "");
}

void SetDefaultAnimationProperties(SVlmGuiFileDesc& description)
{
    ApplyGuiDefaults(description, kAnimation);
}

void SetDefaultAttachToProperties(SVlmGuiFileDesc& description)
{
    ApplyGuiDefaults(description, kAttachTo);
}

void SetDefaultStateProperties(SVlmGuiFileDesc& description)
{
    // The second pass moves the animation properties behind the state's own.
    SetDefaultAnimationProperties(description);
    ApplyGuiDefaults(description, kState);
    SetDefaultAnimationProperties(description);
}

void SetDefaultSoundProperties(SVlmGuiFileDesc& description)
{
    SetGuiDefault(description, "soundeffect", "");
}

void SetDefaultSoundParamProperties(SVlmGuiFileDesc& description)
{
    SetGuiDefault(description, "name", "");
    SetGuiDefault(description, "value", 0.0f);
}

void SetDefaultModifyTextureProperties(SVlmGuiFileDesc& description)
{
    ApplyGuiDefaults(description, kModifyTexture);
}

// Widget and sprite rows share one description here, which works because their tables have no
// property name in common.
void SetDefaultButtonProperties(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    SetDefaultSpriteProperties(description);
    ApplyGuiDefaults(description, kButton);
}

// Takes only the sound and trigger rows of a button, so a group gets no text, signal or gfxtype
// default.
void SetDefaultButtonGroupProperties(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    SetDefaultSpriteProperties(description);
    ApplyGuiDefaults(description, kButtonSounds);
}

void SetDefaultIconProperties(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    SetGuiDefault(description, "gfxtype", "icongfx");
}

void SetDefaultWindowProperties(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    SetGuiDefault(description, "gfxtype", "windowgfx");
}

void SetDefaultCheckButtonProperties(SVlmGuiFileDesc& description)
{
    SetDefaultButtonProperties(description);
    // Must follow the button defaults, which set gfxtype to "buttongfx". In the other order the
    // check button would end up with the plain button's value.
    SetGuiDefault(description, "gfxtype", "checkbuttongfx");
    SetGuiDefault(description, "checked", false);
}

void SetDefaultBoxProperties(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    SetGuiDefault(description, "restrictparent_min", false);
    SetDefaultSpriteProperties(description);
    SetGuiDefault(description, "spacing", 0.0f);
    // Margins are applied directly, because SetDefaultMarginWidgetProperties would run the whole
    // widget table a second time.
    ApplyGuiDefaults(description, kMargins);
}

void SetDefaultEditBoxProperties(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    ApplyGuiDefaults(description, kEditBox);
}

void SetDefaultTextBoxProperties(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    ApplyGuiDefaults(description, kTextBox);
}

void SetDefaultGridBoxProperties(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    ApplyGuiDefaults(description, kGridBox);
}

void SetDefaultListBoxProperties(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    ApplyGuiDefaults(description, kListBox);
}

void SetDefaultProgressBarProperties(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    ApplyGuiDefaults(description, kProgressBar);
}

void SetDefaultScrollAreaProperties(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    ApplyGuiDefaults(description, kScrollArea);
}

void SetDefaultScrollBarProperties(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    ApplyGuiDefaults(description, kScrollBar);
}

// Like a box, this combines widget, sprite and margin rows, but its spacing default comes from
// kFlowDirection instead of a separate call.
void SetDefaultFlowContainerProperties(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    SetGuiDefault(description, "ignoreinvisible", false);
    SetDefaultSpriteProperties(description);
    ApplyGuiDefaults(description, kFlowDirection);
    ApplyGuiDefaults(description, kMargins);
}

void SetDefaultDropDownProperties(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    ApplyGuiDefaults(description, kDropDown);
}

void SetDefaultTabWidgetProperties(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    ApplyGuiDefaults(description, kTabWidget);
}

void SetDefaultEffectSpriteProperties(SVlmGuiFileDesc& description)
{
    SetDefaultSpriteProperties(description);
    SetGuiDefault(description, "effect", "");
}

// Builds on the effect sprite, so the effect row arrives through that call and is not repeated in
// kWindowGfx.
void SetDefaultWindowGfxProperties(SVlmGuiFileDesc& description)
{
    SetDefaultEffectSpriteProperties(description);
    ApplyGuiDefaults(description, kWindowGfx);
}

// Sets just the four frame numbers. Unlike the window and text gfx, it brings in no sprite rows.
void SetDefaultFramedButtonGfxProperties(SVlmGuiFileDesc& description)
{
    ApplyGuiDefaults(description, kFramedButtonGfx);
}

void SetDefaultCheckButtonGfxProperties(SVlmGuiFileDesc& description)
{
    SetGuiDefault(description, "effect", "");
}

void SetDefaultTextGfxProperties(SVlmGuiFileDesc& description)
{
    SetDefaultSpriteProperties(description);
    ApplyGuiDefaults(description, kTextGfx);
}

void SetDefaultGraphGfxProperties(SVlmGuiFileDesc& description)
{
    ApplyGuiDefaults(description, kGraphGfx);
}

void SetDefaultProgressGfxProperties(SVlmGuiFileDesc& description)
{
    SetDefaultSpriteProperties(description);
    // The effect default is also written out in the effect sprite, the check button gfx and
    // kGraphGfx, so a change to it here does not reach those. It does reach the progress bar gfx,
    // which calls this function.
    SetGuiDefault(description, "effect", "");
    SetGuiDefault(description, "loopinterval", 0.0f);
}

void SetDefaultProgressBarGfxProperties(SVlmGuiFileDesc& description)
{
    SetDefaultProgressGfxProperties(description);
    SetGuiDefault(description, "progresstexture", "");
    SetGuiDefault(description, "noprogresstexture", "");
}

void SetDefaultAnimationEntryProperties(SVlmGuiFileDesc& description)
{
    ApplyGuiDefaults(description, kAnimationEntry);
}

// The two tables have no name in common, so the second call only adds rows and overrides none from
// the first.
void SetDefaultStateEntryProperties(SVlmGuiFileDesc& description)
{
    ApplyGuiDefaults(description, kStateEntry);
    SetDefaultAnimationEntryProperties(description);
}

void SetDefaultSoundEntryProperties(SVlmGuiFileDesc& description)
{
    SetGuiDefault(description, "soundeffect", "");
    // The nested description starts empty; the name and value rows of
    // SetDefaultSoundParamProperties are not filled in here.
    SetGuiDefault(description, "soundparam", SGuiDefaultEmptyDesc());
}

// The sprite rows come on top of the four in kModifyTexture, which is the difference from
// SetDefaultModifyTextureProperties. They include an empty modify_texture of their own, so the
// filling stops at this level.
void SetDefaultModifyTextureEntryProperties(SVlmGuiFileDesc& description)
{
    ApplyGuiDefaults(description, kModifyTexture);
    SetDefaultSpriteProperties(description);
}
