// Widget descriptions: the duplicate rule across properties, data properties and callbacks, child
// paths, names, file-form equality, and a window read, converted and written back whole.
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_gui/gui_vocabulary_support.h"
#include "vlm_core/parser/writer.h"
#include "vlm_gui/vlm_gui_type_registry.h"

namespace
{

// Builds a description that has just a name and children, which is all the path lookup needs. The
// children are copied in, so nested calls can describe a whole tree in one expression.
SVlmGuiResolvedDesc Named(const char* name, std::initializer_list<SVlmGuiResolvedDesc> children = {})
{
    SVlmGuiResolvedDesc description;
    description.name = name;
    for (const SVlmGuiResolvedDesc& child : children)
        description.children.Add(child);
    return description;
}

// The last argument of the Add methods says whether the token may repeat. When it is false, the
// token is looked for in properties, data properties and callbacks together, not just in the list
// being added to.
TEST(GuiDesc, RepeatsAreKeptOnlyWhereAllowedAcrossAllThreeLists)
{
    SVlmGuiOptimizedDesc description;
    description.debugData = MakeDebugData("gui/d.gui", 9);
    const int32_t onclick = LookupToken("onclick");
    const int32_t enabled = LookupToken("enabled");
    EXPECT_TRUE(description.AddCallback(SVlmGuiCallback{onclick, {}}, true));
    EXPECT_TRUE(description.AddCallback(SVlmGuiCallback{onclick, {}}, true));
    EXPECT_EQ(description.callbacks.GetSize(), 2);

    CLogCapture log;
    SVlmGuiDataProperty data;
    data.tokenId = enabled;
    // Accepted although repeats are forbidden, because no list holds this token yet. From here on
    // it blocks the same token in the other two lists.
    EXPECT_TRUE(description.AddDataProperty(data, false));
    EXPECT_FALSE(description.AddProperty(MakeGuiProperty("enabled", true), false));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "gui/t.gui:3 - Duplicate property 'enabled'(773)\n"));
    // The callback is built from a token and an empty value, and the message names the
    // description's place, gui/d.gui:9. The refused property above was reported at its own place
    // instead.
    EXPECT_FALSE(description.AddCallback(SVlmGuiCallback{enabled, {}}, false));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "gui/d.gui:9 - Duplicate property 'enabled'(773)\n"));
    // A refused entry leaves nothing behind in its list.
    EXPECT_TRUE(description.properties.IsEmpty());
    // HasProperty also answers for callbacks: onclick is found although it was added only as a
    // callback. HasCallback is narrower and does not see the data property.
    EXPECT_TRUE(description.HasProperty(enabled) && description.HasProperty(onclick));
    EXPECT_TRUE(description.HasCallback(onclick) && !description.HasCallback(enabled));

    EXPECT_FALSE(description.AddDataProperty(data, false));
    // With repeats allowed both values stay as separate entries; the second does not replace the
    // first.
    EXPECT_TRUE(description.AddProperty(MakeGuiProperty("background", 1), true));
    EXPECT_TRUE(description.AddProperty(MakeGuiProperty("background", 2), true));
    EXPECT_EQ(description.properties.GetSize(), 2);
}

TEST(GuiDesc, AListRefusesADuplicateWithoutPlaceAsUnknown)
{
    CVlmArray<SVlmGuiProperty> list;
    CLogCapture log;
    EXPECT_TRUE(AddPropertyToList(list, MakeGuiProperty("alpha", 1.0f), false));
    // Without the last argument repeats are refused. This property also has no place, so the
    // message falls back to "Unknown:0".
    EXPECT_FALSE(AddPropertyToList(list, MakeGuiProperty("alpha", 2.0f, nullptr)));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Unknown:0 - Duplicate property 'alpha'"));
    EXPECT_TRUE(AddPropertyToList(list, MakeGuiProperty("alpha", 3.0f), true));
    // The refused 2.0 left no trace, and the two kept values stand in the order they were added.
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(*list[0].value.Get<float>(), 1.0f);
    EXPECT_EQ(*list[1].value.Get<float>(), 3.0f);
}

TEST(GuiDesc, ChildPathsMatchWholeNamesLevelByLevel)
{
    // "ab" stands before "a", so a lookup that matched only the beginning of a name would stop at
    // the wrong child; "bb" does the same one level down. The second "a" holds a "c" that the
    // first one lacks.
    const SVlmGuiResolvedDesc root = Named(
        "root", {Named("ab"), Named("a", {Named("bb"), Named("b", {Named("c")})}), Named("a", {Named("c")})});
    struct Case
    {
        const char* path;
        const SVlmGuiResolvedDesc* found;
    };
    // The expected results are addresses inside root, so the test checks which child was found and
    // not just one of the same name. "a.c" finds nothing because the search stays with the first
    // "a" and does not go back to the second. "a." asks for a child with an empty name, and there
    // is none.
    const Case cases[] = {
        {"a", &root.children[1]},
        {"a.b", &root.children[1].children[1]},
        {"a.b.c", &root.children[1].children[1].children[0]},
        {"a.c", nullptr},
        {"a.", nullptr},
        {"x", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindResolvedChildByPath(root, c.path), c.found) << c.path;
}

TEST(GuiDesc, TheNameIsTheFirstNamePropertyWhenItIsAString)
{
    CVlmArray<SVlmGuiProperty> properties;
    CString name = "unchanged";
    EXPECT_FALSE(GetGuiNameFromProperties(properties, name));
    properties.Add(MakeGuiProperty("alpha", 1.0f));
    // The first name property decides. It holds an integer, so the lookup fails even though a
    // usable string follows it.
    properties.Add(MakeGuiProperty("name", 4));
    properties.Add(MakeGuiProperty("name", CString("late")));
    EXPECT_FALSE(GetGuiNameFromProperties(properties, name));
    // On failure the output argument keeps its old value, so callers can set a default beforehand.
    EXPECT_EQ(name, "unchanged");

    SVlmGuiFileDesc file;
    file.name = "button";
    file.properties = properties;
    CLogCapture log;
    // The capture starts after the direct lookups, so the error found below comes from this
    // conversion. The conversion still completes, with an empty name and with the file
    // description's name as the type name.
    const SVlmGuiResolvedDesc resolved(file);
    EXPECT_EQ(resolved.name, "");
    EXPECT_EQ(resolved.typeName, "button");
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "property has wrong type"));

    // Index 1 is the integer name. Once it is a string it wins over "late" at index 2.
    file.properties[1] = MakeGuiProperty("name", CString("send"));
    EXPECT_TRUE(GetGuiNameFromProperties(file.properties, name));
    EXPECT_EQ(name, "send");
    // The name has to survive both steps, from file form to resolved form and from there to
    // optimized form.
    EXPECT_EQ(SVlmGuiOptimizedDesc(SVlmGuiResolvedDesc(file)).name, "send");
}

TEST(GuiDesc, FileDescriptionsCompareByContentNotByPlace)
{
    SVlmGuiFileDesc a;
    a.name = "window";
    a.usingList.Add("dialog_base");
    a.properties.Add(MakeGuiProperty("alpha", 0.5f, MakeDebugData("gui/a.gui", 3)));
    a.properties.Add(MakeGuiProperty("name", CString("w"), MakeDebugData("gui/a.gui", 4)));
    a.debugData = MakeDebugData("gui/a.gui", 2);
    SVlmGuiFileDesc b = a;
    b.debugData = MakeDebugData("gui/a.gui", 12);
    b.properties[0].debugData = MakeDebugData("gui/a.gui", 13);
    EXPECT_TRUE(a == b);

    // The order of properties counts: the same two entries swapped make a different description.
    SVlmGuiFileDesc swapped = a;
    std::swap(swapped.properties[0], swapped.properties[1]);
    EXPECT_FALSE(a == swapped);
    SVlmGuiFileDesc retyped = a;
    // Here the float 0.5 becomes the integer 1.
    retyped.properties[0] = MakeGuiProperty("alpha", 1);
    EXPECT_FALSE(a == retyped);
    SVlmGuiFileDesc recursive = a;
    recursive.flags[0] = 1;
    EXPECT_FALSE(a == recursive);
    SVlmGuiFileDesc otherUsing = a;
    otherUsing.usingList[0] = "other";
    EXPECT_FALSE(a == otherUsing);
}

class GuiDescIntegration : public CGuiTest
{
};

// The dialog window and its button as the reader gives them, converted through the registry and
// written back property by property; converted keyword values are no longer strings and write nothing,
// and the label has become a data property.
TEST_F(GuiDescIntegration, AWindowAndButtonRoundTripThroughTheRegistry)
{
    CRegistryStatementReader window(context->GetFactory());
    ReadStatements("name = \"crash_dialog\"\nsize = { 480 320 }\nposition = { 50% 10 }\nalpha = 0.9\n"
                   "gfxtype = icongfx\nwidgetanchor = \"top|hcenter\"\nmovable = no\n"
                   "taborder = { \"send\" \"cancel\" }\nlayoutpolicy_horizontal = expanding\n",
                   window);
    CRegistryStatementReader button(context->GetFactory());
    ReadStatements(
        "name = send\nsize = { 25% 28 }\ntext = \"SEND_REPORT\"\ncolor = { 1 1 1 0.5 }\nalign = center\n",
        button);
    // Every key must be known to the registry before going on; the writing step below looks
    // properties up by token and uses the result without a check.
    ASSERT_TRUE(window.unknownKeys.empty() && button.unknownKeys.empty());

    // Only the statements of a body were read, so the type names are set by hand. They become the
    // widgetTypeId values checked below.
    window.description.name = "window";
    button.description.name = "button";
    SVlmGuiResolvedDesc resolved(window.description);
    // The properties are assigned explicitly, so OptimizeGuiDesc converts exactly the list the
    // reader produced.
    resolved.properties = window.description.properties;
    SVlmGuiResolvedDesc& child = AddResolvedChild(resolved.children, 0, button.description);
    child.properties = button.description.properties;

    SVlmGuiOptimizedDesc optimized(resolved);
    ASSERT_TRUE(OptimizeGuiDesc(context, resolved, optimized));
    EXPECT_EQ(optimized.widgetTypeId, LookupToken("window"));
    EXPECT_EQ(optimized.gfxTypeId, LookupToken("icongfx"));
    ASSERT_EQ(optimized.children.GetSize(), 1);
    EXPECT_EQ(optimized.children[0].widgetTypeId, LookupToken("button"));

    COutputFile output;
    CWriter writer(output.GetFile());
    // A property's write function returns whether it wrote anything, and only then does a line
    // feed follow. Keyword values that write nothing therefore leave no empty lines in the
    // expected text.
    const auto writeDescription = [&](const SVlmGuiOptimizedDesc& description)
    {
        writer.WriteQuotedString(("# " + description.name + "\n").c_str(), true);
        for (const SVlmGuiProperty& property : description.properties)
            if (context->GetFactory()
                    .FindProperty(property.tokenId)
                    ->write(context->GetFactory(), writer, property))
                writer.WriteQuotedString("\n", true);
    };
    writeDescription(optimized);
    writeDescription(optimized.children[0]);
    EXPECT_EQ(output.GetText(), "# crash_dialog\n"
                                "size = { 480 320 }\n"
                                "position = { 50% 10 }\n"
                                "alpha = 0.9\n"
                                "movable = no\n"
                                "taborder = { send cancel }\n"
                                "# send\n"
                                "size = { 25% 28 }\n"
                                "color = { 1 1 1 0.5 }\n");
    // The indices count what is left after conversion. Name and gfxtype have moved to members of
    // their own, so size, position, alpha, widgetanchor, movable, taborder and
    // layoutpolicy_horizontal are 0 to 6, and 3 is the anchor.
    EXPECT_EQ(*optimized.properties[3].value.Get<int32_t>(), 20);
    EXPECT_EQ(*optimized.properties[6].value.Get<VlmGui::ELayoutPolicy>(), VlmGui::LAYOUT_POLICY_EXPANDING);
    // In the button, name and text have left the list, so size, color and align are 0 to 2.
    EXPECT_EQ(*optimized.children[0].properties[2].value.Get<int32_t>(), 196);
    // The label is a localised text, evaluated with the button's data.
    ASSERT_EQ(optimized.children[0].dataProperties.GetSize(), 1);
    EXPECT_EQ(optimized.children[0].dataProperties[0].tokenId, LookupToken("text"));
    EXPECT_TRUE(optimized.children[0].dataProperties[0].callback);
}

} // namespace
