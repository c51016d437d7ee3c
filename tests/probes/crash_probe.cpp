// A small game for the crash handler's tests: installs the handler over a user folder and then
// crashes, or uses the handler's platform operations while running, as its arguments say.
//   crash_probe <user folder> <tool folder> <stderr file> <mode> [upload url]
// Modes: segv (write to an unmapped address), simulate (the console command), window (segv with a
// captured window), dumpnow (a dump and a stack trace of the running process, then exit 0).
#include "vlm_core/console_command.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_crashreport2/vlm_crashreport.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// An 8 by 6 client area, every pixel grey.
class CFakeWindow : public ICrashWindowCapture
{
public:
    bool GetClientMousePosition(int& x, int& y) override
    {
        x = 1;
        y = 4;
        return true;
    }
    bool CaptureClientArea(SWindowImage& image) override
    {
        image.width = 8;
        image.height = 6;
        image.pixels.assign(size_t(8 * 6 * 4), 0x80);
        return true;
    }
};
} // namespace

// Outside the anonymous namespace, so the stack trace can name it.
__attribute__((noinline)) void CrashByWriting()
{
    // Not null, so the undefined-behaviour checks let the store reach the hardware.
    volatile uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;
}

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    freopen(argv[3], "w", stderr);
    const std::string mode = argv[4];
    std::string userOption = std::string("-userdir=") + argv[1];
    std::string toolOption = std::string("-tollbeck_dir=") + argv[2];
    char* options[] = {argv[0], userOption.data(), toolOption.data()};
    CreateCommandLine(3, options);
    if (!InitVirtualFileSystem() || SetupVfsUserDirectory("CrashProbe").empty())
        return 3;

    SVlmCrashReportSettings settings;
    settings.AppName = "Crash:Probe";
    settings.AppVersion = "1.2.3";
    settings.SCMCommit = "abc123";
    settings.SCMBranch = "main";
    settings.SCMTimeStamp = "2019-05-09";
    settings.FilePrefix = "probe_";
    settings.CleanUpOldCrashes = false;
    if (argc > 5)
        settings.UploadURL = argv[5];
    settings.ExtraFiles.Add("logs/error.log");
    settings.KeyValues.Add({"level name", "say \"hi\""});
    CFakeWindow window;
    if (mode == "window")
        SetCrashWindowCapture(&window);

    CVlmCrashReport* report = InstallCrashReport(settings);
    if (mode == "segv" || mode == "window")
        CrashByWriting();
    else if (mode == "simulate")
        CConsoleCommandRegistry::GetInstance().Find("Tollbeck.SimulateCrash")->callback(ConsoleArguments());
    else if (mode == "dumpnow")
    {
        const CString dump = CString(argv[1]) + "/now.dmp";
        const CString trace = CString(argv[1]) + "/now.txt";
        const bool ok =
            report->GetPlatform()->WriteMiniDumpNow(dump) && report->GetPlatform()->WriteStackTrace(trace);
        return ok ? 0 : 4;
    }
    return 5;
}
