// Keyboard shortcuts: `.shortcuts` files read and registered, handles, the three dispatch steps over
// widget and callback bindings, bindings that go while they run, and the display text.
#include <functional>
#include <string>
#include <vector>

#include "tests/test_paths.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_core/parser/token.h"
#include "vlm_gui/vlm_gui_event.h"
#include "vlm_gui/vlm_gui_shortcut.h"
#include "vlm_localize/localization_reader.h"
#include "vlm_localize/localize.h"

#include <fstream>
#include <sstream>

namespace
{

using Texts = std::vector<std::string>;

// Takes a shortcut event when told to, and records its name and text; a hook may run first.
class CShortcutWidget : public CVlmGuiWidget
{
public:
    // The log is borrowed and shared by the widgets of one test, so the order of its entries is
    // the order in which the manager offered them the event.
    CShortcutWidget(CVlmGuiContext* context, Texts* log, const char* name)
        : CVlmGuiWidget(context), m_log(log)
    {
        SetName(name);
    }

    bool HandleEvent(CVlmGuiEvent& event) override
    {
        if (event.GetType() != VlmGui::EVENT_SHORTCUT)
            return CVlmGuiWidget::HandleEvent(event);
        // Recorded before the hook runs and whatever the answer, so a widget that refuses or
        // destroys itself still leaves an entry such as "button:save".
        m_log->push_back(std::string(GetName().c_str()) + ":" +
                         static_cast<CVlmGuiShortcutEvent&>(event).text.c_str());
        if (hook)
            hook();
        // Read after the hook, which may have destroyed this widget; that relies on the object
        // staying in memory until the context processes its deferred deletions. The event's flag
        // and the return value are kept the same.
        event.SetAccepted(take);
        return take;
    }

    // False makes the widget refuse the shortcut, so that the dispatch goes on to the next
    // binding.
    bool take = true;
    std::function<void()> hook;

private:
    Texts* m_log;
};

// Drives the real shortcut manager of the context: Define fills it from files, Widget and the
// manager's own calls add bindings, and Press sends a key through the dispatch. A test then
// compares the result of Press with the entries in the shared log.
class GuiShortcuts : public CGuiTest
{
protected:
    // Starts the file system on the temporary user folder, where Define writes its files. A failed
    // assertion here keeps the test body from running.
    void SetUp() override { ASSERT_EQ(StartTestVfs(user), user.path + "/"); }
    void TearDown() override { StopTestVfs(); }

    CVlmGuiShortcutManager& Manager() { return context->GetShortcutManager(); }

    // The files, written into the user folder, read and registered as start-up does.
    void Define(std::initializer_list<std::pair<const char*, const char*>> files)
    {
        for (const auto& [path, text] : files)
        {
            user.Write(path, text);
            Manager().LoadShortcutFile(path, Manager().GetDefinitionFiles());
        }
        // Registers once, after the last file is loaded, so a name that stands in two files meets
        // itself within one pass. The key map comes last because it is built from the registered
        // combinations.
        Manager().RegisterShortcuts(Manager().GetDefinitionFiles(), true, true);
        Manager().RebuildKeyMap();
    }

    // Without a parent the widget goes on the default layer. Among siblings the one made later
    // lies on top, so the order of the calls in a test decides who is asked first.
    CShortcutWidget* Widget(const char* name, CVlmGuiWidget* parent = nullptr)
    {
        CShortcutWidget* widget = new CShortcutWidget(context, &taken, name);
        widget->SetParent(parent ? parent : context->GetDefaultLayer());
        return widget;
    }

    // True when a binding took the press.
    bool Press(int32_t key, int32_t modifiers, CVlmGuiWidget* focus = nullptr)
    {
        CVlmGuiKeyEvent event(VlmGui::EVENT_KEY_PRESS, key, 0, modifiers);
        // Cleared first, so that an accepted event can only mean that a binding took it.
        event.Ignore();
        Manager().HandleKeyPress(focus, event);
        return event.IsAccepted();
    }

    std::string Text(const char* name)
    {
        // The dash makes it visible when the manager leaves the key alone, as for a shortcut
        // without combinations. The name must be registered, because the result of the lookup is
        // dereferenced.
        CString key = "-";
        CString modifiers;
        Manager().GetShortcutText(*Manager().FindShortcut(name), key, modifiers);
        return std::string(modifiers.c_str()) + key.c_str();
    }

    // The engine's English texts of keys and modifiers.
    static void LoadShortcutTexts()
    {
        CreateLocalizationState(true);
        // Opened as binary so the bytes reach the localization reader unchanged, including the
        // three-byte UTF-8 mark checked below.
        std::ifstream file(SourcePath("/data/karvane/localization/english/karvane_shortcuts_l_english.yml"),
                           std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        const std::string yml = bytes.str();
        ASSERT_EQ(yml.substr(0, 3), "\xEF\xBB\xBF");
        LoadLocalizationBuffer(yml.data(), yml.size(), "karvane_shortcuts_l_english.yml", false);
        // The indexes are sorted once the texts are in, and the language is selected after that;
        // the display texts come out in English from then on.
        SortLanguageIndexes();
        SelectLanguage("l_english");
    }

    CTempFolder user;
    CLogCapture log;
    // Entries of the form "widget:shortcut", in the order in which widgets were offered the event.
    Texts taken;
};

constexpr int32_t kShift = VlmGui::MODIFIER_SHIFT;
constexpr int32_t kCtrl = VlmGui::MODIFIER_CTRL;
// The code that the text F5 in a shortcuts file turns into. Letters are stored as their lower-case
// character instead, so ctrl+P gives 'p'.
constexpr int32_t kF5 = 0x4000003E;

TEST_F(GuiShortcuts, CombinationsFireOnEitherKeyAndTheFirstIsShown)
{
    LoadShortcutTexts();

    // A comma separates alternative combinations of one shortcut. The nested block has the same
    // key as the outer one and its entry is registered too; its empty text gives a shortcut
    // without any combination.
    Define({{"save.shortcuts", "shortcutbindings = {\n"
                               "  save = \"ctrl+shift+S,F5\"\n"
                               "  shortcutbindings = { never = \"\" }\n"
                               "}\n"}});
    CShortcutWidget* button = Widget("button");
    EXPECT_EQ(Manager().AddWidgetShortcut(button, "save"), 1u);
    // This callback would accept whatever reaches it, so the press of key 0 below would succeed if
    // a shortcut without combinations matched "no key".
    const uint32_t never = Manager().AddShortcutCallback(
        "never", [](uint32_t, const CString&, int32_t, uint32_t) { return true; });
    EXPECT_EQ(never, 2u);

    struct Case
    {
        int32_t key;
        int32_t modifiers;
        bool fires;
    };
    // Modifiers must match in full: S with Ctrl alone lacks Shift and does not fire, while F5
    // fires with no modifier at all.
    const Case cases[] = {
        {'s', kCtrl | kShift, true}, {kF5, 0, true}, {'s', kCtrl, false}, {'s', 0, false}, {0, 0, false}};
    for (const Case& c : cases)
    {
        taken.clear();
        EXPECT_EQ(Press(c.key, c.modifiers), c.fires) << c.key << " " << c.modifiers;
        EXPECT_EQ(taken, c.fires ? Texts{"button:save"} : Texts{}) << c.key;
    }
    EXPECT_EQ(Text("save"), "Ctrl+Shift+S");
    EXPECT_EQ(Text("never"), "-");
    EXPECT_TRUE(Manager().FindShortcut("never")->combinations.IsEmpty());
    DestroyLocalizationState();
}

TEST_F(GuiShortcuts, RegistrationReportsRedefinedUnknownAndUnboundNames)
{
    Define({{"a.shortcuts", "shortcutbindings = { save = \"ctrl+S\" open = \"ctrl+O\" }"},
            {"b.shortcuts", "shortcutbindings = { save = \"F5\" }"}});
    // The second definition is reported but still wins, and it replaces the list instead of adding
    // to it: one combination is left, F5, and ctrl+S is gone.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Shortcut name 'save' already exists"), 1);
    const auto& save = Manager().FindShortcut("save")->combinations;
    ASSERT_EQ(save.GetSize(), 1);
    EXPECT_EQ(save[0].key, kF5);

    user.Write("override.shortcuts", "shortcutbindings = { missing = \"ctrl+M\" open = \"ctrl+P\" }");
    Manager().LoadShortcutFile("override.shortcuts", Manager().GetOverrideFiles());
    // With both flags false, registration changes only names that exist already: open moves from
    // ctrl+O to ctrl+P, while missing is reported and not created.
    Manager().RegisterShortcuts(Manager().GetOverrideFiles(), false, false);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Shortcut name 'missing' does not exist"), 1);
    EXPECT_EQ(Manager().FindShortcut("missing"), nullptr);
    EXPECT_EQ(Manager().FindShortcut("open")->combinations[0].key, 'p');

    // Zero is the answer for a failed binding, which is why real handles start at one. The name is
    // looked up for callbacks and widgets alike, hence two messages; a null widget is refused as
    // well.
    EXPECT_EQ(Manager().AddShortcutCallback("nothing", {}), 0u);
    EXPECT_EQ(Manager().AddWidgetShortcut(Widget("w"), "nothing"), 0u);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Failed finding shortcutname 'nothing'"), 2);
    EXPECT_EQ(Manager().AddWidgetShortcut(nullptr, "save"), 0u);

    Manager().LoadShortcutFile("", Manager().GetDefinitionFiles());
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Could not find shortcuts file ''"), 1);
}

// Callbacks and widgets draw their handles from one sequence, so the widget between two callbacks
// gets 2.
TEST_F(GuiShortcuts, HandlesStartAtOneAndAFreedHandleComesBackFirst)
{
    Define({{"a.shortcuts", "shortcutbindings = { go = \"G\" }"}});
    const auto none = [](uint32_t, const CString&, int32_t, uint32_t) { return false; };
    EXPECT_EQ(Manager().AddShortcutCallback("go", none), 1u);
    CShortcutWidget* widget = Widget("w");
    EXPECT_EQ(Manager().AddWidgetShortcut(widget, "go"), 2u);
    EXPECT_EQ(Manager().AddShortcutCallback("go", none), 3u);
    Manager().RemoveShortcutCallback(3);
    EXPECT_EQ(Manager().GetShortcutOfHandle(3), nullptr);
    // Removing a freed handle again must change nothing. If 3 were put on the free list twice, the
    // second of the next two calls would return 3 again instead of 4.
    Manager().RemoveShortcutCallback(3);
    EXPECT_EQ(Manager().AddShortcutCallback("go", none), 3u);
    EXPECT_EQ(Manager().AddShortcutCallback("go", none), 4u);
    // The widget's binding goes with it.
    CVlmGuiWidget::Destroy(widget);
    // The binding is gone as soon as Destroy returns, without waiting for the deferred deletions,
    // and its handle 2 is free for the next caller.
    EXPECT_EQ(Manager().GetShortcutOfHandle(2), nullptr);
    EXPECT_EQ(Manager().AddShortcutCallback("go", none), 2u);
}

TEST_F(GuiShortcuts, DisabledHiddenAndRefusingWidgetsPassThePressOn)
{
    Define({{"a.shortcuts", "shortcutbindings = { go = \"G\" }"}});
    CShortcutWidget* disabled = Widget("disabled");
    CShortcutWidget* hidden = Widget("hidden");
    CShortcutWidget* refusing = Widget("refusing");
    for (CShortcutWidget* widget : {disabled, hidden, refusing})
        Manager().AddWidgetShortcut(widget, "go");
    disabled->SetEnabled(false);
    hidden->SetVisible(false);
    refusing->take = false;
    Texts calls;
    // Callbacks come after the widgets. The three widgets hold handles 1 to 3, so this one is 4,
    // and the key 'g' arrives as 103, which gives "go 4 103". It refuses too, so the press stays
    // unaccepted.
    Manager().AddShortcutCallback("go",
                                  [&](uint32_t handle, const CString& text, int32_t key, uint32_t)
                                  {
                                      calls.push_back(std::string(text.c_str()) + " " +
                                                      std::to_string(handle) + " " + std::to_string(key));
                                      return false;
                                  });
    EXPECT_FALSE(Press('g', 0));
    // Only the refusing widget was asked at all; the disabled and the hidden one were passed over
    // without an event.
    EXPECT_EQ(taken, Texts{"refusing:go"});
    EXPECT_EQ(calls, Texts{"go 4 103"});
}

TEST_F(GuiShortcuts, AShownModalWidgetKeepsShortcutsFromWidgetsOutsideIt)
{
    Define({{"a.shortcuts", "shortcutbindings = { go = \"G\" }"}});
    CShortcutWidget* dialog = Widget("dialog");
    CShortcutWidget* inside = Widget("inside", dialog);
    // Drawn on top, but outside the dialog.
    CShortcutWidget* outside = Widget("outside");
    Manager().AddWidgetShortcut(inside, "go");
    Manager().AddWidgetShortcut(outside, "go");
    // Modality is set through the property, as a description would do it, and not by a direct
    // call.
    SVlmGuiProperty modal;
    modal.tokenId = LookupToken("modal");
    modal.value.Set(true);
    dialog->SetProperty(modal);

    EXPECT_TRUE(Press('g', 0));
    EXPECT_EQ(taken, Texts{"inside:go"});

    taken.clear();
    // A hidden dialog no longer blocks anything, and its child is hidden along with it, so the
    // same press now reaches the widget outside.
    dialog->SetVisible(false);
    EXPECT_TRUE(Press('g', 0));
    EXPECT_EQ(taken, Texts{"outside:go"});
}

TEST_F(GuiShortcuts, FocusInsideAPanelWinsElseTheTopmostWidget)
{
    Define({{"a.shortcuts", "shortcutbindings = { go = \"G\" }"}});
    CShortcutWidget* under = Widget("under");
    CShortcutWidget* panel = Widget("panel");
    CShortcutWidget* inPanel = Widget("in_panel", panel);
    CShortcutWidget* field = Widget("field", panel);
    CShortcutWidget* above = Widget("above");
    for (CShortcutWidget* widget : {under, inPanel, above})
        Manager().AddWidgetShortcut(widget, "go");

    // The focused field has no binding itself. The one bound widget that shares its panel is
    // chosen, although "above" lies on top of both.
    EXPECT_TRUE(Press('g', 0, field));
    EXPECT_EQ(taken, Texts{"in_panel:go"});

    taken.clear();
    EXPECT_TRUE(Press('g', 0));
    EXPECT_EQ(taken, Texts{"above:go"});

    // Refused by the topmost, the next one down is offered.
    taken.clear();
    above->take = false;
    inPanel->take = false;
    EXPECT_TRUE(Press('g', 0));
    // Without focus the order is purely from top to bottom: above, then the child of the panel,
    // then under, which was made first and accepts.
    EXPECT_EQ(taken, (Texts{"above:go", "in_panel:go", "under:go"}));
    // The first pair returns its second argument and the next pair its first, so position in the
    // call does not matter. Of a parent and its child, the parent is returned.
    EXPECT_EQ(GetTopmostWidget(under, above), above);
    EXPECT_EQ(GetTopmostWidget(panel, inPanel), panel);
}

// The button is the topmost bound widget and runs first. Its hook destroys the window with both
// bound children in the middle of the dispatch, which must then drop the other widget and still
// reach the callback.
TEST_F(GuiShortcuts, BindingsMayGoWhileTheyRun)
{
    Define({{"a.shortcuts", "shortcutbindings = { close = \"ctrl+W\" }"}});
    CShortcutWidget* window = Widget("window");
    CShortcutWidget* other = Widget("other", window);
    CShortcutWidget* button = Widget("button", window);
    Manager().AddWidgetShortcut(button, "close");
    Manager().AddWidgetShortcut(other, "close");
    // The refusal matters: had the button taken the event, the dispatch would have ended before it
    // could meet the removed binding.
    button->take = false;
    button->hook = [&] { CVlmGuiWidget::Destroy(window); };
    int selfRemovals = 0;
    uint32_t self = 0;
    self = Manager().AddShortcutCallback("close",
                                         [&](uint32_t handle, const CString&, int32_t, uint32_t)
                                         {
                                             ++selfRemovals;
                                             // Removes the very binding whose function is running,
                                             // so the manager must cope with the entry vanishing
                                             // during the call.
                                             Manager().RemoveShortcutCallback(handle);
                                             return true;
                                         });
    EXPECT_TRUE(Press('w', kCtrl));
    // The other widget went with the window before its turn; the callback removed itself.
    EXPECT_EQ(taken, Texts{"button:close"});
    EXPECT_EQ(selfRemovals, 1);
    EXPECT_EQ(Manager().GetShortcutOfHandle(self), nullptr);
    // The destroyed widgets are really freed here, and the second press then shows that no binding
    // of the three is left.
    context->ProcessDeferredDeletions();
    EXPECT_FALSE(Press('w', kCtrl));
}

TEST_F(GuiShortcuts, TheShortcutPropertyBindsTheWidgetAndNamesItsText)
{
    Define({{"a.shortcuts", "shortcutbindings = { go = \"alt+F5\" }"}});
    CShortcutWidget* widget = Widget("w");
    SVlmGuiProperty property;
    property.tokenId = LookupToken("shortcut");
    // The same name is set twice on purpose; the widget's id is still 1 afterwards and the
    // shortcut still works.
    for (const char* name : {"go", "go"})
    {
        property.value.Set(CString(name));
        widget->SetProperty(property);
    }
    EXPECT_EQ(widget->GetShortcutId(), 1);
    EXPECT_TRUE(Press(kF5, VlmGui::MODIFIER_ALT));
    EXPECT_EQ(taken, (Texts{"w:go"}));
}

} // namespace

// The key stray is not known as a block, so the reader reports it and must skip up to the matching
// brace. Otherwise nested would be registered, or the closing brace would end the outer block
// early and upset the entries after it. An entry outside shortcutbindings, such as outer, is
// registered as well.
TEST_F(GuiShortcuts, AnUnknownKeyWithABlockIsSkippedWholeAndTheLaterEntriesStay)
{
    LoadShortcutTexts();
    Define({{"blocks.shortcuts", "shortcutbindings = {\n"
                                 "  before = \"ctrl+B\"\n"
                                 "  stray = { nested = \"ctrl+N\" }\n"
                                 "  after = \"ctrl+A\"\n"
                                 "}\n"
                                 "outer = \"ctrl+O\"\n"}});
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Unexpected token"));
    for (const char* name : {"before", "after", "outer"})
        EXPECT_NE(Manager().FindShortcut(name), nullptr) << name;
    EXPECT_EQ(Manager().FindShortcut("stray"), nullptr);
    EXPECT_EQ(Manager().FindShortcut("nested"), nullptr);
    EXPECT_EQ(Text("after"), "Ctrl+A") << "not the block's \"{\"";
}

TEST_F(GuiShortcuts, AKeyWithoutANameShowsItsOwnCharacterInUpperCase)
{
    LoadShortcutTexts();
    // Built by hand instead of being registered, so that key codes can be tried without a text
    // that names them.
    CVlmGuiShortcutManager::SRegisteredShortcut shortcut;
    struct Case
    {
        int32_t key;
        const char* text;
    };
    // Letters of byte codes and beyond, a digit, and keys that have no character.
    const Case cases[] = {
        {'q', "Q"},          {'7', "7"},          {0xE9, "\xC3\x89"},
        {0x436, "\xD0\x96"}, {0x3B1, "\xCE\x91"}, {0x4000FFF0, ""},
    };
    for (const Case& c : cases)
    {
        shortcut.combinations.Clear();
        shortcut.combinations.Add({c.key, 0});
        CString key;
        CString modifiers;
        Manager().GetShortcutText(shortcut, key, modifiers);
        EXPECT_EQ(std::string(key.c_str()), c.text) << c.key;
    }
    DestroyLocalizationState();
}
