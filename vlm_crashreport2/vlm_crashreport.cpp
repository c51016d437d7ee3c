#include "vlm_crashreport2/vlm_crashreport.h"

#include "platform/minidump.h"
#include "platform/process.h"
#include "vlm_core/console_command.h"
#include "vlm_core/system_utils.h"
#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_settings.h"
#include "vlm_crashreport2/vlm_crashfilemanager.h"

#include <boost/bind/bind.hpp>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <thread>

CVlmCrashReport* g_crashReport = nullptr;

CVlmStringSetting& GetDefaultCrashUploadURLSetting()
{
    static const CVlmPtr<CVlmStringSetting> setting =
        new CVlmStringSetting("crash_upload_url", "SETTING_CRASH_UPLOAD_URL", kDefaultCrashUploadURL, false);
    return *setting;
}

namespace
{
std::atomic<bool> g_filterInstalled{false};
ICrashWindowCapture* g_crashWindow = nullptr;

// Formats into a path buffer of the fixed size; false (nothing usable) when the text does not fit,
// so a cut path never names some other file.
bool FormatPath(CString& out, const char* format, ...)
{
    char buffer[kCrashPathBufferSize];
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    if (length < 0 || size_t(length) >= sizeof(buffer))
    {
        VLM_LOG_ERROR("[Tollbeck] Crash path is too long: %s", buffer);
        out.clear();
        return false;
    }
    out = buffer;
    return true;
}

void CollapseDoubleSlashes(CString& path)
{
    CString result;
    result.reserve(path.size());
    for (char c : path)
    {
        if (c == '/' && !result.empty() && result.back() == '/')
            continue;
        result += c;
    }
    path = result;
}

// Writes a text-mode line: every line feed becomes carriage return and line feed, as the crash
// files are read on every platform. A line longer than the stack buffer (a long launch argument or
// key value) is formatted again on the heap and written whole.
void WriteTextLine(FILE* file, const char* format, ...)
{
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    std::string longLine;
    const char* text = buffer;
    if (length >= 0 && size_t(length) >= sizeof(buffer))
    {
        longLine.resize(size_t(length) + 1);
        vsnprintf(longLine.data(), longLine.size(), format, again);
        text = longLine.data();
    }
    va_end(again);
    if (length < 0)
        return;
    const bool translate = file != stderr;
    for (int i = 0; i < length; ++i)
    {
        if (text[i] == '\n' && translate)
            fputc('\r', file);
        fputc(text[i], file);
    }
}

void FormatLocalTime(char (&out)[32], const std::tm& time, const char* format)
{
    snprintf(out, sizeof(out), format, time.tm_year + 1900, time.tm_mon + 1, time.tm_mday, time.tm_hour,
             time.tm_min, time.tm_sec);
}

// Writes the current stack through the stack writer into the file, as every stack trace reads.
void WriteStackTo(FILE* file)
{
    CCustomStackWalker& walker = GetCrashStackWalker();
    walker.SetOutputFile(file);
    walker.ResetFrameCounter();
    WriteTextLine(file, "Stack Trace: \n");
    walker.ShowCallstack();
    walker.SetOutputFile(nullptr);
}

void CloseExceptionFile(FILE* file)
{
    if (file == stderr)
        fflush(file);
    else
        fclose(file);
}

const char* FileNamePart(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}
} // namespace

// ---- window seam ----

void SetCrashWindowCapture(ICrashWindowCapture* window)
{
    g_crashWindow = window;
}

ICrashWindowCapture* GetCrashWindowCapture()
{
    return g_crashWindow;
}

// ---- stack writer ----

std::string CCustomStackWalker::FormatFrameLine(int number, const CallstackEntry& entry)
{
    char line[3 * kMaxNameLength + 64];
    const char* module = FileNamePart(entry.loadedImageName);
    if (entry.lineNumber != 0)
        snprintf(line, sizeof(line), "  %-4d %-24s %s (%s: %lu)\n", number, module, entry.name,
                 FileNamePart(entry.lineFileName), entry.lineNumber);
    else
        snprintf(line, sizeof(line), "  %-4d %-24s %s (+ %llu)\n", number, module, entry.name,
                 static_cast<unsigned long long>(entry.offsetFromSmybol));
    return line;
}

void CCustomStackWalker::OnCallstackEntry(CallstackEntryType type, CallstackEntry& entry)
{
    StackWalker::OnCallstackEntry(type, entry);
    if (!m_outputFile || type == lastEntry || entry.offset == nullptr)
        return;
    ++m_frameCounter;
    if (m_frameCounter >= m_skipCount)
        WriteTextLine(m_outputFile, "%s", FormatFrameLine(m_frameCounter, entry).c_str());
}

CCustomStackWalker& GetCrashStackWalker()
{
    // A function-local static is made once even when two threads ask first at the same time.
    static CCustomStackWalker* walker = new CCustomStackWalker();
    return *walker;
}

// ---- the crash folder's files ----

CString QuoteYamlValue(const CString& text, bool quoteBlanks)
{
    const bool quote =
        text.find_first_of(":#\"") != CString::npos || (quoteBlanks && text.find(' ') != CString::npos);
    if (!quote)
        return text;
    CString result = "\"";
    for (char c : text)
    {
        if (c == '"')
            result += '\\';
        result += c;
    }
    result += '"';
    return result;
}

const char* GetExceptionName(uint32_t code)
{
    struct SName
    {
        uint32_t code;
        const char* name;
    };
    static const SName names[] = {
        {0x80000001, "EXCEPTION_GUARD_PAGE"},
        {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
        {0x80000003, "EXCEPTION_BREAKPOINT"},
        {0x80000004, "EXCEPTION_SINGLE_STEP"},
        {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
        {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
        {0xC0000008, "EXCEPTION_INVALID_HANDLE"},
        {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
        {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
        {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
        {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
        {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
        {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
        {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
        {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
        {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
        {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
        {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
        {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
        {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
        {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
        {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
    };
    for (const SName& name : names)
        if (name.code == code)
            return name.name;
    return "UNKNOWN EXCEPTION";
}

FILE* OpenExceptionFile(const CString& path)
{
    if (!g_crashReport)
        return stderr;
    FILE* file = fopen(path.c_str(), "a");
    if (!file)
        file = stderr;
    std::tm now;
    GetCurrentLocalTime(now);
    char time[32];
    FormatLocalTime(time, now, "%04d-%02d-%02d %02d:%02d:%02d");
    WriteTextLine(file, "Application: %s \n", g_crashReport->GetSettings().AppName.c_str());
    WriteTextLine(file, "Version: %s \n", g_crashReport->GetSettings().AppVersion.c_str());
    WriteTextLine(file, "Date/Time: %s\n\n", time);
    return file;
}

bool WriteCrashMiniDump(const CString& path, SExceptionPointers* exception, uint32_t threadId)
{
    return WriteProcessMiniDump(path.c_str(), threadId, exception, kCrashDumpType);
}

bool SaveWindowScreenshot(ICrashWindowCapture& window, const CString& path, int mouseX, int mouseY)
{
    SWindowImage image;
    if (!window.CaptureClientArea(image) || image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != size_t(image.width) * size_t(image.height) * 4)
        return false;

    // A cross with arms of 3 pixels; the centre keeps its colour.
    static const int mark[12][2] = {{0, -3}, {0, -2}, {0, -1}, {0, 1}, {0, 2}, {0, 3},
                                    {-3, 0}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0}, {3, 0}};
    for (const auto& offset : mark)
    {
        const int x = mouseX + offset[0];
        const int y = mouseY + offset[1];
        if (x < 0 || y < 0 || x >= image.width || y >= image.height)
            continue;
        uint8_t* pixel = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
        pixel[0] = uint8_t((kMouseMarkColour >> 16) & 0xFF);
        pixel[1] = uint8_t((kMouseMarkColour >> 8) & 0xFF);
        pixel[2] = uint8_t(kMouseMarkColour & 0xFF);
    }

    // 32 colour bits: no colour table; rows are whole 32-bit words already.
    const uint32_t colourBits = 32;
    const uint32_t rowBytes = ((uint32_t(image.width) * colourBits + 31) & ~31u) / 8;
    const uint32_t imageSize = rowBytes * uint32_t(image.height);
    const uint32_t pixelOffset = 14 + 40;
    uint8_t header[54] = {};
    auto put16 = [&header](int at, uint32_t value)
    {
        header[at] = uint8_t(value);
        header[at + 1] = uint8_t(value >> 8);
    };
    auto put32 = [&header](int at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            header[at + i] = uint8_t(value >> (8 * i));
    };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, pixelOffset + imageSize);
    put32(10, pixelOffset);
    put32(14, 40);
    put32(18, uint32_t(image.width));
    put32(22, uint32_t(image.height));
    put16(26, 1);
    put16(28, colourBits);
    put32(34, imageSize);

    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = fwrite(header, 1, sizeof(header), file) == sizeof(header);
    // Positive height: the rows run from the bottom up.
    for (int row = image.height - 1; ok && row >= 0; --row)
        ok = fwrite(&image.pixels[size_t(row) * rowBytes], 1, rowBytes, file) == rowBytes;
    return fclose(file) == 0 && ok;
}

// ---- the crash-report object ----

CVlmCrashReport::CVlmCrashReport(const SVlmCrashReportSettings& settings) : m_settings(settings)
{
    if (m_settings.AppName.empty())
        VLM_LOG_ERROR("[Tollbeck] No Application name provided in SVlmCrashReportSettings.");
    if (m_settings.SCMBranch.empty())
        VLM_LOG_ERROR("[Tollbeck] No SCM Branch provided in SVlmCrashReportSettings.");
    if (m_settings.SCMCommit.empty())
        VLM_LOG_ERROR("[Tollbeck] No SCM Commit provided in SVlmCrashReportSettings.");
    if (m_settings.SCMTimeStamp.empty())
        VLM_LOG_ERROR("[Tollbeck] No SCM TimeStamp provided in SVlmCrashReportSettings.");
    if (m_settings.UploadURL.empty())
        m_settings.UploadURL = GetDefaultCrashUploadURLSetting().GetValue();

    m_writeFolder = GetVfsWriteDirectory();
    m_crashRoot = m_writeFolder;
    m_toolFolder = GetVfsBaseDirectory() + "/tollbeck/";
    CString toolFolder;
    if (g_commandLine && g_commandLine->GetCommandLineValue("tollbeck_dir", toolFolder))
        m_toolFolder = toolFolder;

    CreateVfsDirectories(m_settings.MinidumpFolder.c_str());
    CreateVfsDirectories(m_settings.ExceptionFolder.c_str());
    CreateVfsDirectories(m_settings.CrashFolder.c_str());

    m_platform = new CVlmCrashReportWindows(this);
    m_systemInformation.Gather();

    delete m_fileManager;
    m_fileManager = new CrashFileManager(&m_settings);

    RegisterCrashReportConsoleCommands();

    if (m_settings.CleanUpOldCrashes)
        m_fileManager->DeleteOldCrashData(kOldCrashDays);
}

CVlmCrashReport::~CVlmCrashReport()
{
    delete m_fileManager;
    delete m_platform;
}

void CVlmCrashReport::Install()
{
    if (!m_platform || m_platform->IsDebuggerAttached() || g_filterInstalled.load())
        return;
    m_platform->InstallExceptionFilter();
}

CString CVlmCrashReport::MakeCrashFolderPath()
{
    std::tm now;
    GetCurrentLocalTime(now);
    return MakeCrashFolderPath(now);
}

CString CVlmCrashReport::MakeCrashFolderPath(const std::tm& time)
{
    CString path;
    if (!FormatPath(path, "%s/%s/%s%04d%02d%02d_%02d%02d%02d/", m_crashRoot.c_str(),
                    m_settings.CrashFolder.c_str(), m_settings.FilePrefix.c_str(), time.tm_year + 1900,
                    time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec))
        return path;
    CollapseDoubleSlashes(path);
    // Only the last level is made: the crashes folder was made at installation.
    CreateNativeDirectory(path);
    return path;
}

bool CVlmCrashReport::WriteMetaFile(const CString& crashFolder)
{
    std::tm now;
    GetCurrentLocalTime(now);
    return WriteMetaFile(crashFolder, now);
}

bool CVlmCrashReport::WriteMetaFile(const CString& crashFolder, const std::tm& time)
{
    const CString path = crashFolder + "/meta.yml";
    FILE* file = fopen(path.c_str(), "w");
    if (!file)
    {
        VLM_LOG_DEBUG("Failed to open metadata file for writing: %s", path.c_str());
        return false;
    }
    auto quoted = [](const CString& text) { return QuoteYamlValue(text, false); };
    char dateTime[32];
    FormatLocalTime(dateTime, time, "%04d-%02d-%02d %02d:%02d:%02d");
    const SSysInfo& info = m_systemInformation;

    WriteTextLine(file, "# Crash Information\n");
    WriteTextLine(file, "AppName: %s \n", quoted(m_settings.AppName).c_str());
    WriteTextLine(file, "AppVersion: %s \n", quoted(m_settings.AppVersion).c_str());
    WriteTextLine(file, "SCMBranch: %s \n", quoted(m_settings.SCMBranch).c_str());
    WriteTextLine(file, "SCMCommit: %s \n", quoted(m_settings.SCMCommit).c_str());
    WriteTextLine(file, "SCMTimeStamp: %s \n", quoted(m_settings.SCMTimeStamp).c_str());
    WriteTextLine(file, "DateTime: %s \n", quoted(dateTime).c_str());
    WriteTextLine(file, "BuildType: %s \n", quoted("Release").c_str());
    // What this build really is, so a crash is never filed under the wrong system.
    WriteTextLine(file, "Platform: %s \n", quoted("Linux").c_str());
    WriteTextLine(file, "Architecture: %s \n", quoted(sizeof(void*) == 8 ? "64-bit" : "32-bit").c_str());
    WriteTextLine(file, "OperatingSystem: %s \n", quoted(info.osName).c_str());
    WriteTextLine(file, "SystemLanguage: %s \n", quoted(info.osLanguage).c_str());
    WriteTextLine(file, "CPUModel: %s \n", quoted(info.cpuName).c_str());
    WriteTextLine(file, "CPUSpeed: %u \n", info.cpuSpeed);
    WriteTextLine(file, "CPUPhysicalCores: %u \n", info.physicalCores);
    WriteTextLine(file, "CPULogicalCores: %u \n", info.logicalCores);
    WriteTextLine(file, "SystemMemory: %u \n", info.physicalMemory);
    if (g_commandLine)
    {
        CString arguments;
        g_commandLine->BuildCommandLineString(arguments);
        if (!arguments.empty())
            WriteTextLine(file, "LaunchArguments: %s \n", arguments.c_str());
    }
    if (m_settings.KeyValues.GetSize() > 0)
    {
        WriteTextLine(file, "\n# Application Specific Data \n");
        for (const auto& pair : m_settings.KeyValues)
            WriteTextLine(file, "%s: %s \n", QuoteYamlValue(pair.first, true).c_str(),
                          quoted(pair.second).c_str());
    }
    fclose(file);
    return true;
}

int CVlmCrashReport::CopyExtraFiles(const CString& crashFolder)
{
    int copied = 0;
    for (const CString& name : m_settings.ExtraFiles)
    {
        CString source, target;
        if (!FormatPath(source, "%s/%s", m_writeFolder.c_str(), name.c_str()) ||
            !FormatPath(target, "%s/%s", crashFolder.c_str(), name.c_str()))
            continue;
        CollapseDoubleSlashes(source);
        CollapseDoubleSlashes(target);
        FILE* in = fopen(source.c_str(), "rb");
        if (!in)
            continue;
        CreateDirectoryRecursive(target);
        FILE* out = fopen(target.c_str(), "wb");
        if (out)
        {
            char block[kExtraFileCopyBlock];
            size_t count = 0;
            while ((count = fread(block, 1, sizeof(block), in)) > 0)
                fwrite(block, 1, count, out);
            fclose(out);
            ++copied;
        }
        fclose(in);
    }
    return copied;
}

std::vector<std::string> CVlmCrashReport::BuildTollbeckLaunchArguments(const CString& crashFolder) const
{
    CString folder = crashFolder;
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    CString executable = m_toolFolder + kTollbeckExecutable;
    CollapseDoubleSlashes(executable);
    // Each value is one element of the vector, so blanks and quotes in it stay part of it.
    return {executable, std::string("-crashdir=") + folder,
            std::string("-uploadurl=") + m_settings.UploadURL};
}

void CVlmCrashReport::LaunchTollbeck(const CString& crashFolder)
{
    const std::vector<std::string> arguments = BuildTollbeckLaunchArguments(crashFolder);
    FILE* probe = fopen(arguments[0].c_str(), "rb");
    if (!probe)
    {
        fprintf(stderr, "Tollbeck could not find TollbeckApp\n");
        // The crashed process ends by an abort, which flushes nothing.
        fflush(stderr);
        return;
    }
    fclose(probe);
    SProcess process;
    if (StartProcess(arguments, &process))
        WaitForProcess(process);
}

CVlmCrashReport* InstallCrashReport(const SVlmCrashReportSettings& settings)
{
    g_crashReport = new CVlmCrashReport(settings);
    g_crashReport->Install();
    return g_crashReport;
}

bool IsCrashFilterInstalled()
{
    return g_filterInstalled.load();
}

// ---- the handler ----

void CrashHandler(SExceptionPointers* exception, uint32_t threadId)
{
    CVlmCrashReport* report = g_crashReport;
    if (!report)
        return;
    const SVlmCrashReportSettings& settings = report->GetSettings();

    ICrashWindowCapture* window = GetCrashWindowCapture();
    int mouseX = 0, mouseY = 0;
    if (window && !window->GetClientMousePosition(mouseX, mouseY))
        mouseX = mouseY = 0;

    const CString folder = report->MakeCrashFolderPath();
    if (folder.empty())
        return;
    report->WriteMetaFile(folder);

    if (settings.WriteMinidump)
        WriteCrashMiniDump(folder + "/minidump.dmp", exception, threadId);

    if (settings.WriteExceptionFile)
    {
        FILE* file = OpenExceptionFile(folder + "/exception.txt");
        if (exception && exception->record)
            // The address as the full width of hex digits after "0x": this C library's %p would
            // add a second prefix.
            WriteTextLine(file, "Unhandled Exception %08lX (%s) at address 0x%0*" PRIXPTR "\n\n",
                          static_cast<unsigned long>(exception->record->code),
                          GetExceptionName(exception->record->code), int(2 * sizeof(void*)),
                          reinterpret_cast<uintptr_t>(exception->record->address));
        WriteStackTo(file);
        CloseExceptionFile(file);
    }

    if (settings.WriteScreenshot && window)
        SaveWindowScreenshot(*window, folder + "/screenshot.bmp", mouseX, mouseY);

    if (settings.CopyExtraFiles)
        report->CopyExtraFiles(folder);

    if (settings.LaunchReporter)
        report->LaunchTollbeck(folder);
}

long CrashExceptionFilter(SExceptionPointers* exception)
{
    const uint32_t thread = GetCurrentThreadId();
    // The overflowed thread has too little stack left, so a long task does the work; without a
    // worker to run it the handler runs here, on the alternate signal stack, rather than wait forever.
    if (exception && exception->record && exception->record->code == kExceptionStackOverflow &&
        GetLongTaskPool().GetThreadCount() > 0)
    {
        CVlmPtr<CTask> task = AddLongTask(boost::bind(&CrashHandler, exception, thread));
        while (task && !task->IsDone())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        task.Reset();
    }
    else
    {
        CrashHandler(exception, thread);
    }
    return kExceptionContinueSearch;
}

// ---- the platform part ----

bool CVlmCrashReportWindows::IsDebuggerAttached()
{
    return IsDebuggerPresent();
}

void CVlmCrashReportWindows::InstallExceptionFilter()
{
    if (g_filterInstalled.load())
        return;
    GetCrashStackWalker();
    SetUnhandledExceptionFilter(&CrashExceptionFilter);
    g_filterInstalled.store(true);
}

bool CVlmCrashReportWindows::WriteMiniDumpNow(const CString& path)
{
    SExceptionRecord record;
    SCapturedContext context;
    SExceptionPointers pointers;
    CaptureCurrentException(kExceptionAccessViolation, record, context, pointers);
    return WriteCrashMiniDump(path, &pointers, GetCurrentThreadId());
}

bool CVlmCrashReportWindows::WriteStackTrace(const CString& path)
{
    FILE* file = OpenExceptionFile(path);
    if (!file)
        return false;
    WriteStackTo(file);
    CloseExceptionFile(file);
    return true;
}

void CVlmCrashReportWindows::HandleCrashNow()
{
    CrashHandler(nullptr, GetCurrentThreadId());
    abort();
}

// ---- console commands ----

namespace
{
SConsoleCommandResult Answer(bool success, const CString& text)
{
    SConsoleCommandResult result;
    result.success = success;
    result.output = text;
    return result;
}

const char* const kNotInstalled = "Tollbeck is not installed.";

SConsoleCommandResult SimulateCrashCommand(const ConsoleArguments&)
{
    if (!g_crashReport)
        return Answer(false, kNotInstalled);
    if (CVlmCrashReportImpl* platform = g_crashReport->GetPlatform())
        platform->HandleCrashNow();
    return Answer(true,
                  "Should never get here! Platform likely does not have a SimulateCrash method implemented.");
}

SConsoleCommandResult UploadCrashCommand(const ConsoleArguments&)
{
    if (!g_crashReport)
        return Answer(false, kNotInstalled);
    if (g_crashReport->GetFileManager() && g_crashReport->GetFileManager()->UploadLatestCrash())
        return Answer(true, "Began upload of latest crash data.");
    return Answer(false, "Failed to begin upload of latest crash data.");
}

SConsoleCommandResult DeleteCrashDataCommand(const ConsoleArguments& arguments)
{
    if (!g_crashReport || !g_crashReport->GetFileManager())
        return Answer(false, kNotInstalled);
    const int days = arguments.empty() ? 0 : int(strtol(arguments[0].c_str(), nullptr, 10));
    const int count = g_crashReport->GetFileManager()->DeleteOldCrashData(days);
    if (count > 0)
    {
        char text[128];
        snprintf(text, sizeof(text), "Deleted %d crash dumps", count);
        return Answer(true, text);
    }
    return Answer(true, "No crash dumps found for deletion.");
}
} // namespace

void RegisterCrashReportConsoleCommands()
{
    struct SCommand
    {
        const char* name;
        const char* help;
        SConsoleCommandDesc::Callback callback;
    };
    static const SCommand commands[] = {
        {"Tollbeck.SimulateCrash", "Simulates a crash (resulting in the game exiting).",
         &SimulateCrashCommand},
        {"Tollbeck.UploadCrash", "Upload the latest crash dump.", &UploadCrashCommand},
        {"Tollbeck.DeleteCrashData", "Delete local crash dumps older than X days.", &DeleteCrashDataCommand},
    };
    for (const SCommand& command : commands)
    {
        SConsoleCommandDesc desc;
        desc.name = command.name;
        desc.help = command.help;
        desc.callback = command.callback;
        RegisterConsoleCommand(desc);
    }
}
