// SVlmCrashReportSettings: the one record that configures crash folders, the reporter and the upload.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

#include <utility>

struct SVlmCrashReportSettings
{
    CString AppName = "UnknownApp";
    CString AppVersion = "0.0.0";
    CString SCMCommit;
    CString SCMBranch;
    CString SCMTimeStamp;
    // Free text a game may set; nothing here reads it.
    CString AdditionalInfo;
    // Empty means the crash handler's default endpoint.
    CString UploadURL;
    CString FilePrefix = "unknown_";
    CString MinidumpFolder = "dumps/";
    CString ExceptionFolder = "exceptions/";
    // Sub-folder of the write folder that holds the crash folders.
    CString CrashFolder = "crashes/";
    // Files relative to the write folder, copied into each crash folder.
    CVlmArray<CString> ExtraFiles;
    // Application data written into meta.yml.
    CVlmArray<std::pair<CString, CString>> KeyValues;
    bool CleanUpOldCrashes = true;
    bool WriteMinidump = true;
    bool WriteExceptionFile = true;
    bool WriteScreenshot = true;
    bool CopyExtraFiles = true;
    bool LaunchReporter = true;
};
