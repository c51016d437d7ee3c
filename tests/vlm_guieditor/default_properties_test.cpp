/*
 * Checks the functions that fill a GUI description with default properties: which records they
 * leave, in what order, with which node ids and value types. Most tests fill a local description
 * and read it back through the small helpers at the top, which need no loaded GUI. The last test
 * loads the GUI, makes and enables an editor, gathers the default descriptions of the palette's
 * kinds and of six nested entries, and passes each record to the writer registered for its
 * property. The order of records is part of what is checked, so lists are compared whole.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vlm_core/script_test_support.h"
#include "tests/vlm_guieditor/gui_editor_test_support.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/parser/writer.h"
#include "vlm_core/vlm_color.h"
#include "vlm_guieditor/gui_editor_default_properties.h"
#include "vlm_guieditor/widget_palette.h"

namespace
{
// Keeps record order and duplicates, so one comparison with an expected list checks order, count
// and repeated records together.
std::vector<std::string> Names(const SVlmGuiFileDesc& description)
{
    std::vector<std::string> names;
    for (const SVlmGuiProperty& property : description.properties)
        names.push_back(GetTokenText(property.tokenId));
    return names;
}

// A record without debug data gives 0, so a missing id shows up as a 0 in the result instead of
// shortening it.
std::vector<uint64_t> Ids(const SVlmGuiFileDesc& description)
{
    std::vector<uint64_t> ids;
    for (const SVlmGuiProperty& property : description.properties)
        ids.push_back(property.debugData ? property.debugData->nodeId : 0);
    return ids;
}

// Returns the first record of that name, or null. The pointer leads into the description's own
// array, so it must not be used after records are added or removed.
const SVlmGuiProperty* Find(const SVlmGuiFileDesc& description, const char* name)
{
    for (const SVlmGuiProperty& property : description.properties)
        if (GetTokenText(property.tokenId) == name)
            return &property;
    return nullptr;
}

// Compared element by element, so a default added to the widget set has to be added here at the
// same position. The total of 60 ids expected below is two passes over these thirty names.
const std::vector<std::string> kWidgetSet = {"name",
                                             "size",
                                             "minimumsize",
                                             "maximumsize",
                                             "min_width",
                                             "max_width",
                                             "position",
                                             "enabled",
                                             "visible",
                                             "alwaystransparent",
                                             "scissor",
                                             "parentanchor",
                                             "widgetanchor",
                                             "modality",
                                             "focuspolicy",
                                             "layoutpolicy_horizontal",
                                             "layoutpolicy_vertical",
                                             "layoutstretchfactor_horizontal",
                                             "layoutstretchfactor_vertical",
                                             "shortcut",
                                             "tabfocusroot",
                                             "droptarget",
                                             "taborder",
                                             "tooltip",
                                             "tooltipwidget",
                                             "resizeparent",
                                             "allow_outside",
                                             "scale",
                                             "alpha",
                                             "alpha_recursive"};
} // namespace

TEST(GuiDefaultProperties, WidgetSetGivesThirtyRecordsInOrderWithFreshIdsEachTime)
{
    SVlmGuiFileDesc description;
    SetDefaultWidgetProperties(description);
    EXPECT_EQ(Names(description), kWidgetSet);
    // Copied before the second pass, because that pass replaces the records the ids are read from.
    const std::vector<uint64_t> first = Ids(description);

    SetDefaultWidgetProperties(description);
    EXPECT_EQ(Names(description), kWidgetSet);
    // A set drops duplicates, so 30 ids of the first pass and 30 of the second add up to 60 only
    // if none is repeated. Had the second pass kept the old records, the size would stay at 30.
    std::set<uint64_t> all(first.begin(), first.end());
    for (uint64_t id : Ids(description))
        all.insert(id);
    EXPECT_EQ(all.size(), 60u) << "every record of both passes has an id of its own";
    EXPECT_EQ(all.count(0), 0u);
}

TEST(GuiDefaultProperties, SettingAgainMovesToTheEndWithTheLaterValue)
{
    SVlmGuiFileDesc description;
    // "text" is not among the widget defaults, so it must keep both its place and its value.
    SetGuiDefault(description, "text", "kept");
    // False here and 0.5 below differ from the defaults true and 1.0, so the final checks can tell
    // a replaced value from a kept one.
    SetGuiDefault(description, "visible", false);
    // A repeatable property written twice ends up once.
    SetGuiDefault(description, "alpha", 0.5f);
    // Index 2 is "alpha", which makes the records text, visible, alpha, alpha before the defaults
    // are set.
    description.properties.Add(description.properties[2]);
    SetDefaultWidgetProperties(description);

    // Of the four records only "text" stays in front. The old "visible" and both "alpha" records
    // give way to the ones in the widget set's order, which makes 31 in all.
    std::vector<std::string> expected = {"text"};
    expected.insert(expected.end(), kWidgetSet.begin(), kWidgetSet.end());
    EXPECT_EQ(Names(description), expected);
    EXPECT_EQ(*Find(description, "text")->value.Get<CString>(), CString("kept"));
    EXPECT_TRUE(*Find(description, "visible")->value.Get<bool>());
    EXPECT_FLOAT_EQ(*Find(description, "alpha")->value.Get<float>(), 1.0f);
}

TEST(GuiDefaultProperties, LayeredSetsEndInTheirOwnOrder)
{
    SVlmGuiFileDesc state;
    SetDefaultStateProperties(state);
    EXPECT_EQ(Names(state),
              (std::vector<std::string>{"name", "next", "duration", "trigger_on_create", "alpha", "scale",
                                        "size", "position", "position_x", "position_y", "bezier"}));

    SVlmGuiFileDesc checkButton;
    SetDefaultCheckButtonProperties(checkButton);
    const std::vector<std::string> names = Names(checkButton);
    // Guards the read at size() - 2, which would wrap round to a huge index on a shorter list.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "gfxtype");
    EXPECT_EQ(names.back(), "checked");
    // Being second to last does not rule out another gfxtype further up, so the records are
    // counted as well.
    int gfxTypes = 0;
    for (const std::string& name : names)
        gfxTypes += name == "gfxtype";
    EXPECT_EQ(gfxTypes, 1);
    EXPECT_EQ(*Find(checkButton, "gfxtype")->value.Get<CString>(), CString("checkbuttongfx"));
}

TEST(GuiDefaultProperties, EachValueKeepsTheTypeItsSetGives)
{
    SVlmGuiFileDesc widget;
    SetDefaultWidgetProperties(widget);
    SVlmGuiFileDesc attach;
    SetDefaultAttachToProperties(attach);
    SVlmGuiFileDesc animation;
    SetDefaultAnimationProperties(animation);
    SVlmGuiFileDesc entry;
    SetDefaultAnimationEntryProperties(entry);

    // Keywords as the readers keep them, to be converted by the widgets.
    const struct
    {
        // A reference to one of the locals above, so those descriptions must outlive the table.
        const SVlmGuiFileDesc& description;
        const char* name;
        const char* text;
    } keywords[] = {
        {widget, "parentanchor", "top|left"}, {widget, "widgetanchor", "top|left"},
        {attach, "parentanchor", "top|left"}, {attach, "widgetanchor", "top|left"},
        {attach, "stackmode", "none"},        {attach, "inherit_visibility", "yes"},
    };
    for (const auto& k : keywords)
    {
        // Get gives null when the value holds another type, so the null check tests the type and
        // the comparison after it tests the text.
        const CString* text = Find(k.description, k.name)->value.Get<CString>();
        ASSERT_NE(text, nullptr) << k.name;
        EXPECT_EQ(*text, CString(k.text)) << k.name;
    }
    using Pixels = CVlmGuiPercentValue<2, float>;
    // Two names in three descriptions make six checks, since the widget, animation and animation
    // entry sets must agree on the type of both.
    for (const char* name : {"size", "position"})
        for (const SVlmGuiFileDesc* description : {&widget, &animation, &entry})
        {
            const Pixels* value = Find(*description, name)->value.Get<Pixels>();
            ASSERT_NE(value, nullptr) << name;
            EXPECT_EQ(*value, Pixels()) << name;
        }
    EXPECT_TRUE(Find(widget, "taborder")->value.Get<CVlmArray<CString>>()->IsEmpty());
    EXPECT_TRUE(Find(widget, "tooltipwidget")->value.Get<SVlmGuiFileDesc>()->properties.IsEmpty());

    SVlmGuiFileDesc editBox;
    SetDefaultEditBoxProperties(editBox);
    EXPECT_EQ(*Find(editBox, "maxcharacters")->value.Get<uint32_t>(), 50000u);
}

// The GUI's readers store colours as CColor and a drop-down's selection as CVector2i; a default of
// another type would be refused by the widgets and left out of a saved file.
TEST(GuiDefaultProperties, ColoursAndTheSelectionHaveTheTypesTheGuiStores)
{
    const struct
    {
        void (*set)(SVlmGuiFileDesc&);
        const char* property;
        CColor colour;
    } colours[] = {
        {&SetDefaultPieSliceProperties, "color", {1, 1, 1, 1}},
        {&SetDefaultSpriteProperties, "color", {1, 1, 1, 1}},
        {&SetDefaultAnimationProperties, "bezier", {0, 0, 0, 0}},
        {&SetDefaultStateEntryProperties, "bezier", {0, 0, 0, 0}},
        {&SetDefaultTextGfxProperties, "fontcolor", {1, 1, 1, 1}},
        {&SetDefaultTextGfxProperties, "fonttintcolor", {1, 1, 1, 1}},
        {&SetDefaultTextGfxProperties, "selectioncolor", {0.4f, 0.4f, 0.4f, 0.5f}},
        {&SetDefaultTextGfxProperties, "cursorcolor", {1, 1, 1, 1}},
    };
    for (const auto& c : colours)
    {
        // A fresh description for each row, so a record left by one set cannot satisfy the check
        // of another.
        SVlmGuiFileDesc description;
        c.set(description);
        const SVlmGuiProperty* record = Find(description, c.property);
        ASSERT_NE(record, nullptr) << c.property;
        const CColor* colour = record->value.Get<CColor>();
        ASSERT_NE(colour, nullptr) << c.property;
        EXPECT_EQ(*colour, c.colour) << c.property;
    }
    // Checked apart from the table because its value is a pair of integers and not a colour.
    SVlmGuiFileDesc dropDown;
    SetDefaultDropDownProperties(dropDown);
    const CVector2i* selected = Find(dropDown, "selectedindex")->value.Get<CVector2i>();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(*selected, CVector2i(0, 0));
}

namespace
{
using GuiDefaultsAgainstTheRegistry = CGuiEditorFilesTest;
} // namespace

// A default is what "+" adds and a save writes: each must be a property the GUI registers, holding
// the type its registration writes (a nested description where the property is one), or it is
// refused and left out of the file.
TEST_F(GuiDefaultsAgainstTheRegistry, EveryDefaultOfEveryKindIsAcceptedByItsPropertysRegisteredType)
{
    LoadGui();
    MakeEditor();
    // The first enabling makes the nested entries' defaults.
    editor->Enable();
    // Pairs a label for failure messages with a borrowed description, which is not freed here.
    std::vector<std::pair<std::string, const SVlmGuiFileDesc*>> kinds;
    const WidgetPalette& palette = editor->GetPalette();
    for (const WidgetPalette::Table* table : {&palette.GetWidgetTypes(), &palette.GetGfxTypes()})
        for (const auto* entry = table->Begin(); entry != table->End(); entry = table->Next(entry))
        {
            const SPaletteEntry& kind = entry->GetValue();
            // A kind without a creator is kept as null instead of being skipped, so the null check
            // below fails and names it.
            kinds.push_back({kind.name.c_str(), kind.creator ? kind.creator() : nullptr});
        }
    // Without this count an empty palette would pass, as the loops would have nothing to check. It
    // must follow when a kind is added to or taken from the palette.
    EXPECT_EQ(kinds.size(), 46u) << "every built-in kind";
    // These are looked up by element token instead of through the palette tables, and the lookup
    // has to come after Enable.
    for (const char* element :
         {"state", "start_sound", "end_sound", "animation", "modify_texture", "soundparam"})
        kinds.push_back(
            {std::string(element) + " entry", editor->FindDefaultDescription(LookupToken(element))});

    CVlmGuiFactory& factory = context->GetFactory();
    for (const auto& [kind, defaults] : kinds)
    {
        ASSERT_NE(defaults, nullptr) << kind;
        EXPECT_FALSE(defaults->properties.IsEmpty()) << kind;
        for (const SVlmGuiProperty& property : defaults->properties)
        {
            const std::string name = GetTokenText(property.tokenId);
            const SVlmGuiPropertyRegistration* record = factory.FindProperty(property.tokenId);
            ASSERT_NE(record, nullptr) << kind << ": " << name;
            // Each record gets its own output, so one writer's text cannot affect the next. The
            // text is not read; the writer's return value is what counts.
            COutputFile output;
            CWriter writer(output.GetFile());
            // A registration with a writer decides by that writer's result. One without a writer
            // accepts just a nested description, and only if it is registered as a nested widget:
            // a float there gives false, and so does a description under a property that is not
            // nested.
            const bool accepted = record->write.empty()
                                      ? record->nestedWidget && property.value.Holds<SVlmGuiFileDesc>()
                                      : record->write(factory, writer, property);
            EXPECT_TRUE(accepted) << kind << ": " << name;
        }
    }
    editor->Disable();
}
