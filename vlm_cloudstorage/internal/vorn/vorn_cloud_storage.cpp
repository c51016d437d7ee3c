/*
 * Keeps a list of file objects that mirrors the client's index and passes reads, writes and
 * deletions on to the client. Initialize fetches the client, starts listening and fills the list;
 * each finished synchronisation then adds objects for records not yet listed. The context owns the
 * file objects, and each file asks its context for the client on every call, so after Shutdown the
 * files still exist but their reads, writes and size queries fail softly. Paths are kept with
 * forward slashes, and they are the key that ties a file object to its index record.
 */
#include "vlm_cloudstorage/internal/vorn/vorn_cloud_storage.h"

#include "vlm_core/vlm_log.h"
#include "vlm_vorn_wrapper/vorn_wrapper.h"

#include <algorithm>

namespace
{
// The prefix needs no length test, because comparing a shorter path simply finds a difference. The
// suffix does: without it the start position would wrap below zero. For "save/a.dat" and ".dat"
// the comparison starts at 10 - 4 = 6. Prefix and suffix may overlap, so "ab" matches prefix "ab"
// with suffix "b".
bool MatchesAffixes(const CString& path, const CString& prefix, const CString& suffix)
{
    if (!prefix.empty() && path.compare(0, prefix.size(), prefix) != 0)
        return false;
    return suffix.empty() || (path.size() >= suffix.size() &&
                              path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0);
}

CString WithSlashes(CString path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}
} // namespace

CVornCloudStorageContext::~CVornCloudStorageContext()
{
    // A context deleted while listening would leave the client calling into freed memory.
    if (m_client)
        m_client->RemoveListener(this);
    ClearFiles();
}

void CVornCloudStorageContext::Initialize()
{
    m_client = VornWrapper::GetInstance().GetFileStorageClient();
    if (!m_client)
        return;
    // Without a client the method has already returned, leaving the context unavailable: OpenFile
    // then gives null and DeleteFile false.
    m_client->AddListener(this);
    RefreshFiles();
    VLM_LOG_ERROR("BeginQueryQuota: Not Yet Implemented!");
}

// The file objects are kept, so pointers held by callers stay valid until ClearFiles or the
// destructor. Setting the client to null also stops the destructor from removing the listener a
// second time.
void CVornCloudStorageContext::Shutdown()
{
    if (m_client)
        m_client->RemoveListener(this);
    m_client = nullptr;
}

bool CVornCloudStorageContext::GetQuota(std::uint64_t& total, std::uint64_t& available)
{
    total = kCloudStorageQuota;
    available = kCloudStorageQuota;
    return true;
}

int CVornCloudStorageContext::GetFileCount()
{
    return static_cast<int>(m_files.size());
}

int CVornCloudStorageContext::GetFiles(CVlmArray<CCloudFile*>& files, const CString& prefix,
                                       const CString& suffix)
{
    // The array receives borrowed pointers; they dangle once DeleteFile or ClearFiles has run.
    files.Clear();
    for (CCloudFile* file : m_files)
        if (MatchesAffixes(file->GetPath(), prefix, suffix))
            files.Add(file);
    return files.GetSize();
}

int CVornCloudStorageContext::CountFiles(const CString& prefix, const CString& suffix)
{
    return static_cast<int>(std::count_if(m_files.begin(), m_files.end(),
                                          [&](CCloudFile* file)
                                          { return MatchesAffixes(file->GetPath(), prefix, suffix); }));
}

void CVornCloudStorageContext::ClearFiles()
{
    for (CCloudFile* file : m_files)
        delete file;
    m_files.clear();
}

bool CVornCloudStorageContext::IsAvailable()
{
    return m_client != nullptr;
}

bool CVornCloudStorageContext::HasFile(const CCloudFile* file)
{
    // Compares addresses only and never reads through the pointer, so null or another context's
    // file just gives false.
    return std::find(m_files.begin(), m_files.end(), file) != m_files.end();
}

CCloudFile* CVornCloudStorageContext::OpenFile(const char* name)
{
    if (!IsAvailable() || !name)
        return nullptr;
    CString path = name;
    path.ToLower();
    // Only the object is made here; nothing reaches the store before a write. The constructor
    // turns backslashes into slashes.
    m_files.push_back(new CVornCloudFile(this, path));
    return m_files.back();
}

CCloudFile* CVornCloudStorageContext::FindFile(const char* name)
{
    if (!name)
        return nullptr;
    // Only the case is adapted, so the name must come with forward slashes, as stored paths have
    // no backslashes. If several objects share the path, the first in the list is returned.
    CString path = name;
    path.ToLower();
    for (CCloudFile* file : m_files)
        if (file->GetPath() == path)
            return file;
    return nullptr;
}

bool CVornCloudStorageContext::DeleteFile(CCloudFile* file)
{
    if (!IsAvailable() || !HasFile(file))
        return false;
    // The path is read from the file object, so marking has to come before the delete. The object
    // goes away even when marking fails; the result tells only whether the client accepted the
    // mark.
    const bool marked = m_client->MarkForDeletion(file->GetPath());
    m_files.erase(std::find(m_files.begin(), m_files.end(), file));
    delete file;
    return marked;
}

void CVornCloudStorageContext::OnSyncFinished(bool)
{
    // Runs for a synchronisation that did not complete as well; RefreshFiles only adds objects, so
    // existing pointers survive it.
    RefreshFiles();
}

void CVornCloudStorageContext::RefreshFiles()
{
    if (!IsAvailable())
        return;
    // Record names are compared as they are: lower-casing them as FindFile does would miss a name
    // with capitals and add another object for it at every synchronisation.
    for (const SVornFileStorageFile& record : m_client->GetIndex().GetRecords())
    {
        // Slashes are converted before the comparison because listed paths already have them: a
        // record "save\a.dat" would otherwise never equal its own object "save/a.dat" and be added
        // again each time.
        const CString path = WithSlashes(record.filename);
        const bool listed = std::any_of(m_files.begin(), m_files.end(),
                                        [&path](CCloudFile* file) { return file->GetPath() == path; });
        if (!listed)
            m_files.push_back(new CVornCloudFile(this, path));
    }
}

CVornCloudFile::CVornCloudFile(CVornCloudStorageContext* context, const CString& path)
    : m_context(context), m_path(WithSlashes(path))
{
}

CVornFileStorageClient* CVornCloudFile::Client() const
{
    return m_context ? m_context->GetClient() : nullptr;
}

int CVornCloudFile::Read(void* buffer, int size)
{
    CVornFileStorageClient* client = Client();
    if (!client)
        return 0;
    // The request is capped at the file's present size: asking for 64 bytes of a 10-byte file
    // reads 10.
    return client->ReadLocalFile(m_path, buffer, std::min(size, GetSize()));
}

bool CVornCloudFile::Write(const void* data, int size)
{
    CVornFileStorageClient* client = Client();
    return client && client->WriteLocalFile(m_path, data, size);
}

bool CVornCloudFile::DisableSync()
{
    CVornFileStorageClient* client = Client();
    if (!client)
        return false;
    // A file without a record has no flag to clear, and that counts as success. The index is
    // written only after a record changed.
    if (SVornFileStorageFile* record = client->FindRecord(m_path))
    {
        record->sync = false;
        client->WriteIndex();
    }
    return true;
}

bool CVornCloudFile::BeginWrite()
{
    // Refusing a second begin protects the bytes already gathered by the open write.
    if (m_writeOpen)
        return false;
    m_writeOpen = true;
    m_writeBuffer.clear();
    return true;
}

bool CVornCloudFile::Append(const void* data, int size)
{
    if (!m_writeOpen)
        return false;
    // Null data or a size of zero or less adds nothing, yet the call succeeds as long as a write
    // is open.
    if (data && size > 0)
        m_writeBuffer.insert(m_writeBuffer.end(), static_cast<const char*>(data),
                             static_cast<const char*>(data) + size);
    return true;
}

bool CVornCloudFile::EndWrite()
{
    if (!m_writeOpen)
        return false;
    // The result is taken before CancelWrite empties the buffer. The bytes are dropped even if the
    // write failed, so a retry has to begin again and append everything anew.
    const bool written = Write(m_writeBuffer.data(), static_cast<int>(m_writeBuffer.size()));
    CancelWrite();
    return written;
}

bool CVornCloudFile::CancelWrite()
{
    if (!m_writeOpen)
        return false;
    m_writeOpen = false;
    m_writeBuffer.clear();
    return true;
}

bool CVornCloudFile::IsSynced()
{
    CVornFileStorageClient* client = Client();
    const SVornFileStorageFile* record = client ? client->FindRecord(m_path) : nullptr;
    // Requires a record, its sync flag and the ready state together, so a file whose record
    // DisableSync has cleared reports false.
    return record && record->sync && record->state == VORN_FILE_READY;
}

// Splits on first use and keeps the parts, which works because the path never changes after
// construction. "save/slot1/a.dat" gives the name "a.dat" and the directory "save/slot1"; "a.dat"
// alone gives itself and an empty directory.
void CVornCloudFile::SplitPath()
{
    if (m_pathSplit)
        return;
    const std::size_t slash = m_path.rfind('/');
    m_name = slash == CString::npos ? m_path : CString(m_path.substr(slash + 1));
    m_directory = slash == CString::npos ? CString() : CString(m_path.substr(0, slash));
    m_pathSplit = true;
}

const CString& CVornCloudFile::GetFileName()
{
    SplitPath();
    return m_name;
}

const CString& CVornCloudFile::GetDirectory()
{
    SplitPath();
    return m_directory;
}

const CString& CVornCloudFile::GetPath()
{
    return m_path;
}

int CVornCloudFile::GetSize()
{
    CVornFileStorageClient* client = Client();
    return client ? static_cast<int>(client->GetLocalFileSize(m_path)) : 0;
}

std::int64_t CVornCloudFile::GetModificationTime()
{
    CVornFileStorageClient* client = Client();
    return client ? client->GetLocalFileTime(m_path) : 0;
}

CCloudStorageContext* CVornCloudFile::GetContext()
{
    return m_context;
}

void DestroyCloudStorage(CCloudStorageContext* context)
{
    if (!context)
        return;
    // For the Vorn context this leaves the client's listeners and lets go of the client.
    context->Shutdown();
    delete context;
}
