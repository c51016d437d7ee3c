/*
 * Checks a palette that maps kind names to entries, with one table for widgets and one for gfx. An
 * entry's creator hands out a default description, which kinds registered with the same type
 * share. The creator asks whichever palette is current at the time of the call, so its result
 * depends on which palettes have been made and destroyed.
 */
#include <gtest/gtest.h>

#include "tests/vlm_gui/gui_file_test_support.h"
#include "vlm_gui/tools_gui/vlm_gui_webwindow.h"
#include "vlm_guieditor/gui_editor_default_properties.h"
#include "vlm_guieditor/widget_palette.h"

namespace
{
class WidgetPaletteTest : public CGuiTest
{
protected:
    WidgetPaletteTest() : palette(nullptr, context) { palette.RegisterBuiltInTypes(); }

    WidgetPalette palette;
};

// As the application's registration callback does it.
void RegisterWebWindowKinds(WidgetPalette& palette)
{
    palette.RegisterType<PaletteKinds::IconGfx>("webwindowgfx", &SetDefaultEffectSpriteProperties);
    palette.RegisterType<CVlmGuiWebWindow>("webwindow", &SetDefaultWidgetProperties);
}
} // namespace

TEST_F(WidgetPaletteTest, BuiltInKindsFillBothTablesAndOneDescriptionPerKind)
{
    EXPECT_EQ(palette.GetWidgetTypes().GetCount(), 33);
    EXPECT_EQ(palette.GetGfxTypes().GetCount(), 13);
    // The tables hold 33 + 13 = 46 names but only 45 descriptions, because "start_sound" and
    // "end_sound" share one.
    EXPECT_EQ(palette.GetDefaultDescCount(), 45);

    // This adds two names but only one description, 45 to 46: "webwindowgfx" has the type of
    // "icongfx". The shared description then carries the name registered last.
    RegisterWebWindowKinds(palette);
    EXPECT_EQ(palette.GetWidgetTypes().GetCount(), 34);
    EXPECT_EQ(palette.GetGfxTypes().GetCount(), 14);
    EXPECT_EQ(palette.GetDefaultDescCount(), 46);
    const SPaletteEntry* icon = palette.FindGfxType("icongfx");
    const SPaletteEntry* web = palette.FindGfxType("webwindowgfx");
    ASSERT_TRUE(icon && web);
    EXPECT_EQ(icon->typeId, web->typeId);
    ASSERT_NE(icon->creator(), nullptr);
    EXPECT_EQ(icon->creator(), web->creator());
    EXPECT_EQ(icon->creator()->name, CString("webwindowgfx"));
}

TEST_F(WidgetPaletteTest, KindsWithTwoNamesShareTheDescriptionOfTheLastName)
{
    const SPaletteEntry* start = palette.FindWidgetType("start_sound");
    const SPaletteEntry* end = palette.FindWidgetType("end_sound");
    ASSERT_TRUE(start && end);
    EXPECT_EQ(start->creator(), end->creator());
    EXPECT_EQ(start->creator()->name, CString("end_sound"));
    EXPECT_EQ(start->creator()->properties.GetSize(), 1);

    const SVlmGuiFileDesc* button = palette.FindWidgetType("button")->creator();
    EXPECT_EQ(button->name, CString("button"));
    EXPECT_FALSE(button->debugData) << "a default description is no node of a file";
}

TEST_F(WidgetPaletteTest, LookupsKeepTheTablesApartAndAreCaseSensitive)
{
    EXPECT_EQ(palette.FindGfxType("button"), nullptr);
    EXPECT_EQ(palette.FindWidgetType("buttongfx"), nullptr);
    EXPECT_NE(palette.FindWidgetType("dropDown"), nullptr);
    EXPECT_EQ(palette.FindWidgetType("dropdown"), nullptr);
}

TEST_F(WidgetPaletteTest, NamedTypesLeadToTheirNearestRegisteredBase)
{
    // "fancier_button" leads through "fancy_button" to "button", which is registered. "selfish" is
    // its own base, and "ping" and "pong" are each other's, so those searches never reach a
    // registered kind and must end with null.
    ReadGuiText(context,
                "types chain {\n"
                "  type fancy_button = button { }\n"
                "  type fancier_button = fancy_button { }\n"
                "  type selfish = selfish { }\n"
                "  type ping = pong { }\n"
                "  type pong = ping { }\n"
                "}\n",
                "gui/chain.gui", false);
    const SPaletteEntry* found = palette.FindWidgetType("fancier_button");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, CString("button"));
    for (const char* looping : {"selfish", "ping", "pong"})
        EXPECT_EQ(palette.FindWidgetType(looping), nullptr) << looping;
}

TEST_F(WidgetPaletteTest, CreatorsGiveNothingOnceThePaletteIsGone)
{
    // A copy of the entry, whose creator can still be called whatever becomes of the current
    // palette.
    SPaletteEntry entry = *palette.FindWidgetType("window");
    {
        WidgetPalette other(nullptr, context);
        EXPECT_EQ(entry.creator(), nullptr) << "the newest palette is the current one, and it is empty";
    }
    // Destroying the newer palette does not make the fixture's palette current again, although it
    // still exists. There is no current palette, so the creator gives null.
    EXPECT_EQ(entry.creator(), nullptr);
    EXPECT_EQ(GetCurrentPalette(), nullptr);
}
