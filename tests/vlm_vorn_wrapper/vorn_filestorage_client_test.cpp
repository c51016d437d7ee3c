/*
 * Runs the file storage client against a library instance rooted in the test's user folder, where
 * the index file lies beside the folder of local copies. A test seeds the index as text before the
 * client is made or as records afterwards, then drives it through local calls, through callbacks
 * invoked by hand or by pumping VORN_RunCallbacks. What happened is read back from the records,
 * the disk, the captured log and the listener. The handle has to exist before a client is made and
 * has to outlive it.
 */
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_vorn_wrapper/vorn_file_io.h"
#include "vlm_vorn_wrapper/vorn_filestorage_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace
{
// Keeps the outcomes in order of arrival, so a test can tell both how many syncs ended and which
// of them completed.
struct CSyncListener : IVornFileStorageListener
{
    void OnSyncStarted() override { ++started; }
    void OnSyncFinished(bool completed) override { finished.push_back(completed); }
    void OnIndexSaved() override { ++saved; }

    int started = 0;
    std::vector<bool> finished;
    int saved = 0;
};

// A library instance of its own over the test's user folder, as the wrapper starts it.
class VornFileStorageTest : public VfsTest
{
protected:
    // The base fixture goes first, since the library's root path is taken from the write folder it
    // sets up.
    void SetUp() override
    {
        VfsTest::SetUp();
        const std::uint8_t block[kVornParameterBlockSize] = {};
        handle = VORN_Initialize(block);
        const VORN_FileIO io = GetVornFileIO();
        VORN_SetFileIO(handle, &io);
        VORN_SetRootPath(handle, GetWriteFolderNativePath().c_str());
    }
    // Undoes the setup in reverse: the client was built on the handle, so it has to go before the
    // library shuts down.
    void TearDown() override
    {
        client.reset();
        VORN_Shutdown(handle);
        VfsTest::TearDown();
    }

    // The new client is built before the assignment destroys the old one, so a second call starts
    // from what the index file holds at that moment. Changes not yet written are lost with the old
    // client, and references or record pointers taken from it dangle. The listener joins after
    // construction, so it hears nothing of the constructor's own work.
    CVornFileStorageClient& MakeClient()
    {
        client = std::make_unique<CVornFileStorageClient>(handle, "vorn_filestorage");
        client->AddListener(&listener);
        return *client;
    }

    // Runs the library's results until the synchronisation ends.
    void RunSync()
    {
        // The bound of 50 passes turns a sync that never ends into a failure instead of a hang.
        // The assertion after the loop leaves this helper only; the calling test goes on.
        for (int run = 0; run < 50 && client->IsSynchronising(); ++run)
            VORN_RunCallbacks(handle);
        ASSERT_FALSE(client->IsSynchronising());
    }

    // The sync flag keeps its default, which the written index shows as sync=yes.
    static SVornFileStorageFile Record(const char* name, const char* tag, int state, bool resolved = false)
    {
        SVornFileStorageFile record;
        record.filename = name;
        record.etag = tag;
        record.state = state;
        record.conflictResolved = resolved;
        return record;
    }

    VORN_Handle handle = 0;
    std::unique_ptr<CVornFileStorageClient> client;
    // The client is handed this object's address. TearDown drops the client before the members are
    // destroyed, when the listener, declared last, would be the first to go.
    CSyncListener listener;
};

TEST_F(VornFileStorageTest, AFirstStartCreatesTheFolderAndAnEmptyIndexThatLaterStartsKeep)
{
    MakeClient();
    EXPECT_TRUE(std::filesystem::is_directory(user.path + "/vorn_filestorage"));
    ASSERT_TRUE(std::filesystem::exists(user.path + "/vorn_filestorage.index"));
    EXPECT_EQ(user.Read("vorn_filestorage.index"), "");

    // Inserted as b, then a, but expected in the file as a, then b: the index is ordered by name,
    // not by insertion. The conflict_resolved line appears for b.sav alone, because a flag that is
    // not set is left out.
    client->GetIndex().InsertOrReplace(Record("b.sav", "t2", VORN_FILE_NEEDS_UPLOAD, true));
    client->GetIndex().InsertOrReplace(Record("a.sav", "t1", VORN_FILE_READY));
    ASSERT_TRUE(client->WriteIndex());
    const std::string written = user.Read("vorn_filestorage.index");
    // The script writer ends its lines with carriage return and line feed.
    EXPECT_EQ(
        written,
        "file={\r\n\tfilename=\"a.sav\"\r\n\tetag=\"t1\"\r\n\tsync=yes\r\n\tsync_status=\"Ready\"\r\n}\r\n"
        "file={\r\n\tfilename=\"b.sav\"\r\n\tetag=\"t2\"\r\n\tsync=yes\r\n\tsync_status=\"NeedsUpload\"\r\n"
        "\tconflict_resolved=yes\r\n}\r\n");
    // The second client has nothing but the file to go by, so equal bytes and two records show
    // that a start neither empties nor reorders an existing index.
    MakeClient();
    EXPECT_EQ(user.Read("vorn_filestorage.index"), written);
    EXPECT_EQ(client->GetIndex().GetRecords().size(), 2u);
}

TEST_F(VornFileStorageTest, ReadingTheIndexKeepsTheLaterRecordOfANameAndReadsUnknownStatesAsReady)
{
    // The text has to be in place before MakeClient, because the client reads its index while it
    // is constructed.
    user.Write("vorn_filestorage.index",
               "file = { filename = \"z\" etag = \"1\" sync_status = \"Uploading\" }\n"
               "file = { filename = \"a\" sync = no sync_status = \"Invalid\" }\n"
               "other = { filename = \"ignored\" }\n"
               "file = { filename = \"z\" etag = \"2\" sync_status = \"Conflicted\" }\n"
               "file = { filename = \"m\" sync_status = \"Bogus\" colour = 3 }\n");
    CLogCapture log;
    MakeClient();
    const std::vector<SVornFileStorageFile>& records = client->GetIndex().GetRecords();
    // Five blocks give three records: the second z replaces the first, and the block under another
    // key is skipped. The order is by name again, so m comes before z although it stands last in
    // the file.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].filename, "a");
    EXPECT_FALSE(records[0].sync);
    EXPECT_EQ(records[0].state, VORN_FILE_READY);
    EXPECT_EQ(records[1].filename, "m");
    EXPECT_EQ(records[1].state, VORN_FILE_READY);
    EXPECT_EQ(records[2].filename, "z");
    EXPECT_EQ(records[2].etag, "2");
    EXPECT_EQ(records[2].state, VORN_FILE_CONFLICTED);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Unexpected token"));
}

// A key the reader does not know, with a block for its value, costs neither its own record's later
// keys nor the records after it, and a rewrite keeps their pending work.
TEST_F(VornFileStorageTest, AnUnknownBlockValuedKeyInARecordLosesNoRecord)
{
    // The unknown value nests two blocks deep and stands before sync_status and etag. A reader
    // that stopped skipping at the first closing brace would end the record early and lose both
    // keys.
    user.Write("vorn_filestorage.index",
               "file = { filename = \"first\" extra = { a = { b = 1 } } sync_status = \"NeedsDeleting\" "
               "etag = \"e1\" }\n"
               "file = { filename = \"second\" sync_status = \"NeedsUpload\" }\n");
    CLogCapture log;
    MakeClient();
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Unexpected token"));
    // Pass 0 checks what was read from the text above, pass 1 what was read from the client's own
    // rewrite of it. The records are fetched anew in each pass, since MakeClient at the end of a
    // pass destroys the client that owned them.
    for (int pass = 0; pass < 2; ++pass)
    {
        const std::vector<SVornFileStorageFile>& records = client->GetIndex().GetRecords();
        ASSERT_EQ(records.size(), 2u) << "pass " << pass;
        EXPECT_EQ(records[0].filename, "first");
        EXPECT_EQ(records[0].etag, "e1");
        EXPECT_EQ(records[0].state, VORN_FILE_NEEDS_DELETING);
        EXPECT_EQ(records[1].filename, "second");
        EXPECT_EQ(records[1].state, VORN_FILE_NEEDS_UPLOAD);
        // Through the index as written back.
        ASSERT_TRUE(client->WriteIndex());
        MakeClient();
    }
}

// Hands a listing straight to the list callback, without a sync. The local_ names have a file on
// disk and the missing_ names have none, which together with the tags and the earlier state
// decides the new state.
TEST_F(VornFileStorageTest, TheListedTagsDecideWhatEachRecordNeeds)
{
    MakeClient();
    user.Write("vorn_filestorage/local_upload", "x");
    user.Write("vorn_filestorage/local_resolved", "x");
    user.Write("vorn_filestorage/local_ready", "x");
    user.Write("vorn_filestorage/local_same", "x");
    struct Case
    {
        SVornFileStorageFile record;
        const char* listedTag;
        int expected;
    };
    // An equal tag leaves a file alone unless its local copy is missing, which calls for a
    // download. A different tag also means a download for a ready file, but a conflict for one
    // waiting to be uploaded. That upload stays pending if the conflict was already resolved or if
    // no local copy exists. The first row's listed tag has a space, quotes and a line end around
    // it, and still has to equal the plain t.
    const Case cases[] = {
        {Record("local_same", "t", VORN_FILE_READY), " \"t\"\r\n", VORN_FILE_READY},
        {Record("missing_same", "t", VORN_FILE_READY), "t", VORN_FILE_NEEDS_DOWNLOAD},
        {Record("local_upload", "old", VORN_FILE_NEEDS_UPLOAD), "new", VORN_FILE_CONFLICTED},
        {Record("local_resolved", "old", VORN_FILE_NEEDS_UPLOAD, true), "new", VORN_FILE_NEEDS_UPLOAD},
        {Record("local_ready", "old", VORN_FILE_READY), "new", VORN_FILE_NEEDS_DOWNLOAD},
        {Record("missing_upload", "old", VORN_FILE_NEEDS_UPLOAD), "new", VORN_FILE_NEEDS_UPLOAD},
    };
    std::vector<VORN_FileEntry> entries;
    for (const Case& c : cases)
    {
        client->GetIndex().InsertOrReplace(c.record);
        // The entry borrows the name's characters from the cases array, which outlives the
        // callback.
        entries.push_back({c.record.filename.c_str(), 0, 0, c.listedTag});
    }
    entries.push_back({"remote_only", 0, 0, "\"r\""});
    CVornFileStorageClient::OnListCallback(handle, client.get(), entries.data(),
                                           static_cast<int>(entries.size()), nullptr);
    for (const Case& c : cases)
    {
        const SVornFileStorageFile* record = client->FindRecord(c.record.filename);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->state, c.expected) << c.record.filename;
        // Matters for local_resolved, which went in with the flag set: a resolution counts for one
        // listing and is then used up.
        EXPECT_FALSE(record->conflictResolved) << c.record.filename;
        // A listing changes the state but not the tag: local_upload still holds "old" after "new"
        // was listed.
        EXPECT_EQ(record->etag, c.record.etag) << c.record.filename;
    }
    // A listed file without a record gets one, marked for download.
    ASSERT_NE(client->FindRecord("remote_only"), nullptr);
    EXPECT_EQ(client->FindRecord("remote_only")->state, VORN_FILE_NEEDS_DOWNLOAD);
    EXPECT_GE(listener.saved, 1);
}

TEST_F(VornFileStorageTest, ASyncUploadsDownloadsAndDeletesThroughTheStore)
{
    MakeClient();
    // The length is in bytes, without a terminator. Writing also creates the record and marks it
    // for upload, so the sync below has work to do.
    ASSERT_TRUE(client->WriteLocalFile("saves/one.sav", "first", 5));
    EXPECT_EQ(client->FindRecord("saves/one.sav")->state, VORN_FILE_NEEDS_UPLOAD);
    ASSERT_TRUE(client->StartSync());
    EXPECT_EQ(listener.started, 1);
    RunSync();
    EXPECT_EQ(listener.finished, std::vector<bool>{true});
    const SVornFileStorageFile* record = client->FindRecord("saves/one.sav");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->state, VORN_FILE_READY);
    EXPECT_FALSE(record->etag.empty());
    // Quotes are stripped before a tag is stored, as they are from listed tags, so the two can be
    // compared directly.
    EXPECT_EQ(record->etag.find('"'), CString::npos);

    // The local copy goes; the next sync brings it back from the store.
    std::filesystem::remove(user.path + "/vorn_filestorage/saves/one.sav");
    // The record is still ready and its tag still matches the store's; the missing file alone
    // makes the sync fetch it.
    ASSERT_TRUE(client->StartSync());
    RunSync();
    EXPECT_EQ(user.Read("vorn_filestorage/saves/one.sav"), "first");
    char buffer[8] = {};
    EXPECT_EQ(client->ReadLocalFile("saves/one.sav", buffer, sizeof(buffer)), 5);
    EXPECT_EQ(client->GetLocalFileSize("saves/one.sav"), 5);
    EXPECT_GT(client->GetLocalFileTime("saves/one.sav"), 0);

    // Marking only queues the deletion. The next sync carries it out and then drops both the
    // record and the local copy, after which size and read report 0.
    EXPECT_TRUE(client->MarkForDeletion("saves/one.sav"));
    ASSERT_TRUE(client->StartSync());
    RunSync();
    EXPECT_EQ(client->FindRecord("saves/one.sav"), nullptr);
    EXPECT_FALSE(client->LocalFileExists("saves/one.sav"));
    EXPECT_EQ(client->GetLocalFileSize("saves/one.sav"), 0);
    EXPECT_EQ(client->ReadLocalFile("saves/one.sav", buffer, sizeof(buffer)), 0);
    // The listener gathers over the whole test: one entry each for the upload, the download and
    // the deletion.
    EXPECT_EQ(listener.finished, (std::vector<bool>{true, true, true}));
}

TEST_F(VornFileStorageTest, TenFailedDownloadsEndTheSyncUncompleted)
{
    MakeClient();
    client->GetIndex().InsertOrReplace(Record("broken", "t", VORN_FILE_NEEDS_DOWNLOAD));
    ASSERT_TRUE(client->StartSync());
    // This pass answers the listing, after which the download is under way and its answer can be
    // faked.
    VORN_RunCallbacks(handle);
    ASSERT_EQ(client->GetOperation(), VORN_FILE_OPERATION_DOWNLOADING);

    CLogCapture log;
    VORN_Result failure{"server-error", 0, nullptr};
    // The failures are fed in by hand, without running the library. Each one up to the ninth leads
    // to another try, and the tenth ends the sync. Were the sync to end sooner, the loop would
    // stop and the counts of 10 below would not be met.
    for (int attempt = 0; attempt < kVornFileStorageFailureLimit && client->IsSynchronising(); ++attempt)
        CVornFileStorageClient::OnReadCallback(handle, client.get(), &failure);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "[VORN FileStorage] FileStorageRead failed: server-error"), 10);
    EXPECT_EQ(client->GetFailures(), 10);
    EXPECT_EQ(listener.finished, std::vector<bool>{false});
    // Giving up keeps the pending state, so a later sync can try the download again.
    EXPECT_EQ(client->FindRecord("broken")->state, VORN_FILE_NEEDS_DOWNLOAD);
    EXPECT_EQ(client->GetOperation(), VORN_FILE_OPERATION_IDLE);
}

TEST_F(VornFileStorageTest, ASyncIsRefusedWhileAnOperationRuns)
{
    MakeClient();
    client->GetIndex().InsertOrReplace(Record("remote", "t", VORN_FILE_NEEDS_DOWNLOAD));
    ASSERT_TRUE(client->StartSync());
    CLogCapture log;
    EXPECT_FALSE(client->StartSync());
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Client is busy. Cannot start a new sync operation."));
    // The refused start sends no second notice.
    EXPECT_EQ(listener.started, 1);
    // The store does not hold the file, which fails the download and is retried.
    VORN_RunCallbacks(handle);
    VORN_RunCallbacks(handle);
    // The first pass answered the listing and the second the failed download. The retry is already
    // under way, so the client is still busy and refuses a new sync.
    EXPECT_EQ(client->FindRecord("remote")->state, VORN_FILE_DOWNLOADING);
    EXPECT_FALSE(client->StartSync());
}

// The store's error is logged, yet the record and the local copy go and the sync completes.
// Otherwise a file the store has never held could not leave the index, as its deletion would fail
// on every sync.
TEST_F(VornFileStorageTest, ADeleteTheStoreDoesNotKnowCountsAsDone)
{
    MakeClient();
    user.Write("vorn_filestorage/gone", "x");
    client->GetIndex().InsertOrReplace(Record("gone", "t", VORN_FILE_NEEDS_DELETING));
    ASSERT_TRUE(client->StartSync());
    CLogCapture log;
    RunSync();
    EXPECT_TRUE(
        log.Contains(LOG_CHANNEL_ERROR, "[VORN FileStorage] FileStorageDelete failed: search-exception"));
    EXPECT_EQ(client->FindRecord("gone"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(user.path + "/vorn_filestorage/gone"));
    EXPECT_EQ(listener.finished, std::vector<bool>{true});
}

TEST_F(VornFileStorageTest, AnIndexThatCannotBeWrittenIsLoggedAndTheRecordsStay)
{
    MakeClient();
    std::filesystem::remove(user.path + "/vorn_filestorage.index");
    // A folder in the index file's place makes opening it for writing fail, whatever the file
    // permissions are.
    std::filesystem::create_directory(user.path + "/vorn_filestorage.index");
    CLogCapture log;
    // Succeeds although the index cannot be saved: the data reaches the disk and the record stays
    // in memory, while WriteIndex reports the failure itself.
    EXPECT_TRUE(client->WriteLocalFile("kept", "abc", 3));
    EXPECT_FALSE(client->WriteIndex());
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "vorn_filestorage.index"));
    EXPECT_NE(client->FindRecord("kept"), nullptr);
    EXPECT_EQ(user.Read("vorn_filestorage/kept"), "abc");
}
} // namespace
