// Test helpers of GUI files on disk: a started virtual file system around a GUI context, the
// fixture dialog file with its two widget classes, and a reload manager that passes reloads on.
#pragma once

#include <string>
#include <vector>

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_reload_manager.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_factory.h"

class CFixtureButton : public CVlmGuiWidget
{
public:
    using CVlmGuiWidget::CVlmGuiWidget;
};

class CFixtureEditbox : public CVlmGuiWidget
{
public:
    using CVlmGuiWidget::CVlmGuiWidget;
};

// One argument reloads the target; more hand the rest to the target's objects as changed files.
class CPassingReloadManager : public CReloadManager
{
public:
    using CReloadManager::Reload;
    bool Reload(const std::vector<CString>& arguments, CString&) override
    {
        if (arguments.empty())
            return false;
        if (arguments.size() == 1)
            return ForEachDispatcher(arguments[0], [](CReloadDispatcher* dispatcher) { return dispatcher->Reload(); });
        const std::vector<CString> rest(arguments.begin() + 1, arguments.end());
        return ForEachDispatcher(arguments[0],
                                 [&rest](CReloadDispatcher* dispatcher) { return dispatcher->OnFilesChanged(rest); });
    }
};

// The keywords the fixture's classes and its unmade type stand under: predefined, used by no widget
// or property.
constexpr const char* kFixtureButtonKeyword = "receiver";
constexpr const char* kFixtureEditboxKeyword = "commandlist";
constexpr const char* kFixtureUnmadeKeyword = "tickstamp";

inline std::string FixtureDialogText(const char* editboxName = "description_editbox")
{
    return std::string("types fixture { type tickstamp = tickstamp { } }\n"
                       "widget = {\n"
                       "  name = \"fixture_window\"\n"
                       "  oncreate = \"[VlmGuiWidget.RecordCreate]\"\n"
                       "  receiver = { name = \"send_button\" oncreate = \"[VlmGuiWidget.RecordCreate]\" }\n"
                       "  tickstamp = { name = \"ghost\" }\n"
                       "  receiver = { name = \"cancel_button\" }\n"
                       "  commandlist = { name = \"") +
           editboxName + "\" }\n}\n";
}

inline std::vector<CString>* g_fixtureCreated = nullptr;

inline bool RecordFixtureCreate(void* object, void*, const SVlmDataCallArguments&)
{
    if (g_fixtureCreated && object)
        g_fixtureCreated->push_back(static_cast<CVlmGuiWidget*>(object)->GetName());
    return true;
}

// A GUI context over a started virtual file system whose user folder holds the test's files.
class CGuiAssetTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartTestVfs(user), user.path + "/");
        SetDataFactory(&dataFactory);
        RegisterTypeDataFunction<CVlmGuiWidget, void>("RecordCreate", nullptr, nullptr, nullptr,
                                                      &RecordFixtureCreate, 0);
        g_fixtureCreated = &created;
        CVlmGuiFactory& factory = context->GetFactory();
        for (const char* keyword : {kFixtureButtonKeyword, kFixtureEditboxKeyword, kFixtureUnmadeKeyword})
        {
            ASSERT_EQ(factory.FindWidgetType(LookupToken(keyword)), nullptr) << keyword;
            ASSERT_EQ(factory.FindProperty(LookupToken(keyword)), nullptr) << keyword;
        }
        RegisterClass<CFixtureButton>(kFixtureButtonKeyword);
        RegisterClass<CFixtureEditbox>(kFixtureEditboxKeyword);
    }
    void TearDown() override
    {
        InstallReloadManager(nullptr);
        GetGuiWidgetCreatedHook().clear();
        g_fixtureCreated = nullptr;
        SetDataFactory(nullptr);
        StopTestVfs();
    }

    template <typename T>
    void RegisterClass(const char* keyword)
    {
        SVlmGuiWidgetRegistration record;
        record.key = SVlmGuiRegistryKey(LookupToken(keyword));
        record.create = [](CVlmGuiContext* owner, SVlmGuiDebugData* debugData) { return new T(owner, debugData); };
        record.widgetClassId = GetWidgetTypeId<T>();
        context->GetFactory().RegisterWidgetType(record);
    }

    void WriteGui(const std::string& path, const std::string& text) { user.Write(path, text); }
    void LoadFolder() { LoadGuiFolder(context, true, "gui", {}); }

    CTempFolder user;
    CVlmDataFactory dataFactory;
    std::vector<CString> created;
};
