/*
 * Fills a GUI factory with the names a .gui file may use: plain and converted properties, nested
 * widgets, callbacks, widget types and gfx types. Each name in the tables and lists is turned into
 * a token, which keys a registration record holding the functions and type ids for that name. A
 * static initialiser hands RegisterGuiTypes to the registration list, and RegisterGuiTypes then
 * runs five steps on the factory it is given. The last step also sets a global creator for
 * background effects. The converter for nested widgets lives here too, and goes back to the
 * context's factory to optimize the child's description.
 */
#include "vlm_gui/vlm_gui_type_registry.h"

#include <initializer_list>

#include "vlm_core/parser/token.h"
#include "vlm_gui/data/vlm_gui_data_context.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/file/vlm_gui_desc_writer.h"
#include "vlm_gui/file/vlm_gui_resolve.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_background.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_button.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_image_sprite.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_text.h"
#include "vlm_gui/gfxtypes/vlm_gui_intersection_mask.h"
#include "vlm_gui/text/vlm_gui_localized_text.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_enums.h"
#include "vlm_gui/vlm_gui_placement.h"
#include "vlm_gui/vlm_gui_special_properties.h"
#include "vlm_gui/vlm_gui_widget.h"

// The vocabulary registers every widget type a .gui file may name.
#include "vlm_gui/dockables/vlm_gui_dockable_container.h"
#include "vlm_gui/layouts/vlm_gui_box_layout.h"
#include "vlm_gui/layouts/vlm_gui_container.h"
#include "vlm_gui/layouts/vlm_gui_flowcontainer.h"
#include "vlm_gui/layouts/vlm_gui_gridboxes.h"
#include "vlm_gui/layouts/vlm_gui_overlappingitembox.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_colorpicker.h"
#include "vlm_gui/widgets/vlm_gui_contextmenu.h"
#include "vlm_gui/widgets/vlm_gui_dropdown.h"
#include "vlm_gui/widgets/vlm_gui_icon.h"
#include "vlm_gui/widgets/vlm_gui_line.h"
#include "vlm_gui/widgets/vlm_gui_listbox.h"
#include "vlm_gui/widgets/vlm_gui_margin_widget.h"
#include "vlm_gui/widgets/vlm_gui_piechart.h"
#include "vlm_gui/widgets/vlm_gui_progressbar.h"
#include "vlm_gui/widgets/vlm_gui_scrollarea.h"
#include "vlm_gui/widgets/vlm_gui_scrollbar.h"
#include "vlm_gui/tools_gui/tools_gui_table.h"
#include "vlm_gui/widgets/vlm_gui_tabwidget.h"
#include "vlm_gui/widgets/vlm_gui_textbox.h"
#include "vlm_gui/widgets/vlm_gui_tree.h"
#include "vlm_gui/widgets/vlm_gui_window.h"
#include "vlm_gui/widgets/vlm_gui_zoomarea.h"

// Only pointers to this class are named below, as the stored type of the sound properties, so a
// declaration is enough.
class CVlmAudio2EventInfo;

namespace
{

// The records are keyed by the token number, not by the text, so the names listed below pass
// through here first. The lookup happens when a registration step runs, not while the tables are
// set up.
int32_t Token(const char* name)
{
    return LookupToken(name);
}

// T can't be deduced from the arguments, so each call has to spell it out. The repeat flag covers
// the whole list: a name that may repeat needs a call of its own, as "add_color" has beside the
// other CColor names.
template <typename T>
void RegisterGuiProperties(CVlmGuiFactory& factory, std::initializer_list<const char*> names, bool mayRepeat = false)
{
    for (const char* name : names)
        RegisterGuiProperty<T>(factory, Token(name), mayRepeat);
}

// Callers fill this by position, so the order of the two fields is part of its use: {true, false}
// for "datacontext" means that it may repeat and takes no data statement. Swapping the fields
// would compile and silently change those calls.
struct SConvertedOptions
{
    // Off unless asked for, so a converted property that passes no options is registered as one
    // that may not repeat.
    bool mayRepeat = false;
    // On unless asked otherwise; the localised text properties are among those that turn it off.
    bool dataStatement = true;
};

// A property read as a string and written back as one, whose converter makes the stored TStored.
template <typename TStored>
bool RegisterGuiConvertedProperty(CVlmGuiFactory& factory, const char* name,
                                  const SVlmGuiPropertyRegistration::ConvertFunction& convert,
                                  SConvertedOptions options = {})
{
    SVlmGuiPropertyRegistration record;
    record.key = SVlmGuiRegistryKey(Token(name));
    // The reader is fixed to CString whatever TStored is. A property whose file form is not a
    // string, such as "intersectionmask" with its bool, can't use this helper and fills its record
    // by hand.
    record.read = &ReadGuiProperty<CString>;
    record.convert = convert;
    record.write = &WriteGuiStringProperty;
    record.dataStatementAllowed = options.dataStatement;
    record.mayRepeat = options.mayRepeat;
    // Slot 0 holds the type the reader yields and slot 1 the type the converter stores. For
    // "stackmode" that is CString and then VlmGui::EStackMode; the two are equal only where
    // TStored is CString itself, as for "text".
    record.dataTypeIds[0] = GetDataTypeId<CString>();
    record.dataTypeIds[1] = GetDataTypeId<TStored>();
    return factory.RegisterProperty(record);
}

// T picks both the converter instance and the stored type id, so a name put under the wrong enum
// would be converted by that enum's rules. These calls take the default options: no repeat, data
// statement allowed.
template <typename T>
void RegisterGuiEnumProperties(CVlmGuiFactory& factory, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        RegisterGuiConvertedProperty<T>(factory, name, &ConvertGuiEnumProperty<T>);
}

// A property with a reader of its own, copied into the widget description.
template <typename T>
bool RegisterGuiReadProperty(CVlmGuiFactory& factory, const char* name,
                             const SVlmGuiPropertyRegistration::ReadFunction& read,
                             const SVlmGuiPropertyRegistration::WriteFunction& write, SConvertedOptions options = {})
{
    SVlmGuiPropertyRegistration record;
    record.key = SVlmGuiRegistryKey(Token(name));
    record.read = read;
    // The reader already yields the final T, so the converter has nothing to change and both type
    // slots below carry the same id.
    record.convert = &ConvertGuiCopyProperty;
    record.write = write;
    record.dataStatementAllowed = options.dataStatement;
    record.mayRepeat = options.mayRepeat;
    record.dataTypeIds[0] = record.dataTypeIds[1] = GetDataTypeId<T>();
    return factory.RegisterProperty(record);
}

// What the file reader consumes itself: a reader that fails and a converter that drops.
bool RegisterGuiFileConstruct(CVlmGuiFactory& factory, const char* name)
{
    SVlmGuiPropertyRegistration record;
    record.key = SVlmGuiRegistryKey(Token(name));
    record.read = &ReadGuiUnreadableProperty;
    // Dropping the value keeps it out of the optimized description even if a property of this name
    // gets as far as conversion.
    record.convert = &ConvertGuiDropProperty;
    // The writer is chosen by token, which is read back from the record, so the key has to be
    // assigned before this line.
    record.write = GetGuiFileConstructWriter(record.key.tokenId);
    record.mayRepeat = true;
    return factory.RegisterProperty(record);
}

// A row of the widget type table. In each row of kWidgetTypes, create and classId are instances
// for the same class; keep them paired, since the id is registered as the class of the widget that
// create makes.
struct SWidgetTypeRow
{
    const char* name;
    CVlmGuiWidget* (*create)(CVlmGuiContext*, SVlmGuiDebugData*);
    // A function rather than a value, so the id is asked for when the registration runs and not
    // while static data is being initialised. The table itself then needs only literals and
    // function addresses.
    int32_t (*classId)();
};

// A row of the gfx type table. The object is created for a widget, while the effects function
// works on an optimized description and needs no gfx object.
struct SGfxTypeRow
{
    const char* name;
    CVlmGuiGfxType* (*create)(CVlmGuiWidget*);
    // May be null, in which case the record keeps the prepare member it was built with.
    bool (*defaultEffects)(SVlmGuiOptimizedDesc&);
};

// Until their classes exist, the widget types make plain widgets and the gfx types none; each row is
// replaced by the code that brings the class.
const SWidgetTypeRow kWidgetTypes[] = {
    {"widget", &CreateGuiWidget<CVlmGuiWidget>, &GetWidgetTypeId<CVlmGuiWidget>},
    {"margin_widget", &CreateGuiWidget<CVlmGuiMarginWidget>, &GetWidgetTypeId<CVlmGuiMarginWidget>},
    {"listbox", &CreateGuiWidget<CVlmGuiListbox>, &GetWidgetTypeId<CVlmGuiListbox>},
    {"window", &CreateGuiWidget<CVlmGuiWindow>, &GetWidgetTypeId<CVlmGuiWindow>},
    {"icon", &CreateGuiWidget<CVlmGuiIcon>, &GetWidgetTypeId<CVlmGuiIcon>},
    {"button", &CreateGuiWidget<CVlmGuiPushButton>, &GetWidgetTypeId<CVlmGuiPushButton>},
    {"button_group", &CreateGuiWidget<CVlmGuiButtonGroup>, &GetWidgetTypeId<CVlmGuiButtonGroup>},
    {"checkbutton", &CreateGuiWidget<CVlmGuiCheckButton>, &GetWidgetTypeId<CVlmGuiCheckButton>},
    {"editbox", &CreateGuiWidget<CVlmGuiEditbox>, &GetWidgetTypeId<CVlmGuiEditbox>},
    {"textbox", &CreateGuiWidget<CVlmGuiTextbox>, &GetWidgetTypeId<CVlmGuiTextbox>},
    {"scrollbar", &CreateGuiWidget<CVlmGuiScrollBar>, &GetWidgetTypeId<CVlmGuiScrollBar>},
    {"fixedgridbox", &CreateGuiWidget<CVlmGuiFixedGridBox>, &GetWidgetTypeId<CVlmGuiFixedGridBox>},
    {"dynamicgridbox", &CreateGuiWidget<CVlmGuiDynamicGridBox>, &GetWidgetTypeId<CVlmGuiDynamicGridBox>},
    {"overlappingitembox", &CreateGuiWidget<CVlmGuiOverlappingItemBox>,
     &GetWidgetTypeId<CVlmGuiOverlappingItemBox>},
    {"scrollarea", &CreateGuiWidget<CVlmGuiScrollArea>, &GetWidgetTypeId<CVlmGuiScrollArea>},
    {"tabbar", &CreateGuiWidget<CVlmGuiTabBar>, &GetWidgetTypeId<CVlmGuiTabBar>},
    {"stackedwidget", &CreateGuiWidget<CVlmGuiStackedWidget>, &GetWidgetTypeId<CVlmGuiStackedWidget>},
    {"tabwidget", &CreateGuiWidget<CVlmGuiTabWidget>, &GetWidgetTypeId<CVlmGuiTabWidget>},
    {"progressbar", &CreateGuiWidget<CVlmGuiProgressBar>, &GetWidgetTypeId<CVlmGuiProgressBar>},
    {"hbox", &CreateGuiWidget<CVlmGuiHBoxLayout>, &GetWidgetTypeId<CVlmGuiHBoxLayout>},
    {"vbox", &CreateGuiWidget<CVlmGuiVBoxLayout>, &GetWidgetTypeId<CVlmGuiVBoxLayout>},
    {"dropDown", &CreateGuiWidget<CVlmGuiDropdown>, &GetWidgetTypeId<CVlmGuiDropdown>},
    {"container", &CreateGuiWidget<CVlmGuiContainer>, &GetWidgetTypeId<CVlmGuiContainer>},
    {"flowcontainer", &CreateGuiWidget<CVlmGuiFlowContainer>, &GetWidgetTypeId<CVlmGuiFlowContainer>},
    {"colorpicker", &CreateGuiWidget<CVlmGuiColorPicker>, &GetWidgetTypeId<CVlmGuiColorPicker>},
    {"contextmenu", &CreateGuiWidget<CVlmGuiContextMenu>, &GetWidgetTypeId<CVlmGuiContextMenu>},
    {"dockable_container", &CreateGuiWidget<CVlmGuiDockableContainer>, &GetWidgetTypeId<CVlmGuiDockableContainer>},
    {"line", &CreateGuiWidget<CVlmGuiLine>, &GetWidgetTypeId<CVlmGuiLine>},
    {"zoomarea", &CreateGuiWidget<CVlmGuiZoomArea>, &GetWidgetTypeId<CVlmGuiZoomArea>},
    {"tools_table", &CreateGuiWidget<VlmTools::CVlmGuiToolsTable>, &GetWidgetTypeId<VlmTools::CVlmGuiToolsTable>},
    {"tree", &CreateGuiWidget<CVlmGuiTree>, &GetWidgetTypeId<CVlmGuiTree>},
    {"piechart", &CreateGuiWidget<CVlmGuiPieChart>, &GetWidgetTypeId<CVlmGuiPieChart>},
    {"pieslice", &CreateGuiWidget<CVlmGuiPieSlice>, &GetWidgetTypeId<CVlmGuiPieSlice>},
};

// The last column follows the family of the type: the four button types share CreateButtonEffects,
// the edit box and text box share CreateTextGfxTypeEffects, and the two progress bars and the pie
// slice have one each. The remaining types use the default. A new type belongs with the function
// that makes the effects its class relies on.
const SGfxTypeRow kGfxTypes[] = {
    {"icongfx", &CreateGuiGfxType<CVlmGuiGfxTypeImageSprite>, &CreateDefaultGfxTypeEffects},
    {"windowgfx", &CreateGuiGfxType<CVlmGuiGfxTypeWindow>, &CreateDefaultGfxTypeEffects},
    {"propstretchedicongfx", &CreateGuiGfxType<CVlmGuiGfxTypeProportionallyStretchedIcon>,
     &CreateDefaultGfxTypeEffects},
    {"buttongfx", &CreateGuiGfxType<CVlmGuiGfxTypePushButton>, &CVlmGuiGfxTypeButtonBase::CreateButtonEffects},
    {"framedbuttongfx", &CreateGuiGfxType<CVlmGuiGfxTypeFramedPushButton>,
     &CVlmGuiGfxTypeButtonBase::CreateButtonEffects},
    {"animatedbuttongfx", &CreateGuiGfxType<CVlmGuiGfxTypeAnimatedPushButton>,
     &CVlmGuiGfxTypeButtonBase::CreateButtonEffects},
    {"checkbuttongfx", &CreateGuiGfxType<CVlmGuiGfxTypeCheckButton>, &CVlmGuiGfxTypeButtonBase::CreateButtonEffects},
    {"editboxgfx", &CreateGuiGfxType<CVlmGuiGfxTypeEditbox>, &CreateTextGfxTypeEffects},
    {"textboxgfx", &CreateGuiGfxType<CVlmGuiGfxTypeTextbox>, &CreateTextGfxTypeEffects},
    {"linegfx", &CreateGuiGfxType<CVlmGuiGfxTypeLine>, &CreateDefaultGfxTypeEffects},
    {"nodelinegfx", &CreateGuiGfxType<CVlmGuiGfxTypeNodeLine>, &CreateDefaultGfxTypeEffects},
    {"progressbargfx", &CreateGuiGfxType<CVlmGuiGfxTypeProgressBar>, &CreateProgressBarEffects},
    {"framedprogressbargfx", &CreateGuiGfxType<CVlmGuiGfxTypeFrameProgressBar>,
     &CreateFramedProgressBarEffects},
    {"pieslicegfx", &CreateGuiGfxType<CVlmGuiGfxTypePieSlice>, &CVlmGuiGfxTypePieSlice::CreateDefaultEffects},
};

void RegisterGuiWidgetAndGfxTypes(CVlmGuiFactory& factory)
{
    for (const SWidgetTypeRow& row : kWidgetTypes)
    {
        // A fresh record for each row, so no field can carry over from the row before.
        SVlmGuiWidgetRegistration record;
        record.key = SVlmGuiRegistryKey(Token(row.name));
        record.create = row.create;
        // Calls the row's function here, so the record stores a plain number.
        record.widgetClassId = row.classId();
        factory.RegisterWidgetType(record);
    }
    for (const SGfxTypeRow& row : kGfxTypes)
    {
        SVlmGuiGfxTypeRegistration record;
        record.key = SVlmGuiRegistryKey(Token(row.name));
        record.create = row.create;
        // Without this check a row with no effects function would overwrite the record's own
        // prepare with null.
        if (row.defaultEffects)
            record.prepare = row.defaultEffects;
        factory.RegisterGfxType(record);
    }
    // This is a global, not part of the factory: running the registration for a second factory
    // sets the same function again. The lambda only adapts the signature, passing on the
    // description's properties, and captures nothing, so it does not tie the global to the life of
    // this factory.
    g_guiBackgroundEffectsCreator = [](SVlmGuiOptimizedDesc& description)
    { CreateBackgroundEffects(description.properties); };
}

// Properties whose file type is also their stored type. The list a name stands in decides its
// type, so moving a name to another list also changes what code must expect when it takes the
// property's value.
void RegisterGuiPlainProperties(CVlmGuiFactory& factory)
{
    RegisterGuiProperties<bool>(
        factory, {"accept_tabs",
                  "allow_outside",
                  "alwaystransparent",
                  "autoresize",
                  "autoresizescrollarea",
                  "autoresizeviewport",
                  "autospacing",
                  "bottomtotop",
                  "checked",
                  "clamp_pan_position",
                  "datamodel_reuse_widgets",
                  "distribute_visual_state",
                  "draggable",
                  "droptarget",
                  "enabled",
                  "expanded",
                  "flipdirection",
                  "fontitalic",
                  "highlightchecked",
                  "ignoreinvisible",
                  "inherit_data_context",
                  "inherit_visual_state",
                  "invertprogress",
                  "modal",
                  "movable",
                  "multiline",
                  "password",
                  "preferscrollwidgetsize",
                  "resizable",
                  "resizeparent",
                  "restrictparent_min",
                  "reuse_widgets",
                  "righttoleft",
                  "scissor",
                  "setitemsizefromcell",
                  "snap_to_pixels",
                  "tabfocusroot",
                  "tile_when_scaled",
                  "tooltip_enabled",
                  "trigger_on_create",
                  "visible"});
    // Signed, so these can hold negative values, unlike the two unsigned names that follow.
    RegisterGuiProperties<int32_t>(factory,
                                   {"datamodel_wrap", "disableframe", "downframe", "frame",
                                    "layoutstretchfactor_horizontal", "layoutstretchfactor_vertical",
                                    "maxhorizontalslots", "maxverticalslots", "overframe", "scripted_debug_id",
                                    "spriteborder_bottom", "spriteborder_left", "spriteborder_right",
                                    "spriteborder_top", "upframe"});
    RegisterGuiProperties<uint32_t>(factory, {"fontsize", "maxcharacters"});
    RegisterGuiProperties<float>(
        factory, {"alpha",      "alpha_recursive", "delay",      "duration",     "endangle",   "header_height",
                  "indent",     "initial_size",    "loopinterval", "margin_bottom", "margin_left", "margin_right",
                  "margin_top", "max",             "max_width",  "min",          "min_width",  "page",
                  "position_x", "position_y",      "rotate_uv",  "row_height",   "scale",      "spacing",
                  "startangle", "step",            "value",      "weight",       "wheelstep",  "zoom",
                  "zoom_max",   "zoom_min"});
    RegisterGuiProperties<CVector2f>(factory, {"from", "margin", "maximumsize", "minimumsize", "pan_position", "to",
                                               "tooltip_offset", "translate_uv"});
    // Kept apart from the other colours because the final argument lets each name of its list
    // repeat; merging the two calls would let "color" or "fontcolor" repeat as well. "shortcut" is
    // split from the other strings in the same way.
    RegisterGuiProperties<CColor>(factory, {"add_color"}, true);
    RegisterGuiProperties<CColor>(factory, {"bezier", "color", "cursorcolor", "fontcolor", "fonttintcolor",
                                            "selectioncolor", "tintcolor"});
    RegisterGuiProperties<CVector2i>(factory, {"framesize", "selectedindex", "spriteborder"});
    RegisterGuiProperties<CString>(factory, {"shortcut"}, true);
    // The signal names, such as "onpress_signal", are plain strings here. They are separate from
    // callbacks such as "onpressed", which go through RegisterGuiCallbackProperty.
    RegisterGuiProperties<CString>(factory,
                                   {"cursor", "effect", "effectname", "font", "name", "next", "ondoubleclick_signal",
                                    "onenter_signal", "onleave_signal", "onpress_signal", "onrelease_signal",
                                    "shaderfile", "url", "useragent", "widgetid"});
}

// Properties that need a reader of their own or are stored as something other than what the file
// holds. The choice of helper follows from that: RegisterGuiReadProperty when the reader gives the
// final value, RegisterGuiConvertedProperty when a string has to be turned into one.
void RegisterGuiValueProperties(CVlmGuiFactory& factory)
{
    // In field order: may repeat, and data statements allowed. Only the first differs from the
    // defaults.
    const SConvertedOptions repeat{true, true};
    RegisterGuiReadProperty<CVlmGuiPercentValue<2>>(factory, "position", &ReadGuiPercentVectorProperty,
                                                    &WriteGuiProperty<CVlmGuiPercentValue<2>>);
    RegisterGuiReadProperty<CVlmGuiPercentValue<2>>(factory, "size", &ReadGuiPercentVectorProperty,
                                                    &WriteGuiProperty<CVlmGuiPercentValue<2>>);
    // One percent value per statement instead of the pair that "position" and "size" take, and the
    // statement may be repeated to give several.
    for (const char* name : {"addcolumn", "addrow"})
        RegisterGuiReadProperty<CVlmGuiPercentValue<1>>(factory, name, &ReadGuiPercentProperty,
                                                        &WriteGuiProperty<CVlmGuiPercentValue<1>>, repeat);
    RegisterGuiReadProperty<CVlmArray<CString>>(factory, "taborder", &ReadGuiProperty<CVlmArray<CString>>,
                                                &WriteGuiProperty<CVlmArray<CString>>);

    RegisterGuiEnumProperties<VlmGui::EStackMode>(factory, {"stackmode"});
    RegisterGuiEnumProperties<VlmGui::EInheritVisibilityMode>(factory, {"inherit_visibility"});
    RegisterGuiEnumProperties<VlmGui::EAnchor>(factory, {"layoutanchor"});
    RegisterGuiEnumProperties<VlmGui::EModality>(factory, {"modality"});
    // Stored as a bare int32_t, yet still read as a string through the enum converter's int32_t
    // instance. Listing it with the plain int32_t properties would give it the number reader
    // instead.
    RegisterGuiEnumProperties<int32_t>(factory, {"focuspolicy"});
    RegisterGuiEnumProperties<VlmGui::ELayoutPolicy>(factory, {"layoutpolicy_horizontal", "layoutpolicy_vertical"});
    RegisterGuiEnumProperties<VlmGui::EScrollBarPolicy>(factory,
                                                        {"scrollbarpolicy_horizontal", "scrollbarpolicy_vertical"});
    RegisterGuiEnumProperties<VlmGui::EAlign>(factory, {"scrollbaralign_horizontal", "scrollbaralign_vertical"});
    RegisterGuiEnumProperties<VlmGui::EDirection>(factory, {"direction"});
    RegisterGuiEnumProperties<VlmGui::EElide>(factory, {"elide"});
    RegisterGuiEnumProperties<VlmGui::EFontWeight>(factory, {"fontweight"});
    RegisterGuiEnumProperties<VlmGui::EButtonTrigger>(factory, {"button_trigger"});
    RegisterGuiEnumProperties<VlmGui::EButtonIgnore>(factory, {"button_ignore"});
    RegisterGuiEnumProperties<VlmGui::EReorderOnMouse>(factory, {"reorder_on_mouse"});
    // These four share one converter and store an int32_t, unlike "layoutanchor" above, which is
    // stored as VlmGui::EAnchor. The two kinds are not interchangeable for code that asks for the
    // value by type.
    for (const char* name : {"parentanchor", "widgetanchor", "tooltip_parentanchor", "tooltip_widgetanchor"})
        RegisterGuiConvertedProperty<int32_t>(factory, name, &ConvertGuiWidgetAnchorProperty);
    RegisterGuiConvertedProperty<int32_t>(factory, "align", &ConvertGuiTextAlignmentProperty);
    RegisterGuiConvertedProperty<EMirror>(factory, "mirror", &ConvertGuiMirrorProperty);
    RegisterGuiConvertedProperty<uint8_t>(factory, "filter_mouse", &ConvertGuiFilterMouseProperty);

    for (const char* name : {"clicksound", "oversound"})
        RegisterGuiConvertedProperty<CVlmAudio2EventInfo*>(factory, name, &ConvertGuiSoundProperty);
    // Same converter and stored type as the two sounds above, but this one may occur more than
    // once, so it needs the options argument.
    RegisterGuiConvertedProperty<CVlmAudio2EventInfo*>(factory, "soundeffect", &ConvertGuiSoundProperty, repeat);
    // The stored type is the same as for the other sounds; only the converter differs, so these
    // can't simply join the loop above.
    for (const char* name : {"default_clicksound", "default_oversound"})
        RegisterGuiConvertedProperty<CVlmAudio2EventInfo*>(factory, name, &ConvertGuiDefaultSoundProperty);
    RegisterGuiConvertedProperty<int32_t>(factory, "gfxtype", &ConvertGuiGfxTypeProperty);
    RegisterGuiConvertedProperty<SVlmGuiDataModelCreation>(factory, "datamodel", &ConvertGuiDataModelProperty);
    // Read as ordinary strings and then dropped: the names stay valid in a file, but no value
    // reaches the optimized description. Unlike the file constructs below, their reader does
    // accept the text.
    for (const char* name : {"intersectionmask_texture", "text_validator"})
        RegisterGuiConvertedProperty<CString>(factory, name, &ConvertGuiDropProperty);
    for (const char* name : {"block", "blockoverride", "template", "using"})
        RegisterGuiFileConstruct(factory, name);
}

// Rows whose converters, readers or value types come with later code (sprites, tooltips, textures,
// data contexts, intersection masks, special properties): until then their values are kept as read.
// The localised texts keep their statements inside the text and convert themselves.
void RegisterGuiLaterProperties(CVlmGuiFactory& factory)
{
    // In field order: no repeat, and no data statement. The second value is the one that matters
    // here, since the first is already the default.
    const SConvertedOptions noStatement{false, false};
    RegisterGuiConvertedProperty<CVlmGuiImageSprite::ESpriteType>(factory, "spriteType", &ConvertSpriteTypeProperty);
    RegisterGuiConvertedProperty<CVlmGuiImageSprite::EBlendMode>(factory, "blend_mode", &ConvertBlendModeProperty);
    // The file gives a string, while the stored value is a counted pointer to the callback, so the
    // property shares ownership of it.
    RegisterGuiConvertedProperty<CVlmPtr<CVlmGuiTooltipCallback>>(factory, "tooltip_type", &ConvertTooltipTypeProperty);
    for (const char* name : {"tooltip_horizontalbehavior", "tooltip_verticalbehavior", "anchor_horizontalbehavior",
                             "anchor_verticalbehavior"})
        RegisterGuiConvertedProperty<VlmGui::EAnchorBehavior>(factory, name, &ConvertAnchorBehaviorProperty);
    RegisterGuiConvertedProperty<CString>(factory, "text", &ConvertGuiLocalizedTextProperty, noStatement);
    RegisterGuiConvertedProperty<CString>(factory, "tooltip", &ConvertGuiLocalizedTextProperty, noStatement);
    RegisterGuiConvertedProperty<CString>(factory, "tooltip_delayed", &ConvertGuiLocalizedTextProperty, noStatement);
    RegisterGuiConvertedProperty<CString>(factory, "default_format", &ConvertGuiLocalizedTextProperty, noStatement);
    for (const char* name : {"texture", "mask", "progresstexture", "noprogresstexture"})
        RegisterGuiConvertedProperty<CVlmPtr<SVlmGuiTexture>>(factory, name, &ConvertGuiTextureProperty);
    // The reverse of the defaults: several may stand in one description, but the value itself may
    // not come from a data statement.
    RegisterGuiConvertedProperty<SVlmGuiDataContext>(factory, "datacontext", &ConvertGuiDataContextProperty,
                                                      {true, false});
    // Filled by hand because the file holds a bool while the stored value is a counted mask
    // object. The convert helper would read a string, and the read helper would register one type
    // for both slots.
    SVlmGuiPropertyRegistration intersectionMask;
    intersectionMask.key = SVlmGuiRegistryKey(Token("intersectionmask"));
    intersectionMask.read = &ReadGuiProperty<bool>;
    intersectionMask.convert = &ConvertIntersectionMaskProperty;
    intersectionMask.write = &WriteGuiProperty<bool>;
    intersectionMask.dataStatementAllowed = true;
    intersectionMask.dataTypeIds[0] = GetDataTypeId<bool>();
    intersectionMask.dataTypeIds[1] = GetDataTypeId<CVlmPtr<CVlmGuiIntersectionMask>>();
    factory.RegisterProperty(intersectionMask);
    // Takes its own reader and writer because one value is a whole SFormatOverride rather than a
    // single string or number, and it may be repeated.
    RegisterGuiReadProperty<VlmGui::SFormatOverride>(factory, "format_override", &ReadGuiFormatOverrideProperty,
                                                     &WriteGuiFormatOverrideProperty, {true, true});
    // Filled by hand for the same reason as the intersection mask: the reader yields
    // SVlmGuiSpriteTexturesFile, and the converter turns that into a set holding counted texture
    // pointers. The writer works on the file form.
    SVlmGuiPropertyRegistration textures;
    textures.key = SVlmGuiRegistryKey(Token("textures"));
    textures.read = &ReadGuiSpriteTexturesProperty;
    textures.convert = &ConvertSpriteTexturesProperty;
    textures.write = &WriteGuiSpriteTexturesProperty;
    textures.dataStatementAllowed = true;
    textures.dataTypeIds[0] = GetDataTypeId<SVlmGuiSpriteTexturesFile>();
    textures.dataTypeIds[1] = GetDataTypeId<SVlmGuiSpriteTextures<CVlmPtr<SVlmGuiTexture>>>();
    factory.RegisterProperty(textures);
    // Sprites take constant buffers from code only: no reader, and no text form to write back.
    SVlmGuiPropertyRegistration constantBuffers;
    constantBuffers.key = SVlmGuiRegistryKey(Token("constantbuffers"));
    constantBuffers.convert = &ConvertGuiCopyProperty;
    constantBuffers.dataStatementAllowed = true;
    factory.RegisterProperty(constantBuffers);
    // Read as a bool and dropped on conversion, so it leaves nothing in the optimized description.
    // No writer is set, so the record offers no way to write it back.
    SVlmGuiPropertyRegistration recursive;
    recursive.key = SVlmGuiRegistryKey(Token("recursive"));
    recursive.read = &ReadGuiRecursiveProperty;
    recursive.convert = &ConvertGuiDropProperty;
    recursive.dataStatementAllowed = true;
    recursive.dataTypeIds[0] = GetDataTypeId<bool>();
    factory.RegisterProperty(recursive);
    // Unlike "recursive", this one has a real converter and a writer. Its type slots and its data
    // statement flag stay at the record's defaults.
    SVlmGuiPropertyRegistration recursiveDesc;
    recursiveDesc.key = SVlmGuiRegistryKey(Token("recursive_desc"));
    recursiveDesc.read = &ReadGuiRecursiveDescProperty;
    recursiveDesc.convert = &ConvertGuiRecursiveDescProperty;
    recursiveDesc.write = &WriteGuiRecursiveDescProperty;
    factory.RegisterProperty(recursiveDesc);
}

// Names whose value is a whole widget description, or a callback. The two nested lists differ only
// in the repeat flag, so a name's place decides whether a description may hold several of it, as
// with "state" or "column", or just one, as with "slider" or "header".
void RegisterGuiNestedAndCallbackProperties(CVlmGuiFactory& factory)
{
    for (const char* name : {"addtab", "animation", "background", "column", "end_sound", "modify_texture",
                             "soundparam", "start_sound", "state"})
        RegisterGuiNestedWidgetProperty(factory, Token(name), true);
    for (const char* name :
         {"active_item", "attachto", "buttonText", "cell", "columns", "content_widget", "dec_button",
          "even_row_widget", "expand_item", "expandButton", "header", "inc_button", "item", "list",
          "odd_row_widget", "scrollbar_horizontal", "scrollbar_vertical", "scrollwidget", "slider", "tabbar_widget",
          "tabbutton", "tabcontent", "tooltipwidget", "track", "viewportwidget", "zoomwidget"})
        RegisterGuiNestedWidgetProperty(factory, Token(name), false);
    // Only the token is registered for these; there is no reader, converter or type to choose, so
    // adding a callback means adding its name here.
    for (const char* name :
         {"on_finish",      "on_start",       "onchangefinish",        "onchangestart",         "onclick",
          "oncolorchanged", "oncoloredited",  "oncreate",              "oneditingfinished",     "onexpanded",
          "onitemclicked",  "onitemmoved",    "onitempressed",         "onitemreleased",        "onmouseenter",
          "onmousehierarchyenter", "onmousehierarchyleave", "onmouseleave", "onpressed", "onreleased",
          "onreturnpressed", "onrightclick", "onselectionchanged", "ontextchanged", "ontextedited", "ontoggled",
          "onvaluechanged"})
        RegisterGuiCallbackProperty(factory, Token(name));
}

// Exists for the side effect of its initialiser; nothing reads the value, hence the attribute. The
// call runs during static initialisation, when globals of other source files may not be
// constructed yet, so it only passes a function pointer on and leaves token lookups to the time
// the callback runs. It takes effect only if this object file is linked into the program.
[[maybe_unused]] const bool g_guiTypesListed = []
{
    AddGuiRegistrationCallback(-1, &RegisterGuiTypes);
    return true;
}();

} // namespace

// The steps fill separate groups of names, and none of them looks up what another has registered.
// It needs external linkage only for callers elsewhere; inside this file it is reached through the
// registration callback above.
void RegisterGuiTypes(CVlmGuiFactory& factory)
{
    RegisterGuiPlainProperties(factory);
    RegisterGuiValueProperties(factory);
    RegisterGuiLaterProperties(factory);
    RegisterGuiNestedAndCallbackProperties(factory);
    RegisterGuiWidgetAndGfxTypes(factory);
}

// Registers a property whose value is a child widget's description. It takes a token rather than a
// name, so callers must have looked the name up already.
bool RegisterGuiNestedWidgetProperty(CVlmGuiFactory& factory, int32_t tokenId, bool mayRepeat)
{
    SVlmGuiPropertyRegistration record;
    record.key = SVlmGuiRegistryKey(tokenId);
    // No reader, writer or type ids are set: the nestedWidget flag marks the value as a
    // description instead, and the converter expects to find an SVlmGuiResolvedDesc in the
    // property.
    record.convert = &ConvertGuiNestedWidgetProperty;
    record.nestedWidget = true;
    record.dataStatementAllowed = true;
    record.mayRepeat = mayRepeat;
    return factory.RegisterProperty(record);
}

// Passes the token straight on; the factory builds the record for a callback itself, so no
// converter or flags are given here. The result is whatever the factory reports.
bool RegisterGuiCallbackProperty(CVlmGuiFactory& factory, int32_t tokenId)
{
    return factory.RegisterCallbackProperty(tokenId);
}

// Turns a child's resolved description into an optimized one and adds it to the parent's optimized
// description under the same property. The parent's resolved description is not needed, so that
// parameter has no name.
bool ConvertGuiNestedWidgetProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                                    const SVlmGuiResolvedDesc&, SVlmGuiOptimizedDesc& optimized, bool mayRepeat)
{
    const SVlmGuiResolvedDesc* nested = GetGuiPropertyPointer<SVlmGuiResolvedDesc>(property);
    // Without a resolved description there is nothing to build from. The error is reported against
    // the property and the parent's optimized description is left untouched.
    if (!nested)
    {
        VLM_GUI_ERROR(property, "Missing widget description for nested widget property");
        return false;
    }
    SVlmGuiOptimizedDesc description(*nested);
    // This has to come before the add below, which hands the finished child to the parent. The
    // result is not used: with a null context, the child is added just as its constructor made it
    // from the resolved description.
    OptimizeGuiDesc(context, *nested, description);
    return AddConvertedGuiProperty(optimized, property, description, mayRepeat);
}

// The null test comes first, so a missing context gives false and leaves the optimized description
// unchanged instead of reaching for a factory. Otherwise the result is that of the factory's
// Optimize.
bool OptimizeGuiDesc(CVlmGuiContext* context, const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized)
{
    return context && context->GetFactory().Optimize(resolved, optimized);
}
