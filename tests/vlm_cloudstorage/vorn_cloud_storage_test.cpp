/*
 * Exercises the cloud storage context and its file objects against the client supplied by the base
 * fixture. The context lists the client's index at initialisation and hands out file objects by
 * path; a file's writes go to the client, which stores the bytes and updates the index.
 * Synchronisation is driven by hand, by running callbacks until it ends. The client reports back
 * to the context, so the context must be detached before it is freed.
 */
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_vorn_wrapper/vorn_script_fixture.h"
#include "vlm_cloudstorage/internal/vorn/vorn_cloud_storage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Counts index saves, which tells how many writes reached the client.
struct CIndexListener : IVornFileStorageListener
{
    void OnIndexSaved() override { ++saved; }
    int saved = 0;
};

class VornCloudStorageTest : public VornScriptTest
{
protected:
    void SetUp() override
    {
        VornScriptTest::SetUp();
        client = wrapper.GetFileStorageClient();
        ASSERT_NE(client, nullptr);
    }
    void TearDown() override
    {
        // Ownership passes to DestroyCloudStorage, which also detaches the context from the
        // client, so it must run before the base tears down. A test that never called Start passes
        // null, which is accepted.
        DestroyCloudStorage(context.release());
        VornScriptTest::TearDown();
    }

    // Separate from SetUp so that a test can first write files through the client and then see the
    // context list them.
    CVornCloudStorageContext& Start()
    {
        context = std::make_unique<CVornCloudStorageContext>();
        context->Initialize();
        return *context;
    }

    void Sync()
    {
        ASSERT_TRUE(client->StartSync());
        // The limit of 50 passes turns a synchronisation that never ends into a failure instead of
        // a hang. A failed ASSERT here returns from this helper only, not from the calling test.
        for (int pass = 0; pass < 50 && client->IsSynchronising(); ++pass)
            VORN_RunCallbacks(handle);
        ASSERT_FALSE(client->IsSynchronising());
    }

    CVornFileStorageClient* client = nullptr;
    std::unique_ptr<CVornCloudStorageContext> context;
};

TEST_F(VornCloudStorageTest, InitialisingListsTheIndexAndReportsTheQuota)
{
    ASSERT_TRUE(client->WriteLocalFile("slot.sav", "x", 1));
    CLogCapture log;
    CVornCloudStorageContext& cloud = Start();
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "BeginQueryQuota: Not Yet Implemented!"));
    EXPECT_TRUE(cloud.IsAvailable());
    EXPECT_EQ(cloud.GetFileCount(), 1);
    // The quota is asked for twice to show that the answer is repeatable. Both values are 2 to the
    // power of 30.
    for (int call = 0; call < 2; ++call)
    {
        std::uint64_t total = 0;
        std::uint64_t available = 0;
        EXPECT_TRUE(cloud.GetQuota(total, available));
        EXPECT_EQ(total, 1073741824u);
        EXPECT_EQ(available, 1073741824u);
    }
}

TEST_F(VornCloudStorageTest, OpeningLowerCasesTheNameAndSplitsItsPath)
{
    CVornCloudStorageContext& cloud = Start();
    EXPECT_EQ(cloud.OpenFile(nullptr), nullptr);
    // The backslash becomes a slash and the letters are lowered; the split at the slash gives the
    // directory "saves" and the name "slot1.sav".
    CCloudFile* file = cloud.OpenFile("Saves\\Slot1.SAV");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetPath(), "saves/slot1.sav");
    EXPECT_EQ(file->GetFileName(), "slot1.sav");
    EXPECT_EQ(file->GetDirectory(), "saves");
    EXPECT_EQ(file->GetContext(), &cloud);
    EXPECT_EQ(cloud.FindFile("SAVES/SLOT1.sav"), file);
    EXPECT_EQ(cloud.FindFile("saves"), nullptr);
    EXPECT_TRUE(cloud.HasFile(file));

    CCloudFile* flat = cloud.OpenFile("Profile");
    EXPECT_EQ(flat->GetFileName(), "profile");
    EXPECT_EQ(flat->GetDirectory(), "");
    // A second open of a path makes a second object.
    cloud.OpenFile("profile");
    EXPECT_EQ(cloud.GetFileCount(), 3);
}

TEST_F(VornCloudStorageTest, GetFilesSelectsByPrefixAndSuffix)
{
    CVornCloudStorageContext& cloud = Start();
    for (const char* name : {"saves/a.sav", "saves/b.txt", "config/c.sav", "sav", "saves/d.sav"})
        cloud.OpenFile(name);
    struct Case
    {
        const char* prefix;
        const char* suffix;
        std::vector<std::string> paths;
    };
    // "sav" is shorter than ".sav", and "long.sav.sav" with its 12 characters is at least as long
    // as each path here, so the suffix comparison has to cope with both lengths. "SAVES/" finds
    // nothing because the filters, unlike FindFile, respect case.
    const Case cases[] = {
        {"saves/", ".sav", {"saves/a.sav", "saves/d.sav"}},
        {"", ".sav", {"saves/a.sav", "config/c.sav", "saves/d.sav"}},
        {"saves/", "", {"saves/a.sav", "saves/b.txt", "saves/d.sav"}},
        {"", "", {"saves/a.sav", "saves/b.txt", "config/c.sav", "sav", "saves/d.sav"}},
        {"", "long.sav.sav", {}},
        {"SAVES/", "", {}},
    };
    for (const Case& c : cases)
    {
        CVlmArray<CCloudFile*> files;
        // The stale null entry must be gone after GetFiles; if it only appended, the loop below
        // would dereference null.
        files.Add(nullptr);
        const int count = cloud.GetFiles(files, c.prefix, c.suffix);
        std::vector<std::string> paths;
        for (CCloudFile* file : files)
            paths.push_back(file->GetPath());
        EXPECT_EQ(paths, c.paths) << c.prefix << " " << c.suffix;
        EXPECT_EQ(count, static_cast<int>(c.paths.size()));
        EXPECT_EQ(cloud.CountFiles(c.prefix, c.suffix), count);
    }
}

TEST_F(VornCloudStorageTest, ABufferedWriteIsOneWriteOfTheJoinedBytes)
{
    CVornCloudStorageContext& cloud = Start();
    CCloudFile* file = cloud.OpenFile("slot.sav");
    EXPECT_FALSE(file->Append("x", 1));
    EXPECT_FALSE(file->EndWrite());
    EXPECT_FALSE(file->CancelWrite());

    CIndexListener listener;
    client->AddListener(&listener);
    ASSERT_TRUE(file->BeginWrite());
    EXPECT_FALSE(file->BeginWrite());
    EXPECT_TRUE(file->Append("hello ", 6));
    EXPECT_TRUE(file->Append("world", 5));
    // The appended bytes are still only buffered, so the index is untouched; EndWrite then makes a
    // single save.
    EXPECT_EQ(listener.saved, 0);
    EXPECT_TRUE(file->EndWrite());
    EXPECT_EQ(listener.saved, 1);
    // The listener is a local object, so the client must forget it before the test returns.
    client->RemoveListener(&listener);
    EXPECT_EQ(user.Read("vorn_filestorage/slot.sav"), "hello world");
    EXPECT_EQ(file->GetSize(), 11);
    EXPECT_GT(file->GetModificationTime(), 0);

    char buffer[32] = {};
    EXPECT_EQ(file->Read(buffer, 5), 5);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(file->Read(buffer, sizeof(buffer)), 11);

    // A cancelled write writes nothing.
    ASSERT_TRUE(file->BeginWrite());
    file->Append("lost", 4);
    EXPECT_TRUE(file->CancelWrite());
    EXPECT_FALSE(file->EndWrite());
    EXPECT_EQ(user.Read("vorn_filestorage/slot.sav"), "hello world");
}

TEST_F(VornCloudStorageTest, SyncStateFollowsTheIndexRecord)
{
    CVornCloudStorageContext& cloud = Start();
    CCloudFile* file = cloud.OpenFile("slot.sav");
    // A file that was only opened has no index record yet. Disabling still reports success, but
    // the later write and synchronisation make the file synced all the same.
    EXPECT_TRUE(file->DisableSync());
    EXPECT_FALSE(file->IsSynced());
    ASSERT_TRUE(file->Write("data", 4));
    EXPECT_FALSE(file->IsSynced());
    Sync();
    EXPECT_TRUE(file->IsSynced());
    EXPECT_TRUE(file->DisableSync());
    EXPECT_FALSE(file->IsSynced());
    EXPECT_NE(user.Read("vorn_filestorage.index").find("sync=no"), std::string::npos);
}

TEST_F(VornCloudStorageTest, ANameWithCapitalsKeepsOneObjectOverSyncs)
{
    // The client keeps the capitals, whereas OpenFile lowers names. Matching records by a lowered
    // name would miss this object and add another on each synchronisation.
    ASSERT_TRUE(client->WriteLocalFile("Save.DAT", "x", 1));
    CVornCloudStorageContext& cloud = Start();
    Sync();
    Sync();
    ASSERT_EQ(cloud.GetFileCount(), 1);
    CVlmArray<CCloudFile*> files;
    cloud.GetFiles(files, "", "");
    EXPECT_EQ(files[0]->GetPath(), "Save.DAT");
    EXPECT_TRUE(files[0]->IsSynced());
}

TEST_F(VornCloudStorageTest, DeletingMarksTheRecordAndFreesOnlyOwnFiles)
{
    CVornCloudStorageContext& cloud = Start();
    CCloudFile* stored = cloud.OpenFile("stored.sav");
    ASSERT_TRUE(stored->Write("x", 1));
    EXPECT_TRUE(cloud.DeleteFile(stored));
    // The file object is gone, so the record is looked up by name. It stays in the index, marked
    // for deletion.
    EXPECT_EQ(client->FindRecord("stored.sav")->state, VORN_FILE_NEEDS_DELETING);
    EXPECT_EQ(cloud.GetFileCount(), 0);

    // A file without a record still goes.
    EXPECT_TRUE(cloud.DeleteFile(cloud.OpenFile("unrecorded.sav")));
    EXPECT_EQ(cloud.GetFileCount(), 0);

    EXPECT_FALSE(cloud.DeleteFile(nullptr));
    CVornCloudStorageContext other;
    // This file lives on the stack and belongs to another context, so accepting it would free
    // memory that was never allocated.
    CVornCloudFile foreign(&other, "foreign.sav");
    EXPECT_FALSE(cloud.DeleteFile(&foreign));

    cloud.OpenFile("a");
    cloud.OpenFile("b");
    cloud.ClearFiles();
    EXPECT_EQ(cloud.GetFileCount(), 0);
}

TEST_F(VornCloudStorageTest, AfterShutdownTheStoreAndItsFilesAnswerNothing)
{
    CVornCloudStorageContext& cloud = Start();
    CCloudFile* file = cloud.OpenFile("slot.sav");
    ASSERT_TRUE(file->Write("data", 4));
    // Shutdown drops the client but keeps the file objects, so the pointer remains valid while its
    // calls fail or return zero.
    cloud.Shutdown();
    EXPECT_FALSE(cloud.IsAvailable());
    char buffer[8] = {};
    EXPECT_EQ(file->Read(buffer, sizeof(buffer)), 0);
    EXPECT_FALSE(file->Write("x", 1));
    EXPECT_FALSE(file->DisableSync());
    EXPECT_FALSE(file->IsSynced());
    EXPECT_EQ(file->GetSize(), 0);
    EXPECT_EQ(file->GetModificationTime(), 0);
    // Beginning only opens a buffer and works without a client; ending needs the client and fails.
    ASSERT_TRUE(file->BeginWrite());
    EXPECT_FALSE(file->EndWrite());
    EXPECT_EQ(cloud.OpenFile("new.sav"), nullptr);
    EXPECT_FALSE(cloud.DeleteFile(file));
    EXPECT_EQ(cloud.GetFileCount(), 1);
    // The client no longer reports to the context.
    Sync();
    EXPECT_EQ(cloud.GetFileCount(), 1);
    EXPECT_EQ(user.Read("vorn_filestorage/slot.sav"), "data");
}

TEST_F(VornCloudStorageTest, DestroyingAContextLetsGoOfTheClient)
{
    DestroyCloudStorage(nullptr);
    CVornCloudStorageContext* cloud = new CVornCloudStorageContext;
    cloud->Initialize();
    cloud->OpenFile("slot.sav")->Write("x", 1);
    DestroyCloudStorage(cloud);
    // A synchronisation's end would reach freed memory if the client still knew the context.
    Sync();
}

TEST(VornCloudStorageStartTest, WithoutAClientTheContextStaysUnavailable)
{
    // A context that was never initialised has no client.
    CVornCloudStorageContext cloud;
    CVornCloudFile file(&cloud, "a\\b");
    EXPECT_EQ(file.GetPath(), "a/b");
    EXPECT_FALSE(cloud.IsAvailable());
    EXPECT_EQ(cloud.OpenFile("x"), nullptr);
    EXPECT_EQ(cloud.FindFile(nullptr), nullptr);
}
} // namespace
