// Dockable layouts: `.layout` files read into layout descriptions, the manager's layouts table and
// its console commands, and the layout GUI that builds panels into containers and windows, marks the
// focused one, closes a panel from inside it and rebuilds it when its file changes.
#include "tests/vlm_gui/gui_dockable_support.h"

#include "tests/vlm_core/script_test_support.h"
#include "vlm_core/console_command.h"
#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/writer.h"
#include "vlm_gui/dockables/vlm_gui_dockable_layout.h"
#include "vlm_gui/layouts/vlm_gui_box_layout.h"
#include "vlm_gui/vlm_gui_reload.h"
#include "vlm_gui/widgets/vlm_gui_text_widget.h"
#include "vlm_gui/widgets/vlm_gui_window.h"

namespace
{

// The cases write layout files, restart so that the manager reads them, and then look at the
// descriptions, the console answers or the built widgets. Building is a separate step from
// reading: a layout has no widgets until EnsureBuilt or a console command asks for them, which
// leaves room to register panel types in between.
class GuiDockableLayout : public CGuiDockableTest
{
protected:
    // The asset reloader was registered with this fixture's context, so it is taken out before the
    // base class tears the fixture down.
    void TearDown() override
    {
        UnregisterGuiAssetReloaderIfNeeded();
        CGuiDockableTest::TearDown();
    }

    // The layouts of the text read as a file.
    CVlmArray<CVlmPtr<SLayoutDesc>> ReadLayouts(const std::string& text)
    {
        // The lexer opens its input by path, so the text has to exist as a file first. The
        // descriptions are held by CVlmPtr and outlive the local reader objects.
        WriteGui("gui/read.layout", text);
        CTextLexer lexer(CString("gui/read.layout"));
        CReader reader(lexer);
        CVlmLayoutReader layouts;
        layouts.ReadBlock(reader);
        return layouts.layouts;
    }

    // An unknown command yields a failed result with its own text instead of a null dereference,
    // so a missing registration shows up as a mismatch in the calling case.
    SConsoleCommandResult Run(const char* command, ConsoleArguments arguments = {})
    {
        const SConsoleCommand* found = CConsoleCommandRegistry::GetInstance().Find(command);
        if (!found)
            return {false, "no such command"};
        return found->callback(arguments);
    }

    // Asks the registry for completions of a command's argument, given the text typed so far.
    CVlmArray<CString> Suggest(const char* command, const char* typed)
    {
        CVlmArray<CString> out;
        CConsoleCommandRegistry::GetInstance().SuggestArguments(command, typed, out);
        return out;
    }

    // Builds the default layout of the text, with the named code types registered first.
    CVlmDockableManagerGui* BuildDefault(const std::string& layoutText)
    {
        // The file must be written before the restart, because the manager takes its layouts from
        // the folder when it starts. Types that a case registers after this call arrive when the
        // layout is already built, so their panels begin as placeholders. The result is null if no
        // layout became current.
        WriteGui("gui/test.layout", layoutText);
        Restart();
        CVlmDockableManagerGui* layout = Manager().GetCurrentLayout();
        if (layout)
            layout->EnsureBuilt();
        return layout;
    }

    // The layout widget is an outer container whose first section holds the container described in
    // the file. Gives null when the layout is not built, has no docked part, or holds something
    // other than a container there.
    static CVlmGuiDockableContainer* NodeOf(CVlmDockableManagerGui* layout)
    {
        CVlmGuiDockableContainer* top = layout ? layout->GetLayoutWidget() : nullptr;
        if (!top || top->GetSections().IsEmpty())
            return nullptr;
        return dynamic_cast<CVlmGuiDockableContainer*>(top->GetSections()[0].widget);
    }

    // Clears the flag after unregistering, so a second call does nothing.
    void UnregisterGuiAssetReloaderIfNeeded()
    {
        if (m_reloaderRegistered)
            UnregisterGuiAssetReloader();
        m_reloaderRegistered = false;
    }

    // Set by a case right after it registers the reloader; the other cases leave it false and
    // TearDown skips the unregistering.
    bool m_reloaderRegistered = false;
};

// ---- Layout files

TEST_F(GuiDockableLayout, AFileReadsIntoLayoutsWithTheirTreesAndDefaults)
{
    CLogCapture log;
    const CVlmArray<CVlmPtr<SLayoutDesc>> layouts =
        ReadLayouts("layout = {\n"
                    "  name = \"tools\"\n"
                    "  container = { dockable = { id = Old } }\n"
                    "  container = {\n"
                    "    horizontal = no\n"
                    "    size = 2.5\n"
                    "    lock = yes\n"
                    "    dockable = { id = \"TextureList\" lock = yes }\n"
                    "    container = { }\n"
                    "  }\n"
                    "  dockable = { id = Viewport }\n"
                    "}\n"
                    "layout = { }\n");
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "Error"));
    ASSERT_EQ(layouts.GetSize(), 2);
    const SLayoutDesc& tools = *layouts[0];
    EXPECT_EQ(tools.name, "tools");
    ASSERT_TRUE(tools.root);
    EXPECT_FALSE(tools.root->horizontal);
    EXPECT_FLOAT_EQ(tools.root->size, 2.5f);
    EXPECT_TRUE(tools.root->lock);
    ASSERT_EQ(tools.root->children.GetSize(), 2) << "the second container replaced the first";
    // Children are stored as plain nodes, so the casts rely on the order in the file: the panel
    // first, then the empty container. The keyword confirms which kind each one is.
    const auto* dockable = static_cast<const SLayoutDesc::CDockable*>(tools.root->children[0].Get());
    EXPECT_EQ(dockable->keyword, kLayoutKeywordDockable);
    EXPECT_EQ(dockable->id, "TextureList");
    EXPECT_TRUE(dockable->lock);
    const auto* empty = static_cast<const SLayoutDesc::CContainer*>(tools.root->children[1].Get());
    EXPECT_EQ(empty->keyword, kLayoutKeywordContainer);
    // An empty container shows the defaults: horizontal, size 1 and not locked.
    EXPECT_TRUE(empty->horizontal);
    EXPECT_FLOAT_EQ(empty->size, 1.0f);
    EXPECT_FALSE(empty->lock);
    ASSERT_EQ(tools.dockables.GetSize(), 1);
    EXPECT_EQ(tools.dockables[0]->id, "Viewport");
    // An empty layout block still yields a description, with an empty name and no root.
    EXPECT_EQ(layouts[1]->name, "");
    EXPECT_FALSE(layouts[1]->root);
}

// Each text has one bad statement at a different level: in a layout, in a container, in a panel
// and outside any block. The name must still be read, also when it comes after the bad statement,
// which shows that reading resumes there and the block is not dropped.
TEST_F(GuiDockableLayout, BadStatementsAreReportedAndTheRestIsRead)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"layout = { lock = yes name = \"a\" }\n", "Unexpected token: lock"},
        {"layout = { name = \"a\" container = { size = abc } }\n", "Malformed token: abc"},
        {"layout = { name = \"a\" container = { id = x } }\n", "Unexpected token: id"},
        {"layout = { name = \"a\" dockable = { size = 2 } }\n", "Unexpected token: size"},
        {"lock = yes\nlayout = { name = \"a\" }\n", "Unexpected token: lock"},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        const CVlmArray<CVlmPtr<SLayoutDesc>> layouts = ReadLayouts(c.text);
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, c.error)) << c.text;
        ASSERT_EQ(layouts.GetSize(), 1) << c.text;
        EXPECT_EQ(layouts[0]->name, "a") << c.text;
        // Only the texts with a container have a root. A size that cannot be parsed leaves the
        // default of 1 in place, and so does a container that never mentions size.
        if (layouts[0]->root)
        {
            EXPECT_FLOAT_EQ(layouts[0]->root->size, 1.0f) << c.text;
        }
    }
}

// With the name default in both files, a.layout is read first and keeps it, while b.layout still
// contributes its other layout. That makes two names, since the file in the nested folder is not
// read.
TEST_F(GuiDockableLayout, TheFirstFileNamingALayoutWins)
{
    WriteGui("gui/a.layout", "layout = { name = \"default\" dockable = { id = First } }\n");
    WriteGui("gui/b.layout", "layout = { name = \"default\" dockable = { id = Second } }\n"
                             "layout = { name = \"other\" }\n");
    WriteGui("gui/nested/c.layout", "layout = { name = \"deep\" }\n");
    Restart();
    CVlmArray<CString> names;
    Manager().GetLayoutNames(names);
    EXPECT_EQ(names.GetSize(), 2) << "only files directly in gui";
    ASSERT_NE(Manager().GetDefaultLayout(), nullptr);
    EXPECT_EQ(Manager().GetCurrentLayout(), Manager().GetDefaultLayout());
    EXPECT_EQ(Manager().GetDefaultLayout()->GetDescription()->dockables[0]->id, "First");

    // With the second argument true, a layout read again takes the place of the one already known
    // by that name.
    Manager().ReadLayoutFile("gui/b.layout", true);
    EXPECT_EQ(Manager().GetDefaultLayout()->GetDescription()->dockables[0]->id, "Second") << "replace";
}

// The tree goes out as text and comes back through the same reader the files use. The quotes in
// the id check that the writer's escaping and the lexer's unescaping agree.
TEST_F(GuiDockableLayout, AWrittenTreeReadsBackAsItWas)
{
    CVlmPtr<SLayoutDesc::CContainer> root = new SLayoutDesc::CContainer;
    root->horizontal = false;
    root->size = 2.5f;
    root->lock = true;
    CVlmPtr<SLayoutDesc::CDockable> tool = new SLayoutDesc::CDockable;
    tool->id = "Texture \"List\"";
    // The tree and the local pointer share the same panel object, whose id is compared again at
    // the end.
    root->children.Add(CVlmPtr<SLayoutDesc::CNode>(tool.Get()));
    root->children.Add(CVlmPtr<SLayoutDesc::CNode>(new SLayoutDesc::CContainer));
    COutputFile output;
    {
        // Starting at indent 1 gives the text the depth it has inside a layout block. The writer
        // is closed by its scope before the output is read.
        CWriter writer(output.GetFile(), 1);
        root->WriteBlock(writer);
    }
    // The lock is written only when set, as the panel and the inner container show, while
    // horizontal and size are written even at their defaults.
    EXPECT_EQ(output.GetText(), "\tcontainer = {\n"
                                "\t\tlock = yes\n"
                                "\t\thorizontal = no\n"
                                "\t\tsize = 2.500000\n"
                                "\t\tdockable = {\n"
                                "\t\t\tid = \"Texture \\\"List\\\"\"\n"
                                "\t\t}\n"
                                "\t\tcontainer = {\n"
                                "\t\t\thorizontal = yes\n"
                                "\t\t\tsize = 1.000000\n"
                                "\t\t}\n"
                                "\t}\n");

    CLogCapture log;
    // A container is not a statement of its own at file level, so the text is wrapped in a layout
    // block before it is read.
    const CVlmArray<CVlmPtr<SLayoutDesc>> layouts = ReadLayouts("layout = {\n" + output.GetText() + "}\n");
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "Error"));
    ASSERT_EQ(layouts.GetSize(), 1);
    const SLayoutDesc::CContainer& read = *layouts[0]->root;
    EXPECT_FALSE(read.horizontal);
    EXPECT_FLOAT_EQ(read.size, 2.5f);
    EXPECT_TRUE(read.lock);
    ASSERT_EQ(read.children.GetSize(), 2);
    EXPECT_EQ(static_cast<const SLayoutDesc::CDockable*>(read.children[0].Get())->id, tool->id);
}

// ---- The manager's console commands

TEST_F(GuiDockableLayout, TheCommandsAnswerWithTheirTexts)
{
    Restart();
    struct Case
    {
        const char* command;
        ConsoleArguments arguments;
        bool success;
        const char* output;
    };
    const Case cases[] = {
        {"Dockables.Create", {}, false, "No handle specified"},
        {"Dockables.CreateLayout", {}, false, "No handle specified"},
        {"Dockables.Create", {"nope"}, false, "nope is not a registered dockable"},
        {"Dockables.CreateLayout", {"nope"}, false, "nope is not a layout"},
        {"Dockables.Create", {"Viewport"}, false, "Viewport not created: no current layout"},
    };
    for (const Case& c : cases)
    {
        const SConsoleCommandResult result = Run(c.command, c.arguments);
        EXPECT_EQ(result.success, c.success) << c.output;
        EXPECT_EQ(result.output, c.output);
    }
    EXPECT_EQ(CConsoleCommandRegistry::GetInstance().Find("Dockables.Create")->help, "Create dockable");
    EXPECT_EQ(CConsoleCommandRegistry::GetInstance().GetUsage("Dockables.CreateLayout"),
              "Dockables.CreateLayout [Dockable layout name]");
}

// Matching is by prefix and case-sensitive. Both layout names begin with "de", while "ef" occurs
// inside "default" but not at its start and so finds nothing. An empty text matches every
// registered type.
TEST_F(GuiDockableLayout, CompletionListsTheNamesThatBeginWithTheTypedText)
{
    WriteGui("gui/test.layout", "layout = { name = \"default\" }\nlayout = { name = \"debug\" }\n");
    Restart();
    const CVlmArray<CString> viewport = Suggest("Dockables.Create", "Vi");
    ASSERT_EQ(viewport.GetSize(), 1);
    EXPECT_EQ(viewport[0], "Viewport");
    EXPECT_TRUE(Suggest("Dockables.Create", "vi").IsEmpty()) << "case counts";
    EXPECT_EQ(Suggest("Dockables.Create", "").GetSize(), 3) << "Viewport, NotRegistered and CurveEditor";
    EXPECT_EQ(Suggest("Dockables.CreateLayout", "de").GetSize(), 2);
    EXPECT_TRUE(Suggest("Dockables.CreateLayout", "ef").IsEmpty()) << "from the first character";
}

TEST_F(GuiDockableLayout, CreateLayoutBuildsTheLayoutAndMakesItCurrent)
{
    WriteGui("gui/test.layout",
             "layout = { name = \"default\" container = { dockable = { id = Viewport } } }\n"
             "layout = { name = \"other\" container = { dockable = { id = Viewport } } }\n");
    Restart();
    CVlmDockableManagerGui* defaultLayout = Manager().GetDefaultLayout();
    CVlmDockableManagerGui* other = Manager().FindLayout("other");
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(defaultLayout->IsBuilt()) << "nothing is built at start-up";

    // The command builds the current layout before adding to it, so two panels are open
    // afterwards: the docked one from the file at index 0 and the new window at index 1.
    SConsoleCommandResult result = Run("Dockables.Create", {"Viewport"});
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.output, "Viewport created!");
    EXPECT_TRUE(defaultLayout->IsBuilt());
    EXPECT_EQ(defaultLayout->GetOpenDockables().GetSize(), 2) << "the docked viewport and the new window";
    EXPECT_TRUE(defaultLayout->GetOpenDockables()[1]->IsWindowed());

    // Switching hides the previous layout's widget but does not destroy it, and builds the new
    // layout on first use.
    result = Run("Dockables.CreateLayout", {"other"});
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.output, "other layout created!");
    EXPECT_EQ(Manager().GetCurrentLayout(), other);
    EXPECT_FALSE(defaultLayout->GetLayoutWidget()->IsVisible());
    ASSERT_NE(other->GetLayoutWidget(), nullptr);
    EXPECT_TRUE(other->GetLayoutWidget()->IsVisible());
    // The widget is remembered to show that a repeated command answers with success but reuses
    // what is there.
    CVlmGuiWidget* built = other->GetLayoutWidget();
    result = Run("Dockables.CreateLayout", {"other"});
    EXPECT_EQ(result.output, "other layout created!");
    EXPECT_EQ(other->GetLayoutWidget(), built) << "a built layout is not built again";
}

// The console commands outlive the context that owned the manager, so they must look the manager
// up on each call and fail with a text. Completion gives an empty list in the same situation.
TEST_F(GuiDockableLayout, CommandsWithoutAManagerFail)
{
    DestroyGuiContext(context);
    // The pointer is stale after the destruction, so it is cleared before the fixture is torn
    // down.
    context = nullptr;
    const SConsoleCommandResult result = Run("Dockables.Create", {"Viewport"});
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.output, "No dockable manager");
    EXPECT_EQ(Run("Dockables.CreateLayout", {"default"}).output, "No dockable manager");
    EXPECT_TRUE(Suggest("Dockables.Create", "").IsEmpty());
}

// Two panels end up with the same type by different routes. One was asked for by name while
// nothing was registered and keeps following that name; the other was made from a type record and
// stays with it. The replaced record therefore has to remain valid as long as panels refer to it.
TEST_F(GuiDockableLayout, ASecondTypeOfANameReplacesTheFirstForLookupsOnly)
{
    // Built before Tool is registered, so the panel starts as a placeholder waiting for that name.
    BuildDefault("layout = { name = \"default\" container = { dockable = { id = Tool } } }\n");
    const auto* first = RegisterCodeType("Tool", false);
    CVlmDockableManagerGui* layout = Manager().GetCurrentLayout();
    ASSERT_EQ(layout->GetOpenDockables().GetSize(), 1);
    CDockableInternal* placeholderFed = layout->GetOpenDockables()[0].Get();
    ASSERT_EQ(placeholderFed->GetType(), first) << "the placeholder took the type";
    CDockableInternal* direct = layout->AddDockable(first, false, NodeOf(layout));

    const auto* second = RegisterCodeType("Tool", false);
    EXPECT_EQ(Manager().FindDockableType("Tool"), second);
    EXPECT_EQ(placeholderFed->GetType(), second) << "a panel waiting for the name follows it";
    EXPECT_EQ(direct->GetType(), first) << "a panel made from the old record keeps it";
}

// ---- The layout GUI

TEST_F(GuiDockableLayout, UnframedPanelsLandInTheContainerNode)
{
    WriteGui("gui/test.layout",
             "layout = { name = \"default\" container = { dockable = { id = A } dockable = { id = B } } }\n");
    Restart();
    RegisterCodeType("A", false);
    RegisterCodeType("B", false);
    CVlmDockableManagerGui* layout = Manager().GetCurrentLayout();
    layout->EnsureBuilt();
    CVlmGuiDockableContainer* node = NodeOf(layout);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(layout->GetLayoutWidget()->GetParent(), context->GetRoot());
    ASSERT_EQ(node->GetSections().GetSize(), 2);
    EXPECT_EQ(node->GetSections()[0].widget->GetName(), "A");
    EXPECT_EQ(node->GetSections()[1].widget->GetName(), "B");
    EXPECT_EQ(node->GetDirection(), VlmGui::DIRECTION_HORIZONTAL);
    context->UpdateBy(0.0f);
    EXPECT_EQ(layout->GetLayoutWidget()->GetSize(), CVector2f(640.0f, 480.0f));
    // The node fills the 640 by 480 root and splits the width into 320 and 320; the first gives 4
    // to its divider, leaving 316.
    EXPECT_EQ(node->GetSections()[0].widget->GetSize(), CVector2f(316.0f, 480.0f));
}

// For a framed panel the section holds the frame, and the panel's own widget sits inside the
// frame's vertical box.
TEST_F(GuiDockableLayout, AFramedPanelSitsInTheFrameBoxWithASpacerAfterIt)
{
    WriteGui("gui/test.layout",
             "layout = { name = \"default\" container = { dockable = { id = Framed } } }\n");
    Restart();
    RegisterCodeType("Framed", true);
    CVlmDockableManagerGui* layout = Manager().GetCurrentLayout();
    layout->EnsureBuilt();
    CVlmGuiDockableContainer* node = NodeOf(layout);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->GetSections().GetSize(), 1);
    CVlmGuiWidget* frame = node->GetSections()[0].widget;
    CVlmGuiWidget* box = frame->FindChildRecursive("content_vbox");
    ASSERT_NE(dynamic_cast<CVlmGuiVBoxLayout*>(box), nullptr);
    ASSERT_EQ(box->GetChildren().GetSize(), 2);
    EXPECT_EQ(box->GetChildren()[0]->GetName(), "Framed");
    // Argument 0 asks for the horizontal policy and 1 for the vertical. The expanding spacer takes
    // up the spare height below the panel.
    EXPECT_EQ(box->GetChildren()[0]->GetLayoutPolicy(0), VlmGui::LAYOUT_POLICY_PREFERRED);
    EXPECT_EQ(box->GetChildren()[1]->GetLayoutPolicy(1), VlmGui::LAYOUT_POLICY_EXPANDING) << "the spacer";
    // The internal reports the outermost widget it put into the layout, which here is the frame
    // and not the panel's widget.
    EXPECT_EQ(layout->GetOpenDockables()[0]->GetWidget(), frame);
}

// The same internal object lives through the change: its type, panel and widget are swapped when
// the name is registered. Callers may keep a pointer to the internal, but not to the widget they
// got from it.
TEST_F(GuiDockableLayout, AnUnknownIdShowsThePlaceholderUntilItsTypeRegisters)
{
    CVlmDockableManagerGui* layout =
        BuildDefault("layout = { name = \"default\" container = { dockable = { id = Later } } }\n");
    ASSERT_NE(layout, nullptr);
    CDockableInternal* internal = layout->GetOpenDockables()[0].Get();
    EXPECT_EQ(internal->GetType()->name, "NotRegistered");
    auto* placeholder = dynamic_cast<CVlmNonRegisteredDockable*>(internal->GetDockable());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetRequestedName(), "Later");
    context->UpdateBy(0.0f);
    // Framed: the placeholder's content sits in the frame's box.
    auto* label =
        dynamic_cast<CVlmGuiTextWidget*>(internal->GetWidget()->FindChildRecursive("requested_name"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), "Later");

    RegisterCodeType("Later", false);
    EXPECT_EQ(internal->GetType()->name, "Later");
    EXPECT_EQ(internal->GetWidget()->GetName(), "Later");
    // One section, not two: the new widget takes over from the placeholder instead of being added
    // beside it.
    EXPECT_EQ(NodeOf(layout)->GetSections().GetSize(), 1) << "the placeholder's frame went";
    EXPECT_EQ(NodeOf(layout)->GetSections()[0].widget, internal->GetWidget());
}

// A panel listed directly in the layout, outside any container, opens in a window. The window
// takes the 150 by 90 given for the panel's content, and with no container in the file there is no
// docked node at all.
TEST_F(GuiDockableLayout, LayoutLevelDockablesOpenAsWindowsSizedToTheirContent)
{
    WriteGui("gui/test.layout", "layout = { name = \"default\" dockable = { id = Floating } }\n");
    Restart();
    RegisterCodeType("Floating", false, {150.0f, 90.0f});
    CVlmDockableManagerGui* layout = Manager().GetCurrentLayout();
    layout->EnsureBuilt();
    EXPECT_TRUE(NodeOf(layout) == nullptr) << "no docked part";
    ASSERT_EQ(layout->GetOpenDockables().GetSize(), 1);
    CDockableInternal* internal = layout->GetOpenDockables()[0].Get();
    CVlmGuiWidget* window = internal->GetWidget();
    ASSERT_NE(dynamic_cast<CVlmGuiWindow*>(window), nullptr);
    EXPECT_EQ(window->GetSize(), CVector2f(150.0f, 90.0f));
    ASSERT_EQ(window->GetChildren().GetSize(), 1);
    // The type is registered as unframed, yet in a window the panel is found beneath the window's
    // single child.
    EXPECT_NE(window->GetChildren()[0]->FindChildRecursive("Floating"), nullptr)
        << "framed inside the window";

    // The filter is answered through the data function the frame binds to, as a uint8_t, and is 0
    // for this panel.
    CVlmDataValue filter;
    ASSERT_TRUE(RunOnDockable("Dockable.MouseFilter", internal, &filter));
    ASSERT_NE(filter.Get<uint8_t>(), nullptr);
    EXPECT_EQ(*filter.Get<uint8_t>(), 0);
}

// Focus goes to a widget inside a panel, and the frame around it reacts: the frame number is 2 for
// the panel containing the focus and 1 for the other. Moving the focus swaps the two numbers, so
// the old panel has to be reset as well.
TEST_F(GuiDockableLayout, FocusInsideAPanelMakesItsFrameActive)
{
    // The capture starts before the layout is built, so binding errors raised during the build are
    // in it too.
    CLogCapture log;
    WriteGui("gui/test.layout",
             "layout = { name = \"default\" container = { dockable = { id = A } dockable = { id = B } } }\n");
    Restart();
    RegisterCodeType("A", true);
    RegisterCodeType("B", true);
    CVlmDockableManagerGui* layout = Manager().GetCurrentLayout();
    layout->EnsureBuilt();
    CDockableInternal* a = layout->GetOpenDockables()[0].Get();
    CDockableInternal* b = layout->GetOpenDockables()[1].Get();
    CVlmGuiWidget* inside = a->GetWidget()->FindChildRecursive("A");
    ASSERT_NE(inside, nullptr);
    // The focus is requested below with the click policy, so the widget is first made to accept
    // that kind.
    inside->SetFocusPolicy(kGuiFocusPolicyClick);

    ASSERT_TRUE(context->SetFocus(inside, kGuiFocusPolicyClick, 0));
    EXPECT_EQ(WindowFrameOf(a), 2);
    EXPECT_EQ(WindowFrameOf(b), 1);
    CVlmDataValue title;
    ASSERT_TRUE(RunOnDockable("Dockable.Title", a, &title));
    ASSERT_NE(title.Get<CString>(), nullptr);
    EXPECT_EQ(*title.Get<CString>(), "A");
    CVlmDataValue closeable;
    ASSERT_TRUE(RunOnDockable("Dockable.IsCloseable", a, &closeable));
    EXPECT_TRUE(closeable.Get<bool>() && *closeable.Get<bool>());

    CVlmGuiWidget* other = b->GetWidget()->FindChildRecursive("B");
    other->SetFocusPolicy(kGuiFocusPolicyClick);
    ASSERT_TRUE(context->SetFocus(other, kGuiFocusPolicyClick, 0));
    EXPECT_EQ(WindowFrameOf(a), 1);
    EXPECT_EQ(WindowFrameOf(b), 2);
    // One more update lets the frames evaluate their bindings before the log is searched.
    context->UpdateBy(0.0f);
    // The errors name the data type quoted; the GUI editor's files in the folder bind
    // 'GuiEditorDockable', which only the editor registers.
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "'Dockable")) << "the frame's binding builds";
}

// The button sits in the panel it closes, so the panel is torn down by a click on one of its own
// children. The close must remove the panel object, its widget and its section, but leave the
// internal.
TEST_F(GuiDockableLayout, AButtonInsideAPanelClosesIt)
{
    WriteGui("gui/panel.gui",
             "widget = {\n"
             "  name = \"panel\"\n"
             "  size = { 200 100 }\n"
             "  button = { name = \"close\" size = { 60 30 } onclick = \"[Dockable.Close]\" }\n"
             "}\n");
    WriteGui("gui/test.layout",
             "layout = { name = \"default\" container = { dockable = { id = Panel } } }\n");
    Restart();
    bool freed = false;
    struct CFilePanel : public CVlmDockable
    {
        explicit CFilePanel(bool* freed) : CVlmDockable("gui/panel.gui", "panel"), freed(freed) {}
        // The destructor reports through the flag, which proves that the panel object itself is
        // freed and not merely hidden.
        ~CFilePanel() override { *freed = true; }
        bool* freed;
    };
    Manager().RegisterDockableType([&freed] { return new CFilePanel(&freed); }, "Panel", "Panel", true);
    CVlmDockableManagerGui* layout = Manager().GetCurrentLayout();
    layout->EnsureBuilt();
    // The button has no final place until the layout has run, and the click position is computed
    // from it.
    context->UpdateBy(0.0f);
    CDockableInternal* internal = layout->GetOpenDockables()[0].Get();
    CVlmGuiWidget* button = internal->GetWidget()->FindChildRecursive("close");
    ASSERT_NE(button, nullptr);
    const CVector2f centre = button->MapToGlobal(button->GetSize() * 0.5f);

    // Press and release land on the same point, which makes them a click on the button.
    mouse.position = {int(centre.x), int(centre.y)};
    mouse.left = true;
    Feed({MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, int(centre.x), int(centre.y))});
    mouse.left = false;
    Feed({MouseInput(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, int(centre.x), int(centre.y))});
    EXPECT_TRUE(freed);
    EXPECT_FALSE(internal->IsCreated());
    EXPECT_EQ(internal->GetWidget(), nullptr);
    EXPECT_TRUE(NodeOf(layout)->GetSections().IsEmpty());
    // The entry remains in the open list with no panel behind it, so Create can build the panel
    // again from the same internal.
    ASSERT_EQ(layout->GetOpenDockables().GetSize(), 1) << "the internal stays and can be made again";
    EXPECT_NE(internal->Create(), nullptr);
}

// The layout holds a Viewport only to provide a container node that the stubborn panel can be
// added to.
TEST_F(GuiDockableLayout, APanelThatRefusesToCloseStays)
{
    CVlmDockableManagerGui* layout =
        BuildDefault("layout = { name = \"default\" container = { dockable = { id = Viewport } } }\n");
    Manager().RegisterDockableType(
        []
        {
            CCodePanel* panel = new CCodePanel("Stubborn", {10.0f, 10.0f});
            panel->closeable = false;
            return panel;
        },
        "Stubborn", "Stubborn", false);
    CDockableInternal* internal =
        layout->AddDockable(Manager().FindDockableType("Stubborn"), false, NodeOf(layout));
    // True says only that the function was found and ran; the refusal shows in the panel still
    // being created.
    EXPECT_TRUE(RunOnDockable("Dockable.Close", internal));
    EXPECT_TRUE(internal->IsCreated());
}

// The panel is the first of two sections, so a rebuild that removed and appended it would be
// noticed: the new widget must be at index 0 and keep the size the section had.
TEST_F(GuiDockableLayout, ReloadingThePanelFileRebuildsItInItsSection)
{
    const auto panelText = [](const char* child)
    { return std::string("widget = { name = \"panel\" widget = { name = \"") + child + "\" } }\n"; };
    WriteGui("gui/panel.gui", panelText("before"));
    WriteGui("gui/test.layout", "layout = { name = \"default\" container = {\n"
                                "  dockable = { id = Panel } dockable = { id = Viewport } } }\n");
    Restart();
    // The reload manager is installed before the reloader registers with it, and both come after
    // the restart, so that the reloader gets the context in use.
    InstallReloadManager(new CPassingReloadManager);
    RegisterGuiAssetReloader(context);
    m_reloaderRegistered = true;
    Manager().RegisterDockableType([] { return new CVlmDockable("gui/panel.gui", "panel"); }, "Panel",
                                   "Panel", false);
    CVlmDockableManagerGui* layout = Manager().GetCurrentLayout();
    layout->EnsureBuilt();
    context->UpdateBy(0.0f);
    CVlmGuiDockableContainer* node = NodeOf(layout);
    ASSERT_EQ(node->GetSections().GetSize(), 2);
    CVlmGuiWidget* old = node->GetSections()[0].widget;
    ASSERT_NE(old->FindChild("before"), nullptr);
    // Recorded after the update, once the initial weights have become pixel shares.
    const float size = node->GetSections()[0].size;

    WriteGui("gui/panel.gui", panelText("after"));
    CString message;
    // Names the asset kind and the file that changed, as a reload request would; the panel is
    // rebuilt within this call, without an update in between.
    EXPECT_TRUE(GetReloadManager()->Reload({"gui", "gui/panel.gui"}, message));
    ASSERT_EQ(node->GetSections().GetSize(), 2);
    CVlmGuiWidget* rebuilt = node->GetSections()[0].widget;
    EXPECT_NE(rebuilt, old);
    EXPECT_NE(rebuilt->FindChild("after"), nullptr);
    EXPECT_EQ(rebuilt, layout->GetOpenDockables()[0]->GetWidget());
    EXPECT_EQ(node->GetSections()[0].size, size);
    // The old widget is only marked as destroyed here. Its memory goes with the deferred
    // deletions, which is why it can still be asked.
    EXPECT_TRUE(old->IsDestroyed());
}

} // namespace
