#include "vlm_crashreport2/vlm_crashfilemanager.h"

#include "vlm_core/system_utils.h"
#include "vlm_core/virtualfilesystem_listings.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_exception.h"
#include "vlm_core/vlm_file.h"
#include "vlm_core/vlm_log.h"
#include "vlm_crashreport2/http_transfer.h"
#include "vlm_crashreport2/vlm_crashreport_settings.h"
#include "vlm_crashreport2/zip_archive.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const char* const kBlockedExtensions[] = {"exe", "cmd", "com", "bat", "rgs",
                                          "reg", "vbs", "msi", "lnk", "sh"};
const char* const kArchiveContentType = "application/zip";
const char* const kRequestContentType = "multipart/form-data";

// A path with every run of slashes made one, so that no entry or source is named with "//".
CString WithSingleSlashes(CString path)
{
    while (path.find("//") != CString::npos)
        path.ReplaceAll("//", "/");
    return path;
}

CString JoinCrashPath(const CString& folder, const CString& name)
{
    return WithSingleSlashes(folder + "/" + name);
}

// What the studio must get of a crash whatever else does not fit: its description, its trace and
// the player's words, directly in the folder.
const char* const kEssentialFiles[] = {"meta.yml", "exception.txt", "user_crash_report.txt"};
// The archive's small text entry that names each file left out for the upload's limits, and the
// room kept for it.
const char* const kLeftOutName = "files_left_out.txt";

bool IsEssentialFile(const CString& name)
{
    return std::any_of(std::begin(kEssentialFiles), std::end(kEssentialFiles),
                       [&](const char* essential) { return name == essential; });
}

// The file's size, or -1 when it cannot be opened.
int64_t GetVfsFileSize(const CString& path)
{
    if (!VfsFileExists(path))
        return -1;
    SVfsFileHandle* file = OpenVfsFile(path.c_str(), VFS_OPEN_READ);
    if (!file)
        return -1;
    const int64_t size = GetVfsFileLength(file);
    CloseVfsFile(file);
    return size;
}
} // namespace

CrashFileManager::CrashFileManager(const SVlmCrashReportSettings* settings) : m_settings(settings)
{
    for (const char* extension : kBlockedExtensions)
        m_blockedExtensions.Add(extension);
    std::sort(m_blockedExtensions.begin(), m_blockedExtensions.end());
    m_client = new CHTTPFormPostTransfer(m_settings->AppName + "/" + m_settings->AppVersion);
}

CrashFileManager::~CrashFileManager()
{
    m_client->AbortAll();
    delete m_client;
}

bool CrashFileManager::IsBlockedExtension(const CString& extension) const
{
    // Byte for byte: a studio's tool.EXE beside the dump must not cost the player the whole report.
    return std::binary_search(m_blockedExtensions.begin(), m_blockedExtensions.end(), extension);
}

bool CrashFileManager::Upload(const CString& folder)
{
    m_lastRequest = nullptr;
    if (folder.empty() || !VfsFileExists(folder))
    {
        VLM_LOG_DEBUG("Attempted to upload crash from a non-existant directory: %s.", folder.c_str());
        return false;
    }
    if (HasEntries(folder, 0) == 0)
    {
        VLM_LOG_DEBUG("No items to upload in crash directory: %s.", folder.c_str());
        return false;
    }
    CVlmArray<char> bytes;
    CMemoryFile archive(&bytes, 0, VFS_OPEN_WRITE, false);
    archive.SetName(GetFileName(folder) + ".zip");
    if (!BuildArchive(folder, archive))
        return false;
    return PostArchive(archive, kArchiveContentType);
}

int CrashFileManager::GetUploadState() const
{
    m_client->WaitForWorker();
    return m_lastRequest ? m_lastRequest->state : HTTP_REQUEST_FAILED;
}

int CrashFileManager::HasEntries(const CString& folder, int kind) const
{
    TVfsFileList entries;
    if (kind == 0)
        ListFiles(folder.c_str(), entries, nullptr, nullptr, 0);
    else if (kind == 1)
        ListDirectories(folder.c_str(), entries);
    return int(entries.size());
}

bool CrashFileManager::BuildArchive(const CString& folder, CFile& output)
{
    // What must reach the studio whatever else does not fit is kept room for in the files' limit:
    // only other files are left out for it.
    uint64_t reserved = 0;
    for (const char* name : kEssentialFiles)
        reserved += uint64_t(std::max<int64_t>(0, GetVfsFileSize(JoinCrashPath(folder, name))));
    // The archive's size is known once it is zipped: when it is over its limit, the largest files
    // that may go are left out and the folder is zipped again, as many times as it takes.
    CMemoryFile* memory = dynamic_cast<CMemoryFile*>(&output);
    const int start = std::max(0, output.GetSize());
    std::vector<CString> overArchive;
    for (;;)
    {
        SZipOutcome outcome;
        if (!ZipCrashFolder(folder, output, reserved, overArchive, outcome))
            return false;
        if (!outcome.overArchiveLimit)
            return outcome.result;
        // Within the limit with the note's room kept, the largest first, so that the fewest go.
        std::sort(outcome.optional.begin(), outcome.optional.end(),
                  [](const SZippedFile& a, const SZippedFile& b) { return a.bytes > b.bytes; });
        uint64_t size = uint64_t(std::max(0, output.GetSize() - start));
        const size_t leftOut = overArchive.size();
        for (const SZippedFile& file : outcome.optional)
        {
            if (size + kLeftOutRoom <= m_maxArchiveSize)
                break;
            overArchive.push_back(file.name);
            size -= std::min(size, file.bytes);
        }
        if (size + kLeftOutRoom > m_maxArchiveSize || overArchive.size() == leftOut || !memory ||
            !memory->GetArray())
        {
            VLM_LOG_ERROR("Size of zipped files in crash dump exceeds maximum size.");
            return false;
        }
        memory->GetArray()->Resize(start);
        output.SetPosition(start);
    }
}

bool CrashFileManager::ZipCrashFolder(const CString& folder, CFile& output, uint64_t reserved,
                                      const std::vector<CString>& overArchive, SZipOutcome& outcome)
{
    // Each file is queued as the listing finds it, so that the threads zip while the caller lists;
    // nothing reaches the output until every check below has passed, and a file that fails one
    // stops the queueing. The sizes come with the listing, which asks after every name anyway.
    struct SCrashSource
    {
        CString name;
        CString path;
        CString entry;
        uint64_t size = 0;
        bool queued = false;
    };
    struct SLeftOutFile
    {
        CString name;
        uint64_t size;
        bool overArchive;
    };
    const CString folderName = GetFileName(folder);
    const int start = std::max(0, output.GetSize());
    ZipArchive zip(&output);
    zip.HoldWrites();
    std::vector<SCrashSource> sources;
    std::vector<SLeftOutFile> leftOut;
    uint64_t total = 0;
    uint64_t othersTotal = 0;
    uint64_t nameBytes = 0;
    bool queueing = true;
    const auto queue = [&](const CString& name, std::int64_t size)
    {
        // A waiter that left ends the listing: a large folder takes seconds to read and zip.
        if (m_client->IsAbandoned())
            return false;
        queueing = queueing && size >= 0 && !IsBlockedExtension(GetExtension(name));
        if (!queueing)
            return true;
        // Within the limits what fits is sent, never leaving out the crash's or the player's words.
        const bool essential = IsEssentialFile(name);
        if (std::find(overArchive.begin(), overArchive.end(), name) != overArchive.end())
        {
            leftOut.push_back({name, uint64_t(size), true});
            return true;
        }
        if (!essential &&
            (reserved > m_maxFilesSize || othersTotal + uint64_t(size) > m_maxFilesSize - reserved))
        {
            leftOut.push_back({name, uint64_t(size), false});
            return true;
        }
        // Read and compressed by the threads that zip, beside the files around it; written in this
        // order.
        SCrashSource& source = sources.emplace_back();
        source.name = name;
        source.path = JoinCrashPath(folder, name);
        source.entry = JoinCrashPath(folderName, name);
        source.size = uint64_t(size);
        source.queued = zip.QueueFile(source.path, source.size, source.entry);
        total += source.size;
        othersTotal += essential ? 0 : source.size;
        nameBytes += source.entry.size();
        return true;
    };
    TVfsFileList files;
    std::vector<std::int64_t> sizes;
    // A named pipe (a game's log pipe copied by accident) would block the read for ever.
    const auto leaveOut = [](const CString& name)
    { VLM_LOG_ERROR("Crash directory entry '%s' is not a regular file; it is left out.", name.c_str()); };
    ListFilesWithSizes(folder.c_str(), files, sizes, queue, leaveOut);
    if (m_client->IsAbandoned())
        return false;
    if (files.empty())
    {
        VLM_LOG_ERROR("Cannot create crash archive as no files were found.");
        return false;
    }
    for (const CString& name : files)
    {
        if (IsBlockedExtension(GetExtension(name)))
        {
            VLM_LOG_ERROR("Crash directory contains a file with an invalid extension: '%s'.", name.c_str());
            return false;
        }
    }
    for (size_t i = 0; i < files.size(); ++i)
    {
        if (sizes[i] < 0)
        {
            VLM_LOG_ERROR("Cannot read crash file '%s', the crash archive is not made.", files[i].c_str());
            return false;
        }
    }

    // Each file left out is logged and named in a small entry of the archive, so that the studio
    // knows what the crash folder held.
    CString note;
    for (const SLeftOutFile& file : leftOut)
    {
        const uint64_t limit = file.overArchive ? m_maxArchiveSize : m_maxFilesSize;
        const char* what = file.overArchive ? "the archive" : "the crash folder's files";
        VLM_LOG_ERROR("Crash file '%s' (%llu bytes) is left out of the upload: %s would exceed %llu bytes.",
                      file.name.c_str(), static_cast<unsigned long long>(file.size), what,
                      static_cast<unsigned long long>(limit));
        note += file.name + ": " + std::to_string(file.size).c_str() + " bytes, over the limit of " +
                std::to_string(limit).c_str() + " bytes for " + what + "\n";
    }
    CVlmArray<char> noteBytes;
    CMemoryFile noteFile(&noteBytes, 0, VFS_OPEN_WRITE, false);
    if (!leftOut.empty())
    {
        note = CString("Files of the crash folder left out of this upload for its size limits:\n") + note;
        noteFile.Write(note.c_str(), int(note.size()));
        noteFile.SetPosition(0);
        nameBytes += folderName.size() + 1 + CString(kLeftOutName).size();
    }

    outcome.result = true;
    zip.ReserveOutput(total + note.size(), sources.size() + 1, nameBytes);
    for (size_t i = 0; i < sources.size(); ++i)
    {
        if (!sources[i].queued)
        {
            VLM_LOG_ERROR("Could not add crash file '%s' to the crash archive.", sources[i].name.c_str());
            outcome.result = false;
        }
    }
    if (!leftOut.empty() && !zip.QueueFile(noteFile, JoinCrashPath(folderName, kLeftOutName)))
        outcome.result = false;
    std::vector<CString> failed;
    if (!zip.FlushQueue(&failed))
    {
        for (const CString& entry : failed)
            VLM_LOG_ERROR("Could not read or compress crash file '%s' into the crash archive.",
                          entry.c_str());
        outcome.result = false;
    }
    output.SetPosition(int(zip.GetOffset()));
    zip.WriteCentralDirectory();
    outcome.overArchiveLimit = uint64_t(std::max(0, output.GetSize() - start)) > m_maxArchiveSize;
    // What each file that may be left out takes of the archive.
    for (const SZipCentralRecord& record : zip.GetEntries())
    {
        const CString entry(reinterpret_cast<const char*>(record.name.data()), record.name.size());
        for (const SCrashSource& source : sources)
            if (source.entry == entry && !IsEssentialFile(source.name))
                outcome.optional.push_back(
                    {source.name, ZipArchive::kLocalHeaderSize + ZipArchive::kCentralHeaderSize +
                                      ZipArchive::kDataDescriptorSize + 2 * record.name.size() +
                                      record.extra.size() + record.header.fields.compressedSize});
    }
    zip.Close();
    return true;
}

bool CrashFileManager::PostArchive(CFile& archive, const CString& contentType)
{
    archive.SetPosition(0);
    // An archive zipped into memory hands its bytes over: a copy of up to 48 MiB would cost more
    // than a fast link takes to send it.
    CMemoryFile* memory = dynamic_cast<CMemoryFile*>(&archive);
    CHTTPFormPostFileEntry* entry =
        memory && memory->GetArray() ? new CHTTPFormPostFileEntry("file", archive.GetName(),
                                                                  std::move(*memory->GetArray()), contentType)
                                     : new CHTTPFormPostFileEntry("file", archive, contentType);
    m_lastRequest = m_client->PostForm(m_settings->UploadURL, entry, kRequestContentType);
    m_client->StartWorker();
    return true;
}

bool CrashFileManager::HasCrashFolders() const
{
    TVfsFileList folders;
    ListDirectories(m_settings->CrashFolder.c_str(), folders);
    return !folders.empty();
}

bool CrashFileManager::UploadLatestCrash()
{
    if (!HasCrashFolders())
        return false;
    if (m_settings->UploadURL.empty())
    {
        VLM_LOG_DEBUG("No URL provided to upload Crash Dumps!");
        return false;
    }
    return Upload(FindLatestCrashFolder(m_settings->CrashFolder));
}

CString CrashFileManager::FindLatestCrashFolder(const CString& folder) const
{
    if (folder.empty())
        return CString();
    TVfsFileList folders;
    ListDirectories(folder.c_str(), folders);
    CString latest;
    int64_t bestTime = -1;
    for (const CString& name : folders)
    {
        const CString path = JoinPath(folder, name);
        const int64_t time = GetVfsLastModifiedTime(path.c_str());
        if (time > bestTime)
        {
            bestTime = time;
            latest = path;
        }
    }
    return latest;
}

int CrashFileManager::DeleteOldCrashData(int days)
{
    TVfsFileList folders;
    ListDirectories(m_settings->CrashFolder.c_str(), folders);
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const int64_t limit = int64_t(days) * kSecondsPerDay;
    int deleted = 0;
    for (const CString& name : folders)
    {
        // Whole paths, never cut to a buffer: a cut path could name another folder to delete.
        const CString path = JoinPath(m_settings->CrashFolder, name);
        const CString meta = path + "/meta.yml";
        if (!VfsFileExists(meta))
            continue;
        // An unknown time (-1) must not make a folder look ancient.
        const int64_t modified = GetVfsLastModifiedTime(meta.c_str());
        if (modified >= 0 && now - modified > limit)
        {
            DeleteDirectoryRecursive(path.c_str());
            if (!VfsFileExists(path))
                ++deleted;
        }
    }
    return deleted;
}
