// CrashFileManager: zips one crash folder in memory and posts it; finds and deletes crash folders.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

#include <cstdint>
#include <vector>

class CFile;
class CHTTPFormPostTransfer;
struct SHTTPFormPostRequest;
struct SVlmCrashReportSettings;

class CrashFileManager
{
public:
    // Sum of the sizes of all files of one crash folder.
    static constexpr uint64_t kMaxFilesSize = 268435456;
    // Size of the finished archive.
    static constexpr uint64_t kMaxArchiveSize = 50331648;
    // Room kept in both limits for the archive's entry that names the files left out.
    static constexpr uint64_t kLeftOutRoom = 65536;
    static constexpr int64_t kSecondsPerDay = 86400;

    // The settings are not owned and must outlive the manager.
    explicit CrashFileManager(const SVlmCrashReportSettings* settings);
    // Aborts a running upload and waits for the worker.
    ~CrashFileManager();

    CrashFileManager(const CrashFileManager&) = delete;
    CrashFileManager& operator=(const CrashFileManager&) = delete;

    // Zips the folder (a path of the virtual file system) and hands the post to the worker; true
    // when the post was handed over. Whether it arrived is told by GetUploadState.
    bool Upload(const CString& folder);
    // After the worker has finished: 1 done, 2 aborted, 3 failed, also when no request was posted.
    int GetUploadState() const;
    // Files (kind 0) or sub-folders (kind 1) directly in the folder; 0 for any other kind.
    int HasEntries(const CString& folder, int kind) const;
    // Zips the folder into the output. Within the limits on the files' sizes and on the archive's
    // it keeps what fits, never leaving out meta.yml, exception.txt or user_crash_report.txt; each
    // file left out is logged and named in the archive's files_left_out.txt. An archive over its
    // limit is zipped again without the largest files, which takes an output in memory.
    bool BuildArchive(const CString& folder, CFile& output);
    // Posts the whole archive. An archive in memory (a CMemoryFile) is taken over and left empty;
    // any other file is read into the post.
    bool PostArchive(CFile& archive, const CString& contentType);
    bool HasCrashFolders() const;
    bool UploadLatestCrash();
    // The sub-folder with the latest modification time (the first of equal ones), or "".
    CString FindLatestCrashFolder(const CString& folder) const;
    // Deletes the crash folders whose meta.yml is older than the days; returns how many.
    int DeleteOldCrashData(int days);

    // Letter case does not matter: tool.EXE is blocked like tool.exe.
    bool IsBlockedExtension(const CString& extension) const;
    CHTTPFormPostTransfer& GetClient() const { return *m_client; }

private:
    struct SZippedFile
    {
        CString name;
        // What its entry takes of the archive.
        uint64_t bytes;
    };
    struct SZipOutcome
    {
        bool result = false;
        bool overArchiveLimit = false;
        // The files zipped that may be left out.
        std::vector<SZippedFile> optional;
    };
    // One zipping of the folder, reserved bytes kept within the files' limit and the files named
    // left out for the archive's; false when no archive can be made of the folder at all.
    bool ZipCrashFolder(const CString& folder, CFile& output, uint64_t reserved,
                        const std::vector<CString>& overArchive, SZipOutcome& outcome);

    const SVlmCrashReportSettings* m_settings;
    CHTTPFormPostTransfer* m_client;
    CVlmArray<CString> m_blockedExtensions;
    uint64_t m_maxFilesSize = kMaxFilesSize;
    uint64_t m_maxArchiveSize = kMaxArchiveSize;
    SHTTPFormPostRequest* m_lastRequest = nullptr;
};
