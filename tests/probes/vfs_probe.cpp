// Starts the virtual file system as the program does, from wherever this executable was copied
// to, and prints what came out: the user folder, the write directory and the search path. With
// -probe_log it also makes the start-up log files and logs one error line.
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_file_logger.h"
#include "vlm_core/vlm_log.h"

#include <physfs.h>

#include <cstdio>

int main(int argc, char** argv)
{
    CreateCommandLine(argc, argv);
    InitVirtualFileSystem();
    const CString userDir = SetupVfsUserDirectory("Tollbeck");
    std::printf("user=%s\n", userDir.c_str());
    const char* writeDir = PHYSFS_getWriteDir();
    std::printf("write=%s\n", writeDir ? writeDir : "");
    for (const CString& entry : GetVfsSearchPath())
        std::printf("path=%s\n", entry.c_str());

    if (g_commandLine->HasCommandLineOption("probe_log"))
    {
        SStartupLoggers loggers;
        CreateStartupLoggers(loggers);
        const int errorLine = __LINE__ + 1;
        VLM_LOG_ERROR("probe error %d", 7);
        std::printf("error_line=%d\n", errorLine);
        VLM_LOG_DEBUG("probe debug");
        DestroyStartupLoggers(loggers);
        VLM_LOG_ERROR("after shutdown");
    }
    ShutdownVirtualFileSystem();
    DeleteCommandLine();
    return 0;
}
