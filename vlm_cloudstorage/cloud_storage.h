// CCloudStorageContext and CCloudFile: the engine's platform-neutral interfaces to files kept in a
// cloud store.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

#include <cstdint>

class CCloudFile;

// Cloud storage reports this much room, total and free.
constexpr std::uint64_t kCloudStorageQuota = 1073741824;

class CCloudStorageContext
{
public:
    virtual ~CCloudStorageContext() = default;

    virtual void Initialize() = 0;
    virtual void Shutdown() = 0;
    virtual bool GetQuota(std::uint64_t& total, std::uint64_t& available) = 0;
    virtual int GetFileCount() = 0;
    // The files whose paths begin with prefix and end with suffix (an empty text matches every
    // path), in list order, in place of what files held; returns their number.
    virtual int GetFiles(CVlmArray<CCloudFile*>& files, const CString& prefix, const CString& suffix) = 0;
    virtual int CountFiles(const CString& prefix, const CString& suffix) = 0;
    // Deletes every file object.
    virtual void ClearFiles() = 0;
    virtual bool IsAvailable() = 0;
    virtual bool HasFile(const CCloudFile* file) = 0;
    // A new file object for the name, owned by the context; null when the store is unavailable.
    virtual CCloudFile* OpenFile(const char* name) = 0;
    virtual CCloudFile* FindFile(const char* name) = 0;
    // Marks the stored file for deletion and deletes the file object.
    virtual bool DeleteFile(CCloudFile* file) = 0;
};

class CCloudFile
{
public:
    virtual ~CCloudFile() = default;

    // Returns the bytes read.
    virtual int Read(void* buffer, int size) = 0;
    virtual bool Write(const void* data, int size) = 0;
    // Keeps the file out of later synchronisations.
    virtual bool DisableSync() = 0;
    // A buffered write: bytes appended between BeginWrite and EndWrite are written at once.
    virtual bool BeginWrite() = 0;
    virtual bool Append(const void* data, int size) = 0;
    virtual bool EndWrite() = 0;
    virtual bool CancelWrite() = 0;
    virtual bool IsSynced() = 0;
    // The part of the path after its last slash, and the part before it.
    virtual const CString& GetFileName() = 0;
    virtual const CString& GetDirectory() = 0;
    virtual const CString& GetPath() = 0;
    virtual int GetSize() = 0;
    virtual std::int64_t GetModificationTime() = 0;
    virtual CCloudStorageContext* GetContext() = 0;
};
