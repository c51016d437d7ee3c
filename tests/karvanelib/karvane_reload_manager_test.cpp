#include "karvanelib/karvane_reload_manager.h"

#include "tests/vlm_localize/localization_test_support.h"
#include "vlm_localize/vlm_localize.h"

#include <gtest/gtest.h>

namespace
{

// Gives the same fixed answer to both kinds of request and keeps what it was asked, so a test can
// tell which of the two the manager chose.
class CTarget : public CReloadableInterface
{
public:
    CTarget(const CString& name, bool answer) : CReloadableInterface(name), answer(answer) {}

    bool Reload() override
    {
        ++reloads;
        return answer;
    }
    bool OnFilesChanged(const std::vector<CString>& arguments) override
    {
        // Replaces the list instead of appending, so files shows the latest call only.
        files = arguments;
        return answer;
    }

    bool answer;
    int reloads = 0;
    std::vector<CString> files;
};

struct SCallbackRecord
{
    int calls = 0;
    CString name;
    bool answer = false;
};

// The context must point to an SCallbackRecord that stays alive for as long as the callback can be
// called. The name is copied into the record and can be compared after the call.
bool RecordCall(void* context, const char* name)
{
    auto* record = static_cast<SCallbackRecord*>(context);
    ++record->calls;
    record->name = name;
    return record->answer;
}

class KarvaneReloadManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateReloadManager();
        // The global accessor hands out a type that needs a downcast here. The pointer goes stale
        // once another manager is created, so a test that does so must fetch it again.
        manager = static_cast<CKarvaneReloadManager*>(GetReloadManager());
    }
    void TearDown() override { InstallReloadManager(nullptr); }

    bool Reload(std::vector<CString> arguments)
    {
        // A known old text makes a path that forgets to set the message fail the comparison.
        message = "stale";
        return manager->Reload(arguments, message);
    }

    CKarvaneReloadManager* manager = nullptr;
    CString message;
};

} // namespace

TEST_F(KarvaneReloadManagerTest, CreatingReplacesTheManagerBefore)
{
    // Constructed while the fixture's manager is current, so its name is known there and not to
    // the manager created next.
    CTarget target("gui", true);
    CreateReloadManager();
    EXPECT_NE(GetReloadManager(), nullptr);
    EXPECT_FALSE(GetReloadManager()->HasTarget("gui"));
    manager = static_cast<CKarvaneReloadManager*>(GetReloadManager());
}

TEST_F(KarvaneReloadManagerTest, MessagesTellWhatHappened)
{
    CTarget yes("ok.gui", true);
    CTarget no("broken.gui", false);
    struct Case
    {
        std::vector<CString> arguments;
        bool result;
        const char* message;
    };
    // A single argument calls Reload on the target. With more, the first names the target and the
    // rest go to OnFilesChanged, so {"ok.gui", "a.gui", "b.gui"} leaves files as a.gui and b.gui.
    const Case cases[] = {
        {{}, false, "Please specify the file name/target"},
        {{"ok.gui"}, true, "ok.gui reloaded!"},
        {{"broken.gui"}, false, "Failed to reload 'broken.gui'"},
        {{"nothing"}, false, "Failed to reload 'nothing'"},
        {{"nothing", "a.gui"}, false, "No such reload target that takes arguments: 'nothing'"},
        {{"ok.gui", "a.gui", "b.gui"}, true, "'ok.gui' reloaded!"},
        {{"broken.gui", "a.gui"}, false, "'broken.gui' reloaded!"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Reload(c.arguments), c.result) << c.message;
        EXPECT_EQ(message, c.message);
    }
    // Two rows name ok.gui, but only the one without further arguments counts as a reload.
    EXPECT_EQ(yes.reloads, 1);
    EXPECT_EQ(yes.files, (std::vector<CString>{"a.gui", "b.gui"}));
    EXPECT_EQ(no.files, (std::vector<CString>{"a.gui"}));
    // The argument form never reloads unconditionally.
    EXPECT_EQ(no.reloads, 1);
}

TEST_F(KarvaneReloadManagerTest, FirstMatchingCallbackAnswersAndObjectsAreReloadedAnyway)
{
    SCallbackRecord first, second;
    first.answer = false;
    second.answer = true;
    manager->AddReloadCallback({".shader", &first, RecordCall});
    manager->AddReloadCallback({"fx/", &second, RecordCall});
    CTarget target("gfx/fx/a.shader", true);

    // Both patterns occur; only the first added is asked. Its false is overruled by the object.
    EXPECT_TRUE(Reload({"gfx/fx/a.shader"}));
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.name, "gfx/fx/a.shader");
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(target.reloads, 1);

    // Only the second pattern occurs, and its answer stands without any object.
    EXPECT_TRUE(Reload({"gfx/fx/b.fxh"}));
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(message, "gfx/fx/b.fxh reloaded!");
}

class KarvaneLocalizationReloadTest : public LocalizationFilesTest
{
protected:
    void SetUp() override
    {
        // The localisation files are set up before the manager and taken down after it, so the
        // manager never outlives them.
        LocalizationFilesTest::SetUp();
        CreateReloadManager();
    }
    void TearDown() override
    {
        InstallReloadManager(nullptr);
        LocalizationFilesTest::TearDown();
    }

    bool Reload(const char* name) { return GetReloadManager()->Reload(std::vector<CString>{name}, message); }

    CString message;
};

TEST_F(KarvaneLocalizationReloadTest, LocalisationNamesReloadTheCurrentLanguageAndTellItsReaders)
{
    // No localisation has been started at this point, so even a name that is valid later fails.
    EXPECT_FALSE(Reload("localization"));
    EXPECT_EQ(message, "Failed to reload 'localization'");

    WriteYml("languages.yml", "l_english:\nl_german:\n");
    WriteYml("english/ui_l_english.yml", "l_english:\n TITLE: \"Crash Reporter\"\n");
    WriteYml("german/ui_l_german.yml", "l_german:\n TITLE: \"Absturzmelder\"\n");
    InitLocalization("l_german", folder.c_str(), listFile.c_str(), true);
    int told = 0;
    // The address of told serves as the key under which the callback is found again for removal.
    LocalizationChangedCallbacks::GetInstance().Register(&told, [&] { ++told; });

    // Changed on disk after the start, so "Neu" can only appear if the files are read again.
    WriteYml("german/ui_l_german.yml", "l_german:\n TITLE: \"Neu\"\n");
    for (const char* name : {"loc", "localization", "text", "localize"})
        EXPECT_TRUE(Reload(name)) << name;
    EXPECT_EQ(message, "localize reloaded!");
    EXPECT_EQ(LocalizeKey("TITLE"), "Neu");
    EXPECT_EQ(told, 4);

    // Names that only resemble them reload nothing.
    EXPECT_FALSE(Reload("Localization"));
    EXPECT_FALSE(Reload("loc.yml"));
    EXPECT_EQ(told, 4);

    // A reload callback whose pattern occurs in the name takes it over.
    SCallbackRecord record;
    record.answer = true;
    GetReloadManager()->AddReloadCallback({"lo", &record, RecordCall});
    EXPECT_TRUE(Reload("loc"));
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(told, 4);

    // The registry is a singleton and the callback holds a reference to the local counter, so it
    // has to go before the test returns.
    LocalizationChangedCallbacks& callbacks = LocalizationChangedCallbacks::GetInstance();
    callbacks.Erase(callbacks.Find(&told));
}
