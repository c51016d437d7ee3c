// The GUI editor's property rows: the registry the first enable fills, what each row offers, how rows
// read and write a description by its node id, and the image files the texture rows offer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/vlm_guieditor/gui_editor_test_support.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/virtualfilesystem_listings.h"
#include "vlm_font/vlm_font.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/tools_gui/tools_gui_context.h"
#include "vlm_gui/tools_gui/tools_search_widget.h"
#include "vlm_guieditor/gui_editor_property_rows.h"

namespace
{
using VlmTools::CSearch;
using VlmTools::CVlmProperty;
using VlmTools::CVlmValue;
using VlmTools::SSearchList;
using Percent1 = CVlmGuiPercentValue<1, float>;
using Percent2 = CVlmGuiPercentValue<2, float>;
using SearchListValue = VlmTools::CVlmStoredValue<CVlmPtr<SSearchList>>;
using Texts = std::vector<std::string>;

// The outer widget has two named children. "row" is the description most tests edit, and "gone"
// exists so one test can delete it. Neither child has any record but its name, so a test that
// needs an existing value must store it first.
constexpr const char* kFixture = "widget = {\n"
                                 "  name = \"top\"\n"
                                 "  widget = { name = \"row\" }\n"
                                 "  widget = { name = \"gone\" }\n"
                                 "}\n";

// The type name the tools property list picks a row's widget by.
template <typename T>
bool Holds(const CVlmProperty::CContext* context)
{
    // A pointer cast gives null on a mismatch, so a row of another type answers false instead of
    // throwing, and so does a row without a context.
    return dynamic_cast<const CVlmValue<T>*>(context) != nullptr;
}
// Search lists are tried first, through their stored pointer type. The other casts are all made
// while the table is built, and the first one that held gives the name. A context that fits none
// yields "?", which shows up as a readable mismatch in the caller's comparison.
std::string TypeNameOf(const CVlmProperty& row)
{
    const CVlmProperty::CContext* context = row.GetContext().Get();
    if (dynamic_cast<const SearchListValue*>(context))
        return "searchlist";
    const std::pair<const char*, bool> names[] = {
        {"float", Holds<float>(context)},
        {"bool", Holds<bool>(context)},
        {"int", Holds<int>(context)},
        {"uint", Holds<unsigned int>(context)},
        {"cstring", Holds<CString>(context)},
        {"vec2f", Holds<CVector2f>(context)},
        {"vec2i", Holds<CVector2i>(context)},
        {"ccolor", Holds<CColor>(context)},
        {"percent_vec2f", Holds<Percent2>(context)},
        {"percent_vec1f", Holds<Percent1>(context)},
    };
    for (const auto& [name, held] : names)
        if (held)
            return name;
    return "?";
}

// The cast is to a reference, so calling this on a row that isn't a search list throws
// std::bad_cast. Check TypeNameOf first where the kind of row is itself under test.
SSearchList& ListOf(const CVlmProperty& row)
{
    return *dynamic_cast<SearchListValue&>(*row.GetContext()).Get();
}

// Runs the list's provider again on each call and keeps only the texts, in the order the provider
// added them. Comparisons against the result are therefore sensitive to order.
Texts Offered(const CVlmProperty& row)
{
    CVlmArray<SSearchList::SEntry> entries;
    ListOf(row).provider(entries);
    Texts texts;
    for (const SSearchList::SEntry& entry : entries)
        texts.push_back(entry.text);
    return texts;
}

class GuiEditorPropertyRows : public CGuiEditorFixtureTest
{
protected:
    GuiEditorPropertyRows() : CGuiEditorFixtureTest(kFixture) {}

    void SetUp() override
    {
        CGuiEditorFixtureTest::SetUp();
        // The global has to point at this fixture's context before Enable runs, because the first
        // Enable fills the registry that Row reads from.
        ToolsGuiContext = context;
        editor->Enable();
    }
    void TearDown() override
    {
        // Cleared before the base teardown, so the global never outlasts the fixture whose context
        // it points to.
        ToolsGuiContext = nullptr;
        CGuiEditorFixtureTest::TearDown();
    }

    // Builds a row the way the editor does, by looking the creator up in the registry and handing
    // it a node id, not a pointer. That is what lets a row outlive its description. The property
    // must be registered and the description must still be in the tree. The check is an EXPECT
    // because gtest's ASSERT macros need a function that returns void.
    CVlmProperty Row(const char* property, const char* description = "row")
    {
        const CGuiEditor::PropertyRowCreator* creator = editor->FindPropertyRow(LookupToken(property));
        EXPECT_NE(creator, nullptr) << property;
        return (*creator)(IdOf(*Named(description)));
    }
    template <typename T>
    CVlmValue<T>& Value(const CVlmProperty& row)
    {
        // T must be exactly the type the row was created with. A wrong T throws std::bad_cast and
        // fails the test at once.
        return dynamic_cast<CVlmValue<T>&>(*row.GetContext());
    }
    // Stores a starting value on "row" and then empties the change list, so later counts include
    // only what the row itself recorded. Callers spell T out, as in Give<CString>("alpha",
    // "half"), because the literal alone would not deduce to CString.
    template <typename T>
    void Give(const char* property, const T& value)
    {
        editor->SetProperty<T>(*Named("row"), value, LookupToken(property), false);
        editor->ClearChanges();
    }
};

TEST_F(GuiEditorPropertyRows, TheFirstEnableRegistersEveryRowWithItsTypeLabelAndTooltip)
{
    // Keys are the names TypeNameOf returns, so moving a property to another key changes the type
    // its row is expected to have.
    const std::map<std::string, Texts> typed = {
        {"float",
         {"value", "duration", "delay", "alpha", "alpha_recursive", "position_x", "position_y", "rotate_uv",
          "min_width", "max_width", "scale"}},
        {"bool",
         {"trigger_on_create", "visible", "enabled", "alwaystransparent", "scissor", "tabfocusroot",
          "droptarget", "resizeparent", "allow_outside", "ignore_gui_scale", "ignore_gui_scale_position",
          "flipdirection", "autoresize", "fontitalic", "multiline", "snap_to_pixels", "inherit_visual_state",
          "distribute_visual_state", "intersectionmask"}},
        {"int",
         {"spriteborder_top", "spriteborder_bottom", "spriteborder_left", "spriteborder_right",
          "layoutstretchfactor_horizontal", "layoutstretchfactor_vertical", "frame", "upframe", "downframe",
          "overframe", "disableframe", "maxhorizontalslots", "maxverticalslots"}},
        {"uint", {"fontsize", "maxcharacters"}},
        {"cstring",
         {"on_finish", "on_start", "name", "shortcut", "gfxtype", "effect", "effectname", "tooltip", "text",
          "onpress_signal", "onenter_signal", "onleave_signal", "onrelease_signal", "ondoubleclick_signal",
          "shaderfile", "next", "soundeffect"}},
        {"vec2f", {"translate_uv", "minimumsize", "maximumsize"}},
        {"vec2i", {"framesize", "spriteborder"}},
        {"ccolor", {"bezier", "color", "fonttintcolor", "selectioncolor", "cursorcolor", "fontcolor"}},
        {"percent_vec2f", {"position", "size"}},
        {"percent_vec1f", {"addcolumn", "addrow"}},
    };
    // These two lists differ only in the search widget their rows must carry: "search_compact" for
    // this one and "search" for the next.
    const Texts compactChoices = {"widgetanchor",
                                  "parentanchor",
                                  "align",
                                  "mirror",
                                  "fontweight",
                                  "modality",
                                  "focuspolicy",
                                  "elide",
                                  "layoutpolicy_horizontal",
                                  "layoutpolicy_vertical",
                                  "layoutanchor",
                                  "stackmode",
                                  "inherit_visibility",
                                  "direction",
                                  "scrollbarpolicy_horizontal",
                                  "scrollbarpolicy_vertical",
                                  "scrollbaralign_horizontal",
                                  "scrollbaralign_vertical",
                                  "spriteType",
                                  "button_trigger",
                                  "reorder_on_mouse",
                                  "blend_mode",
                                  "font"};
    const Texts fullChoices = {"clicksound", "oversound", "texture", "progresstexture", "noprogresstexture"};

    int count = 0;
    for (const auto& [type, properties] : typed)
        for (const std::string& property : properties)
        {
            const CVlmProperty row = Row(property.c_str());
            EXPECT_EQ(TypeNameOf(row), type) << property;
            EXPECT_EQ(row.GetLabel(), property.c_str());
            EXPECT_EQ(row.GetTooltip(), ("gui_editor_property_" + property).c_str());
            EXPECT_EQ(row.GetColor(), CVector4f(1.0f, 1.0f, 1.0f, 1.0f));
            ++count;
        }
    // 11 float, 19 bool, 13 int, 2 uint, 17 cstring, 3 vec2f, 2 vec2i, 6 ccolor and 2 of each
    // percent type make 77. A property added to or dropped from the table must change this number
    // too.
    EXPECT_EQ(count, 77);
    for (const Texts* choices : {&compactChoices, &fullChoices})
        for (const std::string& property : *choices)
        {
            const CVlmProperty row = Row(property.c_str());
            // Fatal, since ListOf throws on a row that isn't a search list.
            ASSERT_EQ(TypeNameOf(row), "searchlist") << property;
            EXPECT_EQ(row.GetLabel(), property.c_str());
            EXPECT_EQ(row.GetTooltip(), ("gui_editor_property_" + property).c_str());
            ASSERT_NE(ListOf(row).search, nullptr);
            EXPECT_EQ(ListOf(row).search->GetWidget()->GetWidgetName(),
                      choices == &compactChoices ? "search_compact" : "search")
                << property;
            ++count;
        }
    // The 77 typed rows plus 23 compact and 5 full choices.
    EXPECT_EQ(count, 105);
    // The loops prove that each listed property is registered. Equal totals prove the reverse, so
    // a newly registered row fails here until it is added to one of the tables.
    EXPECT_EQ(editor->GetPropertyRowCount(), 105);

    // The same first enable also gives these elements default descriptions holding at least one
    // property. "alpha" has a row but no default description, so the two lookups are separate.
    for (const char* element :
         {"state", "start_sound", "end_sound", "animation", "modify_texture", "soundparam"})
    {
        const SVlmGuiFileDesc* defaults = editor->FindDefaultDescription(LookupToken(element));
        ASSERT_NE(defaults, nullptr) << element;
        EXPECT_GT(defaults->properties.GetSize(), 0) << element;
    }
    EXPECT_EQ(editor->FindDefaultDescription(LookupToken("alpha")), nullptr);

    // The creator's address is kept across a disable and enable. The same pointer afterwards shows
    // the entry was not rebuilt, which an unchanged count alone would not reveal.
    const CGuiEditor::PropertyRowCreator* alpha = editor->FindPropertyRow(LookupToken("alpha"));
    editor->Disable();
    editor->Enable();
    EXPECT_EQ(editor->GetPropertyRowCount(), 105) << "a second enable adds none";
    EXPECT_EQ(editor->FindPropertyRow(LookupToken("alpha")), alpha);
}

TEST_F(GuiEditorPropertyRows, FixedChoiceRowsOfferTheirOwnTexts)
{
    // Three vertical and three horizontal words give nine pairs. Each pair is offered in both
    // orders, such as "top|left" and "left|top", which makes 18, and "center" brings it to 19.
    const Texts alignments = {"top|left",        "top|right",       "top|hcenter",  "vcenter|left",
                              "vcenter|right",   "vcenter|hcenter", "bottom|left",  "bottom|right",
                              "bottom|hcenter",  "left|top",        "left|bottom",  "left|vcenter",
                              "right|top",       "right|vcenter",   "right|bottom", "hcenter|top",
                              "hcenter|vcenter", "hcenter|bottom",  "center"};
    const struct
    {
        const char* property;
        Texts texts;
    } cases[] = {
        {"widgetanchor", alignments},
        {"parentanchor", alignments},
        {"align", alignments},
        {"layoutpolicy_horizontal", {"fixed", "growing", "shrinking", "preferred", "expanding"}},
        {"layoutpolicy_vertical", {"fixed", "growing", "shrinking", "preferred", "expanding"}},
        {"scrollbarpolicy_horizontal", {"as_needed", "always_off", "always_on"}},
        {"scrollbaralign_horizontal", {"noalign", "top", "bottom"}},
        // A vertical bar aligns to a side.
        {"scrollbaralign_vertical", {"noalign", "left", "right"}},
        {"reorder_on_mouse", {"never", "PressTop", "PressBottom", "ReleaseTop", "ReleaseBottom"}},
        {"clicksound", {}},
        {"oversound", {}},
    };
    // The vectors are compared whole, so a reordered, missing or extra text fails. The two sound
    // rows are still search lists, but their providers add nothing here.
    for (const auto& c : cases)
        EXPECT_EQ(Offered(Row(c.property)), c.texts) << c.property;
    EXPECT_EQ(alignments.size(), 19u);

    CVlmArray<SSearchList::SEntry> fonts;
    ListFontEntries(fonts, nullptr);
    EXPECT_EQ(fonts.GetSize(), 0) << "no font context, no names";
}

// Give leaves the change list empty, so the single change counted below comes from setting 7 over
// 3. Get<int> on the record returns null for any other stored type, which is how the test sees
// that the value was not converted on the way.
TEST_F(GuiEditorPropertyRows, AnIntRowReadsAndWritesAnInt)
{
    Give<int>("spriteborder_top", 3);
    const CVlmProperty row = Row("spriteborder_top");
    EXPECT_EQ(Value<int>(row).Get(), 3);
    Value<int>(row).Set(7);
    const SVlmGuiProperty* record =
        FindGuiProperty(Named("row")->properties, LookupToken("spriteborder_top"));
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->value.Get<int>(), nullptr) << "still an integer";
    EXPECT_EQ(*record->value.Get<int>(), 7);
    EXPECT_EQ(editor->GetChanges().GetSize(), 1);
    Value<int>(row).Set(7);
    EXPECT_EQ(editor->GetChanges().GetSize(), 1) << "an equal value records nothing";
}

// The record holds the text "half" while the row works in floats. Reading finds no float and gives
// 0, and writing 0.25 has to drop the old record and add a new one. That makes two changes, where
// a write of the matching type records one.
TEST_F(GuiEditorPropertyRows, ARowOverAnotherTypeReadsZeroAndReplacesTheRecordInTwoChanges)
{
    Give<CString>("alpha", "half");
    const CVlmProperty row = Row("alpha");
    EXPECT_EQ(Value<float>(row).Get(), 0.0f);
    Value<float>(row).Set(0.25f);
    EXPECT_EQ(editor->GetChanges().GetSize(), 2) << "the removal and the addition";
    const SVlmGuiProperty* record = FindGuiProperty(Named("row")->properties, LookupToken("alpha"));
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->value.Get<float>(), nullptr);
    EXPECT_EQ(*record->value.Get<float>(), 0.25f);
}

// The rows are created while "gone" still exists, because Row needs the description to find its
// id. After the deletion that id leads nowhere, so reads fall back to the type's default value and
// writes have no effect.
TEST_F(GuiEditorPropertyRows, ARowOfADeletedDescriptionReadsZeroAndIgnoresWrites)
{
    Give<float>("alpha", 0.5f);
    const CVlmProperty alpha = Row("alpha", "gone");
    const CVlmProperty text = Row("text", "gone");
    const CVlmProperty size = Row("size", "gone");
    const CVlmProperty direction = Row("direction", "gone");
    editor->DeleteDescription(IdOf(*Named("gone")));
    ASSERT_EQ(Named("gone"), nullptr);
    // Taken after the deletion, so whatever the deletion itself recorded is not blamed on the
    // writes below.
    const int changes = editor->GetChanges().GetSize();

    EXPECT_EQ(Value<float>(alpha).Get(), 0.0f);
    EXPECT_EQ(Value<CString>(text).Get(), "");
    EXPECT_EQ(Value<Percent2>(size).Get(), Percent2());
    Value<float>(alpha).Set(1.0f);
    Value<CString>(text).Set("x");
    ListOf(direction).Choose("vertical");
    EXPECT_EQ(editor->GetChanges().GetSize(), changes);
}

TEST_F(GuiEditorPropertyRows, AChoiceRowStartsAtTheCurrentTextAndRecordsOneChangePerNewChoice)
{
    // Both values are stored before any row is created, so the lists have a current record to
    // start from. The float under "font" covers a record of the wrong type, and "texture" covers a
    // missing one.
    Give<CString>("direction", "vertical");
    Give<float>("font", 2.0f);
    EXPECT_EQ(ListOf(Row("direction")).GetSelectedText(), "vertical");
    EXPECT_EQ(ListOf(Row("font")).GetSelectedText(), "") << "a record that is no text";
    EXPECT_EQ(ListOf(Row("texture")).GetSelectedText(), "") << "no record";

    // The row stays in a local because the list reference is reached through its context and is
    // used over several statements.
    const CVlmProperty row = Row("direction");
    SSearchList& list = ListOf(row);
    list.Choose("vertical");
    EXPECT_EQ(editor->GetChanges().GetSize(), 0) << "the same text";
    list.Choose("horizontal");
    // Fatal, because the next line indexes the first change.
    ASSERT_EQ(editor->GetChanges().GetSize(), 1);
    EXPECT_EQ(*editor->GetChanges()[0].newValue.Get<CString>(), "horizontal");
    EXPECT_EQ(editor->GetDescriptionProperty<CString>(IdOf(*Named("row")), LookupToken("direction")),
              "horizontal");
}

TEST_F(GuiEditorPropertyRows, TextureRowsOfferTheImagesFoundAtTheFirstEnable)
{
    // SetUp has already enabled the editor, so this file appears after the rows' image list was
    // gathered.
    user.Write("gfx/later.png", "x");
    CVlmArray<CString> now;
    GetTextureFileList(now);
    // Without this check, the zero counts below could simply mean the file was never visible. A
    // fresh listing finds it, so its absence from the rows shows they keep the earlier list.
    ASSERT_NE(now.Find("gfx/later.png"), -1) << "the file system sees it";
    for (const char* property : {"texture", "progresstexture", "noprogresstexture"})
    {
        const Texts offered = Offered(Row(property));
        EXPECT_EQ(std::count(offered.begin(), offered.end(), "gfx/later.png"), 0) << property;
    }
}

TEST(GuiEditorTextureList, OnlyLowerCaseImageExtensionsAreOfferedInListingOrder)
{
    CTempFolder files;
    // Two of the five names should be offered. "a.DDS" has an upper-case extension, "b.bmp" is not
    // an offered image type, and "f.jpg.txt" ends in .txt despite the .jpg inside it.
    for (const char* name : {"a.DDS", "b.bmp", "c.png", "d/e.dds", "f.jpg.txt"})
        files.Write(name, "x");
    ASSERT_FALSE(StartTestVfs(files).empty());
    TVfsFileList listed;
    // The full listing must be taken while the file system is running, as it is the reference for
    // the order check below.
    ListFiles("", listed);
    CVlmArray<CString> out;
    // A leftover entry, to show that the function replaces the array's contents instead of adding
    // to them.
    out.Add("stale");
    GetTextureFileList(out);
    StopTestVfs();

    // The program's own data folder is mounted too; its images come in the listing as well.
    int previous = -1;
    // Each offered path must sit at a higher index in the full listing than the one before it.
    // Starting at -1 lets index 0 pass, and the strict comparison also rejects a path offered
    // twice: indices 2, 5, 5 would fail at the third.
    for (const CString& path : out)
    {
        const auto at = std::find(listed.begin(), listed.end(), path);
        ASSERT_NE(at, listed.end()) << path.c_str();
        EXPECT_GT(at - listed.begin(), previous) << "listing order";
        previous = static_cast<int>(at - listed.begin());
    }
    // Checked by membership, not as an exact list, because images from the mounted data folder may
    // be present as well.
    for (const char* offered : {"c.png", "d/e.dds"})
        EXPECT_NE(out.Find(offered), -1) << offered;
    for (const char* left : {"a.DDS", "b.bmp", "f.jpg.txt", "stale"})
        EXPECT_EQ(out.Find(left), -1) << left;

    // The array still holds the images found above, so a size of 0 shows it is emptied even when
    // there is nothing to list.
    GetTextureFileList(out);
    EXPECT_EQ(out.GetSize(), 0) << "a file system not started lists nothing";
}
class GuiEditorFontEntries : public CGuiTest
{
};

TEST_F(GuiEditorFontEntries, FontEntriesAreTheFontContextsNamesInItsOrder)
{
    FontContextFONT* fonts = CreateFontContext("english");
    // Registered in the reverse of the expected order, so the result below can't be mistaken for
    // registration order.
    for (const char* name : {"mono", "default"})
    {
        SFontDesc font;
        font.name = name;
        RegisterFont(fonts, font, false);
    }
    CVlmGuiContext* withFonts = new CVlmGuiContext(fonts, &mouse, &keyboard);
    CVlmArray<SSearchList::SEntry> entries;
    // Unlike the texture list, font entries are added behind what the array already holds, so this
    // one must survive in first place.
    entries.Add({"kept", ""});
    ListFontEntries(entries, withFonts);
    Texts names;
    for (const SSearchList::SEntry& entry : entries)
    {
        names.push_back(entry.text.c_str());
        EXPECT_EQ(entry.description, "");
    }
    EXPECT_EQ(names, (Texts{"kept", "default", "mono"})) << "appended in the font context's name order";
    // The GUI context was built on the font context, so it is destroyed first.
    DestroyGuiContext(withFonts);
    DestroyFontContext(fonts);
}
} // namespace
