// CVornFileStorageClient: the local copy of the account's stored files, the index of their
// synchronisation states (CVornFileStorageIndex, vorn_filestorage.index) and the synchronisation
// that runs one library operation at a time.
#pragma once

#include "platform/vorn_api/vorn_api.h"
#include "vlm_core/parser/persistent.h"
#include "vlm_core/vlm_string.h"

#include <cstdint>
#include <vector>

enum EVornFileState : int
{
    VORN_FILE_READY = 0,
    VORN_FILE_NEEDS_UPLOAD = 1,
    VORN_FILE_UPLOADING = 2,
    VORN_FILE_NEEDS_DOWNLOAD = 3,
    VORN_FILE_DOWNLOADING = 4,
    VORN_FILE_NEEDS_DELETING = 5,
    VORN_FILE_DELETING = 6,
    VORN_FILE_CONFLICTED = 7,
};

// The stored name of a state; "Invalid" for a value outside the table.
const char* GetVornFileStateName(int state);
// The state of a stored name; Ready for a name outside the table.
int ParseVornFileState(const CString& name);

struct SVornFileStorageFile : CPersistent
{
    void Write(CWriter& writer) override;
    void ReadStatement(CReader& reader, int keyId) override;

    CString filename;
    CString etag;
    int state = VORN_FILE_READY;
    bool sync = true;
    bool conflictResolved = false;
};

// The records sorted by filename, bytewise, at most one per name.
class CVornFileStorageIndex : public CPersistent
{
public:
    void Write(CWriter& writer) override;
    void ReadStatement(CReader& reader, int keyId) override;

    SVornFileStorageFile* Find(const CString& name);
    // A record of an existing name replaces every field of the old one.
    SVornFileStorageFile& InsertOrReplace(const SVornFileStorageFile& record);
    bool Remove(const CString& name);
    // The position of the first record in the state, -1 when none is.
    int FindFirst(int state) const;
    int Count(int state) const;

    const std::vector<SVornFileStorageFile>& GetRecords() const { return m_records; }
    std::vector<SVornFileStorageFile>& GetRecords() { return m_records; }

private:
    std::vector<SVornFileStorageFile> m_records;
};

class IVornFileStorageListener
{
public:
    virtual void OnSyncStarted() {}
    virtual void OnSyncFinished(bool) {}
    virtual void OnIndexSaved() {}
    virtual ~IVornFileStorageListener() = default;
};

enum EVornFileOperation : int
{
    VORN_FILE_OPERATION_IDLE = 0,
    VORN_FILE_OPERATION_LISTING = 1,
    VORN_FILE_OPERATION_DOWNLOADING = 2,
    VORN_FILE_OPERATION_UPLOADING = 3,
    VORN_FILE_OPERATION_DELETING = 4,
};

constexpr const char* kVornFileStorageIndexName = "vorn_filestorage.index";
constexpr int kVornFileStorageFailureLimit = 10;

class CVornFileStorageClient
{
public:
    // Creates the folder, registers the sync command, reads the index and writes it back.
    CVornFileStorageClient(VORN_Handle handle, const CString& folder);
    ~CVornFileStorageClient() = default;
    CVornFileStorageClient(const CVornFileStorageClient&) = delete;
    CVornFileStorageClient& operator=(const CVornFileStorageClient&) = delete;

    void ReadIndex();
    // False (logged) when the index file cannot be written.
    bool WriteIndex();

    CString GetLocalPath(const CString& name) const;
    bool WriteLocalFile(const CString& name, const void* data, int size);
    int ReadLocalFile(const CString& name, void* buffer, int size);
    bool MarkForDeletion(const CString& name);
    bool LocalFileExists(const CString& name) const;
    std::int64_t GetLocalFileSize(const CString& name) const;
    std::int64_t GetLocalFileTime(const CString& name) const;
    SVornFileStorageFile* FindRecord(const CString& name) { return m_index.Find(name); }

    void AddListener(IVornFileStorageListener* listener);
    bool RemoveListener(IVornFileStorageListener* listener);

    bool StartSync();

    int GetFailures() const { return m_failures; }
    int GetOperation() const { return m_operation; }
    bool IsSynchronising() const { return m_synchronising; }
    const CString& GetFolder() const { return m_folder; }
    CVornFileStorageIndex& GetIndex() { return m_index; }

    // The library's callbacks; context is the client.
    static void OnListCallback(VORN_Handle, void* context, const VORN_FileEntry* entries, int count,
                               const VORN_Result* result);
    static void OnReadCallback(VORN_Handle, void* context, const VORN_Result* result);
    static void OnSaveCallback(VORN_Handle, void* context, const VORN_Result* result);
    static void OnDeleteCallback(VORN_Handle, void* context, const VORN_Result* result);

private:
    bool RequestList();
    // Marks the first record in the needed state as running and sets the operation; null when a
    // download runs (refused, logged) or no record needs the transfer.
    SVornFileStorageFile* BeginTransfer(const char* refusal, int needed, int running, int operation,
                                        bool& refused);
    // Logs a failure, puts the running record to Ready with the new tag or back to retry, and
    // writes the index.
    void FinishTransfer(const VORN_Result* result, const char* failureFormat, int running, int retry);
    bool StartNextDownload();
    bool StartNextUpload();
    bool StartNextDelete();
    bool StartGuardedUpload();
    bool StartGuardedDelete();
    // Counts a failed transfer; true when that reached the limit and ended the synchronisation.
    bool CountFailure();
    void EndSync(bool completed);

    void HandleList(const VORN_FileEntry* entries, int count);
    void HandleRead(const VORN_Result* result);
    void HandleSave(const VORN_Result* result);
    void HandleDelete(const VORN_Result* result);

    int m_failures = 0;
    int m_failureLimit = kVornFileStorageFailureLimit;
    VORN_Handle m_handle;
    CString m_folder;
    int m_operation = VORN_FILE_OPERATION_IDLE;
    CVornFileStorageIndex m_index;
    std::vector<IVornFileStorageListener*> m_listeners;
    bool m_synchronising = false;
};
