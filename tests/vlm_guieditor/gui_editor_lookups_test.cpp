/*
 * Reads one type and one file widget from a short text and checks the lookups built on their
 * descriptions. Node ids taken from the descriptions are searched again, which must give back the
 * same object, its parent, the path to it and whether it lies under a type. Other tests turn
 * children into outline rows, follow the description cache across a re-read, and mark editor
 * widgets. The cache is shared beyond a single test, so the fixture empties it before reading and
 * again at the end. Re-reading replaces the descriptions, so references and ids have to be fetched
 * anew afterwards.
 */
#include <gtest/gtest.h>

#include "tests/vlm_gui/gui_file_test_support.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_guieditor/gui_editor_lookups.h"

namespace
{
// The list must not be empty, since the index would be -1.
const SVlmGuiFileDesc* Last(const CVlmArray<const SVlmGuiFileDesc*>& descriptions)
{
    return descriptions[descriptions.GetSize() - 1];
}

// A type holding a template, a block and a child; a file widget that holds the same template, the
// type and an override of its block.
constexpr const char* kFixture =
    "types fixture {\n"
    "  type fixture_panel = widget {\n"
    "    template shared_look { alpha = 0.5 }\n"
    "    block \"caption\" { frame = 1 }\n"
    "    widget = { name = \"inner\" }\n"
    "  }\n"
    "}\n"
    "widget = {\n"
    "  name = \"top\"\n"
    "  template shared_look { alpha = 0.5 }\n"
    "  fixture_panel = { name = \"child\" blockoverride \"caption\" { frame = 2 } }\n"
    "}\n";

// The factory owns the descriptions; Type and Top look them up on each call, so they stay right
// after a re-read, while a reference kept from before does not.
class GuiEditorLookups : public CGuiTest
{
protected:
    GuiEditorLookups()
    {
        ClearDescriptionCache();
        Read();
    }
    ~GuiEditorLookups() override { ClearDescriptionCache(); }

    void Read(bool reload = false) { ReadGuiText(context, kFixture, "gui/fixture.gui", reload); }
    const CVlmGuiFactory& Factory() const { return context->GetFactory(); }
    const SVlmGuiFileDesc& Type() const { return *Factory().FindType("fixture_panel"); }
    // The file's widget stands after its types block, so it is the last child of the root.
    const SVlmGuiFileDesc& Top() const
    {
        CVlmArray<const SVlmGuiFileDesc*> widgets;
        CollectChildDescriptions(Factory(), Factory().FindGuiAsset("gui/fixture.gui")->root, widgets);
        return *Last(widgets);
    }
    static uint64_t IdOf(const SVlmGuiFileDesc& description) { return description.debugData->nodeId; }

    // Reduces each item to its kind and name, so a test can compare a whole outline at once, and
    // checks on the way that no item has text.
    static std::vector<std::pair<int, std::string>> Outline(const CVlmGuiFactory& factory,
                                                            const SVlmGuiFileDesc& description)
    {
        CVlmArray<SDescTreeItem> items;
        CollectOutlineItems(factory, description, items);
        std::vector<std::pair<int, std::string>> rows;
        for (const SDescTreeItem& item : items)
        {
            EXPECT_TRUE(item.Text.empty());
            rows.emplace_back(item.Kind, item.Name);
        }
        return rows;
    }
};
} // namespace

TEST_F(GuiEditorLookups, ATypesOwnIdGivesItWithNoParentAndItTwiceInThePath)
{
    // Starts as a valid description, so the null expected later shows that the search overwrote
    // it.
    const SVlmGuiFileDesc* parent = &Top();
    TDescriptionPath path;
    bool underType = false;
    SVlmGuiFileDesc* found = FindDescriptionById(Factory(), &parent, &path, IdOf(Type()), &underType);
    EXPECT_EQ(found, &Type());
    EXPECT_EQ(parent, nullptr);
    EXPECT_TRUE(underType);
    ASSERT_EQ(path.GetSize(), 2);
    EXPECT_EQ(path[0], &Type());
    EXPECT_EQ(path[1], &Type());
}

TEST_F(GuiEditorLookups, ATemplateOfATypeAndAFileIsFoundUnderTheType)
{
    CVlmArray<const SVlmGuiFileDesc*> children;
    CollectChildDescriptions(Factory(), Type(), children);
    // Children come in file order: the template at 0, the block at 1 and the inner widget at 2.
    ASSERT_EQ(children.GetSize(), 3);
    const SVlmGuiFileDesc* shared = children[0];
    CString name;
    ASSERT_EQ(GetTemplateName(Factory(), name, IdOf(*shared)), shared);
    EXPECT_EQ(name, CString("shared_look"));

    const SVlmGuiFileDesc* parent = nullptr;
    bool underType = false;
    TDescriptionPath path;
    EXPECT_EQ(FindDescriptionById(Factory(), &parent, &path, IdOf(*shared), &underType), shared);
    EXPECT_EQ(parent, &Type());
    EXPECT_TRUE(underType);
    // The path holds the type and then the template, without the doubled entry that a type's own
    // id gives.
    EXPECT_EQ(path.GetSize(), 2);

    // A description of a file: no flag, the parent the widget holding it.
    const SVlmGuiFileDesc* child = nullptr;
    CVlmArray<const SVlmGuiFileDesc*> topChildren;
    CollectChildDescriptions(Factory(), Top(), topChildren);
    child = Last(topChildren);
    // A null path is allowed. The flag is still true from the search above, so false here shows
    // that it is written each time.
    EXPECT_EQ(FindDescriptionById(Factory(), &parent, nullptr, IdOf(*child), &underType), child);
    EXPECT_EQ(parent, &Top());
    EXPECT_FALSE(underType);
}

TEST_F(GuiEditorLookups, PropertyRecordsAreNoNodes)
{
    const SVlmGuiFileDesc* parent = &Type();
    // The string property, such as the name, has a node id in its debug data, yet the search must
    // not find it. The parent is reset to null even though the search fails.
    for (const SVlmGuiProperty& property : Top().properties)
        if (property.value.Holds<CString>())
        {
            EXPECT_EQ(FindDescriptionById(Factory(), &parent, nullptr, property.debugData->nodeId, nullptr),
                      nullptr);
            EXPECT_EQ(parent, nullptr) << "cleared first";
        }
    EXPECT_EQ(FindDescriptionCached(Factory(), 0xdeadbeefull), nullptr);
}

TEST_F(GuiEditorLookups, OutlineItemsNameEveryKindOfChild)
{
    using Rows = std::vector<std::pair<int, std::string>>;
    // The kinds seen here are 1 for a widget, 2 for a template, 5 for a block and 6 for an
    // override. Plain properties such as the name give no row, and a widget's row shows its given
    // name, not its type.
    EXPECT_EQ(Outline(Factory(), Type()), (Rows{{2, "shared_look"}, {5, "caption"}, {1, "inner"}}));
    CVlmArray<const SVlmGuiFileDesc*> children;
    CollectChildDescriptions(Factory(), Top(), children);
    EXPECT_EQ(Outline(Factory(), Top()), (Rows{{2, "shared_look"}, {1, "child"}}));
    EXPECT_EQ(Outline(Factory(), *Last(children)), (Rows{{6, "caption"}}));
}

TEST_F(GuiEditorLookups, TheCacheIsEmptiedWhenFilesAreReadAgain)
{
    const uint64_t id = IdOf(Top());
    EXPECT_EQ(FindDescriptionCached(Factory(), id), &Top());
    // Without an entry in the cache first, the count of 0 after the re-read would prove nothing.
    EXPECT_GT(GetDescriptionCacheCount(), 0);

    Read(true);
    EXPECT_EQ(GetDescriptionCacheCount(), 0);
    // The re-read file has new ids: the old one is searched afresh and no longer found.
    EXPECT_EQ(FindDescriptionCached(Factory(), id), nullptr);
    EXPECT_EQ(FindDescriptionCached(Factory(), IdOf(Top())), &Top());
}

TEST_F(GuiEditorLookups, EditorWidgetsCarryOneMarkEach)
{
    CVlmGuiWidget* window = Make("window");
    CVlmGuiWidget* child = Make("child", window);
    CVlmGuiWidget* other = Make("other");
    MarkEditorWidgets(window);
    // The child is passed again by itself after its window, and null is passed as well; neither
    // call may disturb the marks or reach the unrelated widget.
    MarkEditorWidgets(child);
    MarkEditorWidgets(nullptr);
    EXPECT_TRUE(IsEditorWidget(window));
    EXPECT_TRUE(IsEditorWidget(child));
    EXPECT_FALSE(IsEditorWidget(other));
    EXPECT_FALSE(IsEditorWidget(nullptr));
}
