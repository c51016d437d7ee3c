// Reloading GUI files: the gui reloader, the holders that rebuild their widget when its file is
// rebuilt, and a held widget destroyed elsewhere.
#include "tests/vlm_gui/gui_asset_test_support.h"
#include "vlm_gui/vlm_gui_reload.h"

namespace
{

// Checks that a held widget is rebuilt when its GUI file changes. SetUp loads the dialog,
// registers the reloader under the name gui and gives a holder its first widget; a test then
// rewrites the file and sends a reload through the manager. A first argument of gui passes changed
// files to the reloader, while a file path passes widget names to the holder of that file.
// Replaced widgets are marked destroyed and freed later by ProcessDeferredDeletions, so the tests
// can still look at them in between.
class GuiAssetReload : public CGuiAssetTest
{
protected:
    void SetUp() override
    {
        CGuiAssetTest::SetUp();
        // The manager goes in before the reloader and the holder, which are reached through it.
        InstallReloadManager(new CPassingReloadManager);
        WriteGui("gui/dialog.gui", FixtureDialogText());
        LoadFolder();
        RegisterGuiAssetReloader(context);
        holder = new CVlmGuiReloadableWidget<CVlmGuiWidget>(context, "gui/dialog.gui", "fixture_window");
        holder->CreateWidget();
    }
    void TearDown() override
    {
        // The holder goes first, while the reloader, the manager and the context it uses are still
        // there; the base TearDown then takes the manager out.
        holder.Reset();
        UnregisterGuiAssetReloader();
        CGuiAssetTest::TearDown();
    }

    // With the two arguments used here, the first picks the target and the second goes to its
    // OnFilesChanged; the manager's message is dropped.
    bool Reload(std::vector<CString> arguments)
    {
        CString message;
        return GetReloadManager()->Reload(arguments, message);
    }

    CVlmPtr<CVlmGuiReloadableWidget<CVlmGuiWidget>> holder;
};

TEST_F(GuiAssetReload, ARewrittenFileRebuildsTheHeldTree)
{
    CVlmGuiWidget* old = holder->GetWidget();
    ASSERT_NE(old, nullptr);
    bool oldDeleted = false;
    old->GetDeletedCallbacks().Add(this, [&oldDeleted](CVlmGuiWidget*) { oldDeleted = true; });
    CVlmAnyArray* seenBefore = nullptr;
    CVlmAnyArray* seenAfter = nullptr;
    holder->GetBeforeReloadCallbacks().Add(this, [&](CVlmGuiWidget* widget, CVlmAnyArray& saved) {
        EXPECT_EQ(widget, old);
        // The array carries state from the old widget to its replacement: the 7 put in here must
        // be found by the callback that runs after the rebuild.
        saved.Set(7);
        seenBefore = &saved;
    });
    holder->GetAfterReloadCallbacks().Add(this, [&](CVlmGuiWidget*, CVlmAnyArray& saved) {
        seenAfter = &saved;
        ASSERT_NE(saved.Find<int>(), nullptr);
        EXPECT_EQ(*saved.Find<int>(), 7);
    });

    WriteGui("gui/dialog.gui", FixtureDialogText("edited_editbox"));
    EXPECT_TRUE(Reload({"gui", "gui/dialog.gui"}));
    EXPECT_EQ(seenBefore, seenAfter);
    ASSERT_NE(holder->GetWidget(), nullptr);
    EXPECT_NE(holder->GetWidget()->FindChild("edited_editbox"), nullptr);
    // The replaced widget is still allocated here; the deferred pass below frees it and calls its
    // deleted callback.
    EXPECT_FALSE(oldDeleted);
    context->ProcessDeferredDeletions();
    EXPECT_TRUE(oldDeleted);
}

TEST_F(GuiAssetReload, AReloadNamingTheWidgetRebuildsItAndAnyOtherNameNothing)
{
    CVlmGuiWidget* first = holder->GetWidget();
    EXPECT_FALSE(Reload({"gui/dialog.gui", "other_window"}));
    EXPECT_EQ(holder->GetWidget(), first);
    EXPECT_TRUE(Reload({"gui/dialog.gui", "fixture_window"}));
    EXPECT_NE(holder->GetWidget(), nullptr);
    // Reading the old widget is still valid because no deferred pass has run since the reload.
    EXPECT_TRUE(first->IsDestroyed());
}

TEST_F(GuiAssetReload, AWidgetDestroyedElsewhereIsForgottenByItsHolder)
{
    CVlmGuiWidget::Destroy(holder->GetWidget());
    EXPECT_EQ(holder->GetWidget(), nullptr);
    context->ProcessDeferredDeletions();
    // Reloading and letting the holder go touch nothing freed.
    EXPECT_TRUE(Reload({"gui/dialog.gui", "fixture_window"}));
    CVlmGuiWidget::Destroy(holder->GetWidget());
    context->ProcessDeferredDeletions();
    holder.Reset();
}

TEST_F(GuiAssetReload, AStatementDestroyingTheHeldWidgetLeavesTheHolderSound)
{
    const char* text = "VlmGuiDestroyWidget(VlmGuiWidget.AccessSelf)";
    SVlmDataStatement statement;
    ASSERT_TRUE(dataFactory.BuildStatement(text, static_cast<int>(strlen(text)), statement, true));
    CVlmArray<SVlmDataContextAndType> contexts;
    // The held widget is the context that AccessSelf resolves to, so the statement destroys the
    // very widget it runs on.
    contexts.Add({holder->GetWidget(), GetDataTypeId<CVlmGuiWidget>(), true});
    CVlmDataValueArray values;
    values.Resize(statement.GetValueCount());
    ASSERT_TRUE(statement.Execute(contexts, values, nullptr));
    EXPECT_EQ(holder->GetWidget(), nullptr);
    context->ProcessDeferredDeletions();

    EXPECT_TRUE(Reload({"gui", "gui/dialog.gui"}));
    ASSERT_NE(holder->GetWidget(), nullptr);
    holder.Reset();
    context->ProcessDeferredDeletions();
}

TEST_F(GuiAssetReload, ALocalTemplateRebuildsOnlyItsFileAndASharedOneEveryFile)
{
    const auto panelText = [](const char* keyword, const char* alpha)
    {
        return std::string(keyword) + " tint { alpha = " + alpha + " }\n" +
               "widget = { name = \"panel\" using = tint }\n";
    };
    WriteGui("gui/panel.gui", panelText("local_template", "0.5"));
    LoadFolder();
    CVlmPtr<CVlmGuiReloadableWidget<CVlmGuiWidget>> panel =
        new CVlmGuiReloadableWidget<CVlmGuiWidget>(context, "gui/panel.gui", "panel");
    ASSERT_TRUE(panel->CreateWidget());
    EXPECT_FLOAT_EQ(panel->GetWidget()->GetAlpha(), 0.5f);
    CVlmGuiWidget* dialog = holder->GetWidget();

    WriteGui("gui/panel.gui", panelText("local_template", "0.25"));
    EXPECT_TRUE(Reload({"gui", "gui/panel.gui"}));
    ASSERT_NE(panel->GetWidget(), nullptr);
    EXPECT_FLOAT_EQ(panel->GetWidget()->GetAlpha(), 0.25f);
    EXPECT_EQ(holder->GetWidget(), dialog) << "the dialog's file was not rebuilt";
    EXPECT_FALSE(context->GetFactory().IsChanged());

    WriteGui("gui/panel.gui", panelText("template", "0.75"));
    EXPECT_TRUE(Reload({"gui", "gui/panel.gui"}));
    EXPECT_FLOAT_EQ(panel->GetWidget()->GetAlpha(), 0.75f);
    // The dialog does not use tint, yet it is rebuilt. The old dialog is not freed before this
    // comparison, so the new one cannot stand at the same address.
    EXPECT_NE(holder->GetWidget(), dialog) << "a shared template rebuilds every file";
    ASSERT_NE(holder->GetWidget(), nullptr);
}

TEST_F(GuiAssetReload, OneReloaderPerAssetName)
{
    CLogCapture log;
    RegisterGuiAssetReloader(context);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Reloader for 'gui' already registered"));
    // This removes the registration made in SetUp; the second call then finds none and logs an
    // error.
    UnregisterGuiAssetReloader();
    UnregisterGuiAssetReloader();
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "No reloader for 'gui' registered"));
    // TearDown unregisters once more, so a reloader has to be there again.
    RegisterGuiAssetReloader(context);
}

} // namespace
