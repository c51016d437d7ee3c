// The reporter's upload call and its crash-report settings.
#include "tollbeck/source/tollbeck_impl.h"

#include "vlm_core/system_utils.h"
#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_log.h"
#include "vlm_crashreport2/http_transfer.h"
#include "vlm_crashreport2/vlm_crashfilemanager.h"
#include "vlm_crashreport2/vlm_crashreport_settings.h"

#include <physfs.h>

#include <vector>

namespace
{
// The crash folder's parent is mounted here rather than in front of the search path, so that a
// crash folder named like a data folder ("gui", "logs") neither hides the program's files nor
// pulls the user folder's files into the archive.
constexpr const char* kCrashUploadMountPoint = "tollbeck_crash_upload";
} // namespace

void CTollbeckSetup::GetDefaultCrashReportSettings(SVlmCrashReportSettings& settings)
{
    settings = SVlmCrashReportSettings();
}

bool UploadCrashFolder(const SReporterArguments& arguments, const boost::function<bool()>& whileWaiting)
{
    std::vector<CString> parts = arguments.crashFolder.Split('/');
    if (parts.size() < 2)
    {
        VLM_LOG_ERROR("Invalid path given for tollbeck.");
        return false;
    }
    const CString folderName = parts.back();
    parts.pop_back();
    CString parent = JoinStrings(parts, "/");
    // A folder right below the root ("/crash") has the root as its parent.
    if (parent.empty())
        parent = "/";

    if (PHYSFS_mount(parent.c_str(), kCrashUploadMountPoint, 1) == 0)
    {
        const CString error = GetVfsLastError();
        VLM_LOG_ERROR("Could not mount the crash folder's parent %s: %s", parent.c_str(), error.c_str());
        return false;
    }
    RefreshVfsSearchPath();

    SVlmCrashReportSettings settings;
    settings.AppName = "Tollbeck";
    settings.CrashFolder = "/";
    settings.UploadURL = arguments.uploadUrl;
    CrashFileManager* manager = new CrashFileManager(&settings);
    CHTTPFormPostTransfer& client = manager->GetClient();
    const CString folder = CString(kCrashUploadMountPoint) + "/" + folderName;
    bool leaving = false;
    const auto waiting = [&]
    {
        if (!leaving && whileWaiting && !whileWaiting())
        {
            // The transfer ends aborted at its next poll, or at its start when the archive is still
            // being made.
            leaving = true;
            client.Abandon();
        }
    };
    // A large folder takes seconds to read and zip on a slow disk, and the first transfer loads
    // libcurl: the archive is made and the transfer started beside this thread, which keeps
    // answering the desktop meanwhile. Without task threads the transfer runs inside that job too.
    bool posted = false;
    AddLongTaskOffCaller([manager, &folder, &posted] { posted = manager->Upload(folder); })
        ->WaitInSlices(waiting, kReporterFramePause);
    bool uploaded = false;
    if (posted)
    {
        client.WaitForWorker(waiting, kReporterFramePause);
        uploaded = manager->GetUploadState() == HTTP_REQUEST_DONE;
    }

    PHYSFS_unmount(parent.c_str());
    RefreshVfsSearchPath();
    delete manager;
    return uploaded;
}
