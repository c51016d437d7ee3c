/*
 * Keeps a local folder in step with the account's storage through an index that holds a tag and a
 * state for each file. A local write or a request to delete marks the record and saves the index;
 * transfers wait for a synchronisation. That requests a listing, compares its tags with the index,
 * then works through downloads, uploads and deletions in that order, one at a time, with each
 * callback starting the next step. It ends when no deletion is left or when too many transfers
 * have failed.
 */
#include "vlm_vorn_wrapper/vorn_filestorage_client.h"

#include "vlm_core/console_command.h"
#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_file.h"
#include "vlm_core/vlm_log.h"
#include "vlm_vorn_wrapper/vorn_file_io.h"
#include "vlm_vorn_wrapper/vorn_script_file.h"
#include "vlm_vorn_wrapper/vorn_wrapper.h"

#include <algorithm>

namespace
{
constexpr const char* kSyncCommand = "VornFileStorage.Sync";
// A failed delete of a file the storage no longer holds.
constexpr const char* kMissingFileText = "search-exception";

// Keywords of the index file.
constexpr int kTokenFile = 26;
constexpr int kTokenFilename = 950;
constexpr int kTokenSync = 953;
constexpr int kTokenEtag = 978;
constexpr int kTokenSyncStatus = 983;
constexpr int kTokenConflictResolved = 993;

struct SStateName
{
    int state;
    const char* name;
};
// In the order the reader compares them.
constexpr SStateName kStateNames[] = {
    {VORN_FILE_DELETING, "Deleting"},
    {VORN_FILE_DOWNLOADING, "Downloading"},
    {VORN_FILE_NEEDS_DELETING, "NeedsDeleting"},
    {VORN_FILE_NEEDS_DOWNLOAD, "NeedsDownload"},
    {VORN_FILE_NEEDS_UPLOAD, "NeedsUpload"},
    {VORN_FILE_READY, "Ready"},
    {VORN_FILE_UPLOADING, "Uploading"},
    {VORN_FILE_CONFLICTED, "Conflicted"},
};

// Entity tags come quoted and padded from the storage; only the bare tag is compared and kept.
CString CleanTag(const char* tag)
{
    // Listed and saved tags both pass through here, so "a1b2" in quotes and a bare a1b2 compare
    // equal and formatting alone cannot make a file look changed.
    CString text = CString(tag ? tag : "").TrimCopy();
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    return text;
}

// The client is looked up at each call, so the command keeps no pointer to one. Success means only
// that the listing was requested; the transfers follow from the callbacks.
SConsoleCommandResult SyncFileStorage(const ConsoleArguments&)
{
    CVornFileStorageClient* client = VornWrapper::GetInstance().GetFileStorageClient();
    if (client && client->StartSync())
        return {true, "Started Sync"};
    return {false, "Failed to Start Sync"};
}

CVornFileStorageClient* ClientOf(void* context)
{
    return static_cast<CVornFileStorageClient*>(context);
}
} // namespace

const char* GetVornFileStateName(int state)
{
    for (const SStateName& entry : kStateNames)
        if (entry.state == state)
            return entry.name;
    return "Invalid";
}

int ParseVornFileState(const CString& name)
{
    for (const SStateName& entry : kStateNames)
        if (name == entry.name)
            return entry.state;
    return VORN_FILE_READY;
}

// The state is stored by name, so the file does not depend on the enum's numbers. A record without
// the conflict entry keeps the default false when read.
void SVornFileStorageFile::Write(CWriter& writer)
{
    WriteVornQuotedEntry(writer, kTokenFilename, filename);
    WriteVornQuotedEntry(writer, kTokenEtag, etag);
    WriteVornBoolEntry(writer, kTokenSync, sync);
    WriteVornQuotedEntry(writer, kTokenSyncStatus, GetVornFileStateName(state));
    if (conflictResolved)
        WriteVornBoolEntry(writer, kTokenConflictResolved, true);
}

void SVornFileStorageFile::ReadStatement(CReader& reader, int keyId)
{
    switch (keyId)
    {
    case kTokenFilename:
        reader.ReadString(filename);
        break;
    case kTokenEtag:
        reader.ReadString(etag);
        break;
    case kTokenSync:
        reader.ReadBool(sync);
        break;
    case kTokenSyncStatus:
    {
        CString name;
        reader.ReadString(name);
        state = ParseVornFileState(name);
        break;
    }
    case kTokenConflictResolved:
        reader.ReadBool(conflictResolved);
        break;
    default:
        // Skips the value too, a block included; skipping again would eat the record's end.
        reader.ReportUnexpectedToken();
        break;
    }
}

void CVornFileStorageIndex::Write(CWriter& writer)
{
    for (SVornFileStorageFile& record : m_records)
    {
        WriteVornStatement(writer, kTokenFile);
        record.WriteBlock(writer);
    }
}

void CVornFileStorageIndex::ReadStatement(CReader& reader, int keyId)
{
    // Another keyword's block is skipped whole, so its contents are not taken for entries of the
    // index.
    const bool block = reader.m_ValueToken.m_Id == TOKEN_OPEN_BRACE;
    if (keyId != kTokenFile || !block)
    {
        if (block)
            reader.SkipBlock();
        return;
    }
    // A fresh record gives missing entries their defaults. Inserting by name restores the sort
    // order whatever order the file has, and the later of two blocks with one name wins.
    SVornFileStorageFile record;
    record.ReadBlock(reader);
    InsertOrReplace(record);
}

SVornFileStorageFile* CVornFileStorageIndex::Find(const CString& name)
{
    // A miss can land on a neighbour: among a and c, looking for b finds c, and the name check
    // turns that into null. The pointer goes into the vector, so an insertion or removal may
    // invalidate it, and changing filename through it would break the sort order.
    auto it = std::lower_bound(m_records.begin(), m_records.end(), name,
                               [](const SVornFileStorageFile& record, const CString& key)
                               { return record.filename < key; });
    return it != m_records.end() && it->filename == name ? &*it : nullptr;
}

SVornFileStorageFile& CVornFileStorageIndex::InsertOrReplace(const SVornFileStorageFile& record)
{
    auto it = std::lower_bound(m_records.begin(), m_records.end(), record.filename,
                               [](const SVornFileStorageFile& existing, const CString& key)
                               { return existing.filename < key; });
    if (it != m_records.end() && it->filename == record.filename)
    {
        *it = record;
        return *it;
    }
    // The position found is where the name belongs: b, looked up among a and c, lands on c and
    // goes in before it.
    return *m_records.insert(it, record);
}

bool CVornFileStorageIndex::Remove(const CString& name)
{
    SVornFileStorageFile* record = Find(name);
    if (!record)
        return false;
    m_records.erase(m_records.begin() + (record - m_records.data()));
    return true;
}

// The scan follows filename order, so of several waiting files the lowest name is transferred
// first.
int CVornFileStorageIndex::FindFirst(int state) const
{
    for (std::size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i].state == state)
            return static_cast<int>(i);
    return -1;
}

int CVornFileStorageIndex::Count(int state) const
{
    return static_cast<int>(std::count_if(m_records.begin(), m_records.end(),
                                          [state](const SVornFileStorageFile& record)
                                          { return record.state == state; }));
}

CVornFileStorageClient::CVornFileStorageClient(VORN_Handle handle, const CString& folder)
    : m_handle(handle), m_folder(folder)
{
    if (!IsVfsStarted())
    {
        VLM_LOG_ERROR("[VORN FileStorage] There is no file system; %s and %s are not kept", m_folder.c_str(),
                      kVornFileStorageIndexName);
        return;
    }
    CreateVfsDirectories((m_folder + "/").c_str());
    if (!CConsoleCommandRegistry::GetInstance().Find(kSyncCommand))
    {
        SConsoleCommandDesc desc;
        desc.name = kSyncCommand;
        desc.help = "Sync Vorn File Storage";
        desc.callback = SyncFileStorage;
        RegisterConsoleCommand(desc);
    }
    ReadIndex();
    WriteIndex();
}

// Records are merged, since m_index is not emptied first: one in the file replaces the one of the
// same name in memory, and a name found only in memory stays.
void CVornFileStorageClient::ReadIndex()
{
    if (!IsVfsStarted() || !VfsFileExists(kVornFileStorageIndexName))
        return;
    CTextLexer lexer{CString(kVornFileStorageIndexName)};
    CReader reader(lexer);
    m_index.ReadBlock(reader);
}

bool CVornFileStorageClient::WriteIndex()
{
    if (!IsVfsStarted())
        return false;
    // The records stay in memory when the write fails; the next write tries again.
    if (!WriteVornScriptFile(kVornFileStorageIndexName, m_index, "[VORN FileStorage]"))
        return false;
    for (IVornFileStorageListener* listener : m_listeners)
        listener->OnIndexSaved();
    return true;
}

CString CVornFileStorageClient::GetLocalPath(const CString& name) const
{
    // Local access and transfers both take their path from here, so the library works on the same
    // file as the methods of this class.
    return m_folder + "/" + name;
}

bool CVornFileStorageClient::WriteLocalFile(const CString& name, const void* data, int size)
{
    SVfsFileHandle* file = IsVfsStarted() ? OpenVfsFile(GetLocalPath(name).c_str(), VFS_OPEN_WRITE) : nullptr;
    if (!file)
        return false;
    // A size of zero or less writes no bytes and still succeeds, because 0 equals max(size, 0).
    const std::int64_t written = size > 0 ? WriteVfsFile(file, data, size) : 0;
    CloseVfsFile(file);
    SVornFileStorageFile* record = m_index.Find(name);
    if (!record)
    {
        SVornFileStorageFile added;
        added.filename = name;
        record = &m_index.InsertOrReplace(added);
    }
    // This overrides a running state too. A file written during its own upload leaves UPLOADING,
    // so the callback finds no running record and the file stays queued for another upload.
    record->state = VORN_FILE_NEEDS_UPLOAD;
    record->sync = true;
    WriteIndex();
    return written == std::max(size, 0);
}

// A missing file, a failed read and an empty file all give 0; LocalFileExists tells the first from
// the others.
int CVornFileStorageClient::ReadLocalFile(const CString& name, void* buffer, int size)
{
    SVfsFileHandle* file = IsVfsStarted() ? OpenVfsFile(GetLocalPath(name).c_str(), VFS_OPEN_READ) : nullptr;
    if (!file)
        return 0;
    const std::int64_t got = size > 0 ? ReadVfsFile(file, buffer, size) : 0;
    CloseVfsFile(file);
    return got < 0 ? 0 : static_cast<int>(got);
}

// Only marks the record; the local file stays until HandleDelete has the storage's answer. A name
// without a record still returns true.
bool CVornFileStorageClient::MarkForDeletion(const CString& name)
{
    if (SVornFileStorageFile* record = m_index.Find(name))
        record->state = VORN_FILE_NEEDS_DELETING;
    WriteIndex();
    return true;
}

bool CVornFileStorageClient::LocalFileExists(const CString& name) const
{
    return IsVfsStarted() && VfsFileExists(GetLocalPath(name));
}

std::int64_t CVornFileStorageClient::GetLocalFileSize(const CString& name) const
{
    if (!LocalFileExists(name))
        return 0;
    SVfsFileHandle* file = OpenVfsFile(GetLocalPath(name).c_str(), VFS_OPEN_READ);
    const std::int64_t length = GetVfsFileLength(file);
    CloseVfsFile(file);
    return length;
}

std::int64_t CVornFileStorageClient::GetLocalFileTime(const CString& name) const
{
    if (!LocalFileExists(name))
        return 0;
    const std::int64_t time = GetVfsLastModifiedTime(GetLocalPath(name).c_str());
    return time < 0 ? 0 : time;
}

// The pointer is not owned, so a listener must be removed before it is destroyed. One added twice
// is called twice, and RemoveListener takes out one entry per call. Notifications loop over this
// vector, so it must not change from inside one.
void CVornFileStorageClient::AddListener(IVornFileStorageListener* listener)
{
    m_listeners.push_back(listener);
}

bool CVornFileStorageClient::RemoveListener(IVornFileStorageListener* listener)
{
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it == m_listeners.end())
        return false;
    m_listeners.erase(it);
    return true;
}

bool CVornFileStorageClient::StartSync()
{
    if (m_operation != VORN_FILE_OPERATION_IDLE)
    {
        VLM_LOG_ERROR("[VORN FileStorage] Client is busy. Cannot start a new sync operation.");
        return false;
    }
    ReadIndex();
    // A transfer that was running when the program stopped starts again.
    for (SVornFileStorageFile& record : m_index.GetRecords())
    {
        // BeginTransfer looks only for the needed states, so without this reset no transfer would
        // take such a record, and a left-over DOWNLOADING one would make it refuse everything.
        if (record.state == VORN_FILE_DOWNLOADING)
            record.state = VORN_FILE_NEEDS_DOWNLOAD;
        else if (record.state == VORN_FILE_UPLOADING)
            record.state = VORN_FILE_NEEDS_UPLOAD;
        else if (record.state == VORN_FILE_DELETING)
            record.state = VORN_FILE_NEEDS_DELETING;
    }
    // Set before the request, because HandleList starts transfers only while this is true. The
    // failure count is kept per run.
    m_synchronising = true;
    m_failures = 0;
    for (IVornFileStorageListener* listener : m_listeners)
        listener->OnSyncStarted();
    return RequestList();
}

bool CVornFileStorageClient::RequestList()
{
    if (m_operation != VORN_FILE_OPERATION_IDLE)
    {
        VLM_LOG_ERROR("[VORN FileStorage] Client is busy. Cannot update file status at this time.");
        return false;
    }
    m_operation = VORN_FILE_OPERATION_LISTING;
    VORN_FileStorageList(m_handle, this, OnListCallback);
    return true;
}

// Settles each listed file against its record, then starts the first transfer. Unknown names get a
// new record; records absent from the listing keep their state, so a file waiting for its first
// upload goes on waiting.
void CVornFileStorageClient::HandleList(const VORN_FileEntry* entries, int count)
{
    m_operation = VORN_FILE_OPERATION_IDLE;
    for (int i = 0; entries && i < count; ++i)
    {
        if (!entries[i].name)
            continue;
        const CString name = entries[i].name;
        const CString tag = CleanTag(entries[i].etag);
        SVornFileStorageFile* record = m_index.Find(name);
        if (!record)
        {
            SVornFileStorageFile added;
            added.filename = name;
            record = &m_index.InsertOrReplace(added);
        }
        const bool local = LocalFileExists(name);
        // An equal tag means the storage has not changed since the last transfer, so pending local
        // work stands and only a missing local copy is fetched.
        if (tag == record->etag)
        {
            if (record->state == VORN_FILE_READY && !local)
                record->state = VORN_FILE_NEEDS_DOWNLOAD;
        }
        else if (local && !record->conflictResolved)
        {
            // The storage changed while a local copy exists. With saved tag 1, listed tag 2 and
            // NEEDS_UPLOAD, the record becomes CONFLICTED, a state no transfer picks up, so this
            // run overwrites neither copy. A READY record has no local change to lose and is
            // downloaded.
            if (record->state == VORN_FILE_NEEDS_UPLOAD || record->state == VORN_FILE_NEEDS_DELETING)
                record->state = VORN_FILE_CONFLICTED;
            else if (record->state == VORN_FILE_READY)
                record->state = VORN_FILE_NEEDS_DOWNLOAD;
        }
        else if (record->state == VORN_FILE_READY)
        {
            // Reached when the local copy is missing or the conflict was resolved. Pending uploads
            // and deletions keep their state, so a resolved conflict lets the local change go
            // through.
            record->state = VORN_FILE_NEEDS_DOWNLOAD;
        }
        // A resolution counts for one listing only.
        record->conflictResolved = false;
    }
    WriteIndex();
    if (!m_synchronising)
        return;
    if (m_operation == VORN_FILE_OPERATION_IDLE)
    {
        // Each call returns true once a transfer runs, which leaves the rest to its callback. With
        // one file to upload, the download search finds nothing, the upload starts and no deletion
        // is tried yet. With nothing to do, the delete step ends the run at once.
        if (!StartNextDownload() && !StartGuardedUpload())
            StartGuardedDelete();
        return;
    }
    VLM_LOG_ERROR("[VORN FileStorage] Client is busy. Cannot download files at this time.");
    if (!StartGuardedUpload())
        StartGuardedDelete();
}

SVornFileStorageFile* CVornFileStorageClient::BeginTransfer(const char* refusal, int needed, int running,
                                                            int operation, bool& refused)
{
    // A refusal and an empty queue both return null; refused tells them apart, because callers
    // reset the operation or end the run only when nothing was waiting.
    refused = m_index.FindFirst(VORN_FILE_DOWNLOADING) >= 0;
    if (refused)
    {
        VLM_LOG_ERROR("%s", refusal);
        return nullptr;
    }
    const int position = m_index.FindFirst(needed);
    if (position < 0)
        return nullptr;
    SVornFileStorageFile& record = m_index.GetRecords()[position];
    m_operation = operation;
    // The callback's handler finds its file again by this running state.
    record.state = running;
    return &record;
}

bool CVornFileStorageClient::StartNextDownload()
{
    bool refused = false;
    const SVornFileStorageFile* record =
        BeginTransfer("[VORN FileStorage] Client is already downloaindg a file.", VORN_FILE_NEEDS_DOWNLOAD,
                      VORN_FILE_DOWNLOADING, VORN_FILE_OPERATION_DOWNLOADING, refused);
    if (!record)
    {
        if (!refused)
            m_operation = VORN_FILE_OPERATION_IDLE;
        return false;
    }
    // Copied because the record may move or vanish when the index changes. The library takes the
    // stored name first here, but the local path first when saving.
    const CString name = record->filename;
    VORN_FileStorageRead(m_handle, name.c_str(), GetLocalPath(name).c_str(), this, OnReadCallback);
    return true;
}

bool CVornFileStorageClient::StartNextUpload()
{
    bool refused = false;
    const SVornFileStorageFile* record =
        BeginTransfer("[VORN FileStorage] Client is already downloading a file.", VORN_FILE_NEEDS_UPLOAD,
                      VORN_FILE_UPLOADING, VORN_FILE_OPERATION_UPLOADING, refused);
    if (!record)
    {
        if (!refused)
            m_operation = VORN_FILE_OPERATION_IDLE;
        return false;
    }
    const CString name = record->filename;
    VORN_FileStorageSave(m_handle, GetLocalPath(name).c_str(), name.c_str(), 0, this, OnSaveCallback);
    return true;
}

bool CVornFileStorageClient::StartNextDelete()
{
    bool refused = false;
    const SVornFileStorageFile* record =
        BeginTransfer("[VORN FileStorage] Client is already downloading a file.", VORN_FILE_NEEDS_DELETING,
                      VORN_FILE_DELETING, VORN_FILE_OPERATION_DELETING, refused);
    if (!record)
    {
        // Deletions come last, so an empty queue is the normal end of a run. A file written
        // locally during this phase waits for the next run, and CONFLICTED files do not stop this
        // one from counting as completed.
        if (!refused)
            EndSync(true);
        return false;
    }
    const CString name = record->filename;
    VORN_FileStorageDelete(m_handle, name.c_str(), this, OnDeleteCallback);
    return true;
}

// The handlers call StartNextDownload, StartNextUpload and StartNextDelete directly while their
// finished operation is still set; the guarded forms are for moving on to another kind of
// transfer, which needs idle first.
bool CVornFileStorageClient::StartGuardedUpload()
{
    if (m_operation != VORN_FILE_OPERATION_IDLE)
    {
        VLM_LOG_ERROR("[VORN FileStorage] Client is busy. Cannot upload files at this time.");
        return false;
    }
    return StartNextUpload();
}

bool CVornFileStorageClient::StartGuardedDelete()
{
    if (m_operation != VORN_FILE_OPERATION_IDLE)
    {
        VLM_LOG_ERROR("[VORN FileStorage] Client is busy. Cannot delete files at this time.");
        return false;
    }
    return StartNextDelete();
}

bool CVornFileStorageClient::CountFailure()
{
    // With a limit of 10, nine failures let the run go on and the tenth ends it. Callers ignore
    // the return value and see the end through m_synchronising.
    ++m_failures;
    if (m_failures < m_failureLimit)
        return false;
    EndSync(false);
    return true;
}

void CVornFileStorageClient::EndSync(bool completed)
{
    m_synchronising = false;
    m_operation = VORN_FILE_OPERATION_IDLE;
    for (IVornFileStorageListener* listener : m_listeners)
        listener->OnSyncFinished(completed);
}

void CVornFileStorageClient::FinishTransfer(const VORN_Result* result, const char* failureFormat, int running,
                                            int retry)
{
    const bool success = result && result->success == 1;
    if (!success)
        VLM_LOG_ERROR(failureFormat, VornResultText(result).c_str());
    const int position = m_index.FindFirst(running);
    // No running record is left when the file was written or marked for deletion during the
    // transfer; the result is then dropped and the newer state stands.
    if (position >= 0)
    {
        SVornFileStorageFile& record = m_index.GetRecords()[position];
        if (success)
        {
            // The next listing is compared with this tag; without the update, a file just uploaded
            // would look changed and be downloaded.
            record.etag = CleanTag(static_cast<const char*>(result->data));
            record.state = VORN_FILE_READY;
        }
        else
        {
            // Set before counting, because the last allowed failure notifies the listeners at
            // once. The file is queued again and may be the very next one tried.
            record.state = retry;
            CountFailure();
        }
    }
    WriteIndex();
}

void CVornFileStorageClient::HandleRead(const VORN_Result* result)
{
    FinishTransfer(result, "[VORN FileStorage] FileStorageRead failed: %s", VORN_FILE_DOWNLOADING,
                   VORN_FILE_NEEDS_DOWNLOAD);
    // After the failure limit nothing more starts. When no download is left, idle must be restored
    // before the guarded steps, which refuse otherwise.
    if (!m_synchronising || StartNextDownload())
        return;
    m_operation = VORN_FILE_OPERATION_IDLE;
    if (!StartGuardedUpload())
        StartGuardedDelete();
}

void CVornFileStorageClient::HandleSave(const VORN_Result* result)
{
    FinishTransfer(result, "[VORN FileStorage] FileStorageSave failed: %s", VORN_FILE_UPLOADING,
                   VORN_FILE_NEEDS_UPLOAD);
    if (!m_synchronising || StartNextUpload())
        return;
    m_operation = VORN_FILE_OPERATION_IDLE;
    StartGuardedDelete();
}

void CVornFileStorageClient::HandleDelete(const VORN_Result* result)
{
    const CString text = VornResultText(result);
    // A file missing from the storage is still logged as a failure, but it is neither counted
    // towards the limit nor tried again.
    const bool failed = !result || result->success != 1;
    if (failed)
        VLM_LOG_ERROR("[VORN FileStorage] FileStorageDelete failed: %s", text.c_str());
    // A file the store no longer holds is as good as deleted.
    const bool success = !failed || text == kMissingFileText;
    const int position = m_index.FindFirst(VORN_FILE_DELETING);
    if (position >= 0)
    {
        // Copied because Remove erases the record that holds it. The local file and the record go
        // only after the storage's answer, so a failed deletion can be repeated.
        const CString name = m_index.GetRecords()[position].filename;
        if (success)
        {
            if (LocalFileExists(name))
                DeleteVfsFile(GetLocalPath(name).c_str());
            m_index.Remove(name);
        }
        else
        {
            m_index.GetRecords()[position].state = VORN_FILE_NEEDS_DELETING;
            CountFailure();
        }
    }
    WriteIndex();
    // Without this check, the record just put back to NEEDS_DELETING would start another deletion
    // after the run has ended.
    if (m_synchronising)
        StartNextDelete();
}

// The static callbacks hand the result to the client given as context with the request, so a
// client must outlive the operations it starts.
void CVornFileStorageClient::OnListCallback(VORN_Handle, void* context, const VORN_FileEntry* entries,
                                            int count, const VORN_Result*)
{
    if (CVornFileStorageClient* client = ClientOf(context))
        client->HandleList(entries, count);
}

void CVornFileStorageClient::OnReadCallback(VORN_Handle, void* context, const VORN_Result* result)
{
    if (CVornFileStorageClient* client = ClientOf(context))
        client->HandleRead(result);
}

void CVornFileStorageClient::OnSaveCallback(VORN_Handle, void* context, const VORN_Result* result)
{
    if (CVornFileStorageClient* client = ClientOf(context))
        client->HandleSave(result);
}

void CVornFileStorageClient::OnDeleteCallback(VORN_Handle, void* context, const VORN_Result* result)
{
    if (CVornFileStorageClient* client = ClientOf(context))
        client->HandleDelete(result);
}
