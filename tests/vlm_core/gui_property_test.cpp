/*
 * Checks how a GUI property names its source file, shares its source record and gives out its
 * typed value. The record is reference counted: copying a property adds a reference, while moving
 * it passes the existing one on.
 */
#include "vlm_core/vlm_gui_property.h"

#include <gtest/gtest.h>

#include "gui_debug_data.h"
#include "log_capture.h"

namespace
{

TEST(GuiPropertyTest, SourceFileNamesTheRecordOrSaysUnknown)
{
    SVlmGuiProperty property;
    EXPECT_EQ(GetGuiPropertySourceFile(property), "Unknown");
    property.debugData = MakeDebugData(nullptr, 3);
    // A record without a file gives an empty name; "Unknown" is kept for a property with no record
    // at all.
    EXPECT_EQ(GetGuiPropertySourceFile(property), "");
    property.debugData = MakeDebugData("gui/tollbeck.gui", 12);
    EXPECT_EQ(GetGuiPropertySourceFile(property), "gui/tollbeck.gui");
}

TEST(GuiPropertyTest, CopiesShareTheSourceAndMovesTakeIt)
{
    SVlmGuiProperty property;
    property.tokenId = 42;
    property.value.Set(CString("a value long enough for the heap"));
    property.debugData = MakeDebugData("gui/a.gui", 1);

    SVlmGuiProperty copy = property;
    EXPECT_EQ(property.debugData->GetRefCount(), 2);
    EXPECT_TRUE(copy == property);

    SVlmGuiProperty moved = std::move(copy);
    EXPECT_FALSE(copy.debugData);
    EXPECT_TRUE(copy.value.IsEmpty());
    // Still two: the move emptied copy and handed its reference to moved.
    EXPECT_EQ(property.debugData->GetRefCount(), 2);
    EXPECT_TRUE(moved == property);

    moved.tokenId = 43;
    // The token id takes part in equality, even when value and source match.
    EXPECT_FALSE(moved == property);
    moved = property;
    EXPECT_TRUE(moved == property);
}

TEST(GuiPropertyTest, TypedReadRefusesAnotherType)
{
    SVlmGuiProperty property;
    property.value.Set(5);
    property.debugData = MakeDebugData("gui/b.gui", 7);
    int asInt = 0;
    EXPECT_TRUE(GetGuiPropertyValue(property, asInt));
    EXPECT_EQ(asInt, 5);
    CLogCapture log;
    unsigned asUnsigned = 9;
    // The stored type must match exactly. An int of 5 is not converted to unsigned; the read logs
    // an error and leaves the output at 9.
    EXPECT_FALSE(GetGuiPropertyValue(property, asUnsigned));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "property has wrong type"));
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "gui/b.gui"));
    EXPECT_EQ(asUnsigned, 9u);
}

} // namespace
