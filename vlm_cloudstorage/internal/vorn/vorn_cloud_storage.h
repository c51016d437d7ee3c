// CVornCloudStorageContext and CVornCloudFile: cloud storage over the platform-services
// file-storage client, whose local folder holds the files' bytes; and DestroyCloudStorage.
#pragma once

#include "vlm_cloudstorage/cloud_storage.h"
#include "vlm_vorn_wrapper/vorn_filestorage_client.h"

#include <vector>

class CVornCloudStorageContext : public CCloudStorageContext, public IVornFileStorageListener
{
public:
    CVornCloudStorageContext() = default;
    ~CVornCloudStorageContext() override;
    CVornCloudStorageContext(const CVornCloudStorageContext&) = delete;
    CVornCloudStorageContext& operator=(const CVornCloudStorageContext&) = delete;

    // Takes the wrapper's file-storage client, listens to it and lists its files.
    void Initialize() override;
    // Stops listening and lets go of the client.
    void Shutdown() override;
    bool GetQuota(std::uint64_t& total, std::uint64_t& available) override;
    int GetFileCount() override;
    int GetFiles(CVlmArray<CCloudFile*>& files, const CString& prefix, const CString& suffix) override;
    int CountFiles(const CString& prefix, const CString& suffix) override;
    void ClearFiles() override;
    bool IsAvailable() override;
    bool HasFile(const CCloudFile* file) override;
    // The name is lower-cased; an object of the same path is not looked for.
    CCloudFile* OpenFile(const char* name) override;
    // The lower-cased name compared with each path.
    CCloudFile* FindFile(const char* name) override;
    // False when the store is unavailable or the file is not one of this context's.
    bool DeleteFile(CCloudFile* file) override;

    // Every record of the client's index gets a file object unless one has its path.
    void OnSyncFinished(bool completed) override;

    CVornFileStorageClient* GetClient() const { return m_client; }

private:
    void RefreshFiles();

    CVornFileStorageClient* m_client = nullptr;
    std::vector<CCloudFile*> m_files;
};

class CVornCloudFile : public CCloudFile
{
public:
    // Backslashes in the path become slashes.
    CVornCloudFile(CVornCloudStorageContext* context, const CString& path);

    int Read(void* buffer, int size) override;
    bool Write(const void* data, int size) override;
    bool DisableSync() override;
    bool BeginWrite() override;
    bool Append(const void* data, int size) override;
    bool EndWrite() override;
    bool CancelWrite() override;
    bool IsSynced() override;
    const CString& GetFileName() override;
    const CString& GetDirectory() override;
    const CString& GetPath() override;
    int GetSize() override;
    std::int64_t GetModificationTime() override;
    CCloudStorageContext* GetContext() override;

private:
    // The client while the context is available, else null.
    CVornFileStorageClient* Client() const;
    void SplitPath();

    CVornCloudStorageContext* m_context;
    CString m_path;
    CString m_name;
    CString m_directory;
    bool m_pathSplit = false;
    bool m_writeOpen = false;
    std::vector<char> m_writeBuffer;
};

// Deletes the context (null does nothing), letting go of its client first.
void DestroyCloudStorage(CCloudStorageContext* context);
