#include "vlm_crashreport2/vlm_crashreport.h"

#include "platform/debug_output.h"
#include "platform/file_system.h"
#include "platform/local_time.h"
#include "platform/minidump.h"
#include "platform/process.h"
#include "vlm_core/console_command.h"
#include "vlm_core/system_utils.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_settings.h"
#include "vlm_crashreport2/vlm_crashfilemanager.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

CVlmCrashReport* g_crashReport = nullptr;

CVlmStringSetting& GetDefaultCrashUploadURLSetting()
{
    static const CVlmPtr<CVlmStringSetting> setting =
        new CVlmStringSetting("crash_upload_url", "SETTING_CRASH_UPLOAD_URL", kDefaultCrashUploadURL, false);
    return *setting;
}

namespace
{
// Beside the setting's getter, so that every program that reads it also registers it.
const CVlmSettingRegistration g_defaultUploadURLRegistration("System", &GetDefaultCrashUploadURLSetting(), 0,
                                                             SYSTEM_SETTING_RANK_CRASH_UPLOAD_URL);
std::atomic<bool> g_filterInstalled{false};
ICrashWindowCapture* g_crashWindow = nullptr;

// Appends one printf-formatted line to a text made ahead of a crash.
void AppendLine(CString& text, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length > 0)
    {
        std::string line(size_t(length) + 1, '\0');
        vsnprintf(line.data(), line.size(), format, again);
        text += line.c_str();
    }
    va_end(again);
}

// The crash files are written in text mode, every line feed as carriage return and line feed, as
// they are read on every platform; standard error gets the text as it is.
bool WriteCrashText(int file, const char* text, size_t size)
{
    return file == STDERR_FILENO ? WriteWhole(file, text, size) : WriteTextMode(file, text, size);
}

bool WriteCrashText(int file, const char* text)
{
    return WriteCrashText(file, text, strlen(text));
}

bool WriteCrashText(int file, const CFixedText& text)
{
    return WriteCrashText(file, text.c_str(), text.size());
}

// A crash file is written under this name beside its own and takes its own name once whole, so
// that a file cut short (a full disk, a deadline) is never uploaded as a whole one.
constexpr const char* kPartialSuffix = ".partial";

// Makes the temporary file of the path fresh, private to the user (the dump holds the game's
// memory); its descriptor, or -1.
int OpenPartialFile(const char* path, CFixedText& partial)
{
    partial.Clear();
    partial.Append(path).Append(kPartialSuffix);
    if (partial.Overflowed())
        return -1;
    unlink(partial.c_str());
    return open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kCrashFileMode);
}

// The whole file takes its name; one that is not is removed. True when the file is in place.
bool FinishPartialFile(const CFixedText& partial, const char* path, bool whole)
{
    if (whole && rename(partial.c_str(), path) == 0)
        return true;
    unlink(partial.c_str());
    return false;
}

// "%04d-%02d-%02d %02d:%02d:%02d" of the time.
void AppendLocalTime(CFixedText& out, const std::tm& time)
{
    out.AppendNumber(uint64_t(time.tm_year + 1900), 4).Append('-').AppendNumber(uint64_t(time.tm_mon + 1), 2);
    out.Append('-')
        .AppendNumber(uint64_t(time.tm_mday), 2)
        .Append(' ')
        .AppendNumber(uint64_t(time.tm_hour), 2);
    out.Append(':').AppendNumber(uint64_t(time.tm_min), 2).Append(':').AppendNumber(uint64_t(time.tm_sec), 2);
}

// The folder's path, a slash and the name, every run of slashes made one, within the path buffer.
bool JoinCrashPath(CFixedText& out, const char* folder, const char* name)
{
    out.Clear();
    out.Append(folder).Append('/').Append(name);
    out.CollapseSlashes();
    return !out.Overflowed();
}

void ReportLongPath(const CFixedText& path)
{
    WriteCrashText(STDERR_FILENO, "[Tollbeck] Crash path is too long: ");
    WriteCrashText(STDERR_FILENO, path);
    WriteCrashText(STDERR_FILENO, "\n");
}

// Writes the stack through the stack writer into the file, as every stack trace reads; from the
// signal's processor state when there is one, so that the trace starts at the faulting frame.
// False when the file did not take the whole trace.
bool WriteStackTo(int file, const void* context)
{
    return GetCrashStackWalker().WriteTrace(file, context);
}

// True when the file's last byte ends no line: a walk ended while it wrote a frame's line.
bool EndsMidLine(int file)
{
    if (file == STDERR_FILENO)
        return false;
    // Opened for writing alone: read through a descriptor of its own.
    CFixedTextBuffer<64> path;
    path.Append("/proc/self/fd/").AppendNumber(uint64_t(file));
    const int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader < 0)
        return false;
    struct stat status;
    char last = '\n';
    if (fstat(reader, &status) == 0 && status.st_size > 0 && pread(reader, &last, 1, status.st_size - 1) != 1)
        last = '\n';
    close(reader);
    return last != '\n';
}

void CloseExceptionFile(int file)
{
    if (file != STDERR_FILENO)
        close(file);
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

// ---- what a crash reads ----

// Everything a crash reads of the report, copied out of the heap into a mapping of its own, which is
// read-only once made: a write run wild over the game's heap reaches neither the texts nor the
// settings the crash goes by. The texts follow the record in the mapping.
struct SCrashState
{
    size_t mappingSize = 0;
    bool writeMinidump = false;
    bool writeExceptionFile = false;
    bool writeScreenshot = false;
    bool copyExtraFiles = false;
    bool launchReporter = false;
    const char* appName = "";
    const char* appVersion = "";
    // meta.yml before and after its DateTime line.
    const char* metaHead = "";
    const char* metaTail = "";
    // The crash folders' root, the crashes folder and the prefix; the fallback one is empty when no
    // fallback folder could be made.
    const char* folderStem = "";
    const char* fallbackStem = "";
    const char* executable = "";
    // The root of the extra files.
    const char* writeFolder = "";
    const char* uploadURL = "";
    size_t extraFileCount = 0;
    const char* const* extraFiles = nullptr;
};

namespace
{
// The installed report's copy, as the crash reads it.
std::atomic<const SCrashState*> g_crashState{nullptr};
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

void CCustomStackWalker::FormatFrameLine(int number, const CallstackEntry& entry, CFixedText& line)
{
    // "  %-4d %-24s %s (%s: %lu)\n" with a line number, "  %-4d %-24s %s (+ %llu)\n" without.
    CFixedTextBuffer<24> digits;
    digits.AppendSigned(number);
    line.Append("  ").AppendPadded(digits.c_str(), 4).Append(' ');
    line.AppendPadded(FileNamePart(entry.loadedImageName), 24).Append(' ').Append(entry.name);
    if (entry.lineNumber != 0)
        line.Append(" (")
            .Append(FileNamePart(entry.lineFileName))
            .Append(": ")
            .AppendNumber(entry.lineNumber);
    else
        line.Append(" (+ ").AppendNumber(entry.offsetFromSmybol);
    line.Append(entry.foundByScanning ? ") [found by scanning]\n" : ")\n");
}

std::string CCustomStackWalker::FormatFrameLine(int number, const CallstackEntry& entry)
{
    CFixedTextBuffer<3 * kMaxNameLength + 64> line;
    FormatFrameLine(number, entry, line);
    return line.c_str();
}

void CCustomStackWalker::OnCallstackEntry(CallstackEntryType type, CallstackEntry& entry)
{
    StackWalker::OnCallstackEntry(type, entry);
    if (m_outputFile < 0 || type == lastEntry || entry.offset == nullptr)
        return;
    ++m_frameCounter;
    if (m_frameCounter < m_skipCount)
        return;
    CFixedTextBuffer<3 * kMaxNameLength + 64> line;
    FormatFrameLine(m_frameCounter, entry, line);
    // A trace with a line missing must not pass for a whole one.
    if (!WriteCrashText(m_outputFile, line))
        ReportOutputFailed();
}

bool CCustomStackWalker::WriteTrace(int file, const void* context)
{
    SetOutputFile(file);
    ResetFrameCounter();
    bool written = WriteCrashText(file, "Stack Trace: \n");
    // The frames found reach the file as they are found; the rest of the report goes on regardless.
    const bool walked = ShowCallstack(context);
    CFixedTextBuffer<512> line;
    if (!walked && EndsMidLine(file))
        line.Append(" (line cut short: the stack walk ended here)\n");
    if (GetFramesNotReported() > 0)
    {
        line.Append("Stack walk incomplete: ").Append(walked ? "" : "at least ");
        line.AppendNumber(GetFramesNotReported()).Append(" more frames were not written (the trace keeps ");
        line.AppendSigned(kMaxFrames).Append(").\n");
    }
    if (!walked)
        line.Append("Stack walk incomplete: ").Append(GetLastError()).Append(".\n");
    if (line.size() > 0)
        written = WriteCrashText(file, line) && written;
    SetOutputFile(-1);
    return written && !OutputFailed();
}

CCustomStackWalker& GetCrashStackWalker()
{
    // A function-local static is made once even when two threads ask first at the same time. In a
    // mapping of its own, as the crash's texts are, out of the reach of writes run wild over the heap.
    static CCustomStackWalker* const walker = []
    {
        void* memory = mmap(nullptr, sizeof(CCustomStackWalker), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return memory == MAP_FAILED ? new CCustomStackWalker() : new (memory) CCustomStackWalker();
    }();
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

int OpenExceptionFile(const char* path)
{
    const SCrashState* state = g_crashState.load();
    if (!g_crashReport || !state)
        return STDERR_FILENO;
    int file = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kCrashFileMode);
    if (file < 0)
        file = STDERR_FILENO;
    std::tm now;
    GetLocalTimeBare(now);
    CFixedTextBuffer<64> time;
    AppendLocalTime(time, now);
    WriteCrashText(file, "Application: ");
    WriteCrashText(file, state->appName);
    WriteCrashText(file, " \nVersion: ");
    WriteCrashText(file, state->appVersion);
    WriteCrashText(file, " \nDate/Time: ");
    WriteCrashText(file, time);
    WriteCrashText(file, "\n\n");
    return file;
}

bool WriteCrashMiniDump(const char* path, SExceptionPointers* exception, uint32_t threadId,
                        uint32_t* threadsLeftOut, uint64_t* dataBytesLeftOut)
{
    // Made here, private: the writer truncates the file and its mode stays.
    CFixedTextBuffer<kCrashPathBufferSize> partial;
    const int file = OpenPartialFile(path, partial);
    if (file < 0)
        return false;
    close(file);
    return FinishPartialFile(partial, path,
                             WriteProcessMiniDump(partial.c_str(), threadId, exception, kCrashDumpType,
                                                  threadsLeftOut, dataBytesLeftOut));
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

    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kCrashFileMode);
    if (file < 0)
        return false;
    bool ok = WriteWhole(file, reinterpret_cast<const char*>(header), sizeof(header));
    // Positive height: the rows run from the bottom up.
    for (int row = image.height - 1; ok && row >= 0; --row)
        ok = WriteWhole(file, reinterpret_cast<const char*>(&image.pixels[size_t(row) * rowBytes]), rowBytes);
    return close(file) == 0 && ok;
}

namespace
{
// The texts of the copy, formatted ahead from the report.
struct SCrashTexts
{
    CString appName;
    CString appVersion;
    CString metaHead;
    CString metaTail;
    CString folderStem;
    CString fallbackStem;
    CString executable;
    CString writeFolder;
    CString uploadURL;
};

const SCrashState* MapCrashState(const SCrashTexts& texts, const SVlmCrashReportSettings& settings)
{
    const CString* const fields[] = {&texts.appName,    &texts.appVersion,  &texts.metaHead,
                                     &texts.metaTail,   &texts.folderStem,  &texts.fallbackStem,
                                     &texts.executable, &texts.writeFolder, &texts.uploadURL};
    const size_t extraCount = size_t(settings.ExtraFiles.GetSize());
    size_t size = sizeof(SCrashState) + extraCount * sizeof(const char*);
    for (const CString* text : fields)
        size += text->size() + 1;
    for (const CString& name : settings.ExtraFiles)
        size += name.size() + 1;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    SCrashState* state = new (memory) SCrashState();
    const char** names = reinterpret_cast<const char**>(state + 1);
    char* at = reinterpret_cast<char*>(names + extraCount);
    auto copy = [&at](const CString& text)
    {
        memcpy(at, text.c_str(), text.size() + 1);
        const char* copied = at;
        at += text.size() + 1;
        return copied;
    };
    state->mappingSize = size;
    state->writeMinidump = settings.WriteMinidump;
    state->writeExceptionFile = settings.WriteExceptionFile;
    state->writeScreenshot = settings.WriteScreenshot;
    state->copyExtraFiles = settings.CopyExtraFiles;
    state->launchReporter = settings.LaunchReporter;
    state->appName = copy(texts.appName);
    state->appVersion = copy(texts.appVersion);
    state->metaHead = copy(texts.metaHead);
    state->metaTail = copy(texts.metaTail);
    state->folderStem = copy(texts.folderStem);
    state->fallbackStem = copy(texts.fallbackStem);
    state->executable = copy(texts.executable);
    state->writeFolder = copy(texts.writeFolder);
    state->uploadURL = copy(texts.uploadURL);
    for (size_t i = 0; i < extraCount; ++i)
        names[i] = copy(settings.ExtraFiles[int(i)]);
    state->extraFileCount = extraCount;
    state->extraFiles = names;
    mprotect(memory, size, PROT_READ);
    return state;
}

void UnmapCrashState(const SCrashState* state)
{
    if (state)
        munmap(const_cast<SCrashState*>(state), state->mappingSize);
}
} // namespace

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
    {
        m_settings.UploadURL = GetDefaultCrashUploadURLSetting().GetValue();
        m_uploadURLFromSetting = true;
        // The settings file is loaded after installation, and the value may change while the game
        // runs: the crash's copy follows it.
        GetDefaultCrashUploadURLSetting().GetChangeCallbacks().Add(this, [this](CVlmSetting*)
                                                                   { RefreshUploadURL(); });
    }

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
    PrepareCrashTexts();

    delete m_fileManager;
    m_fileManager = new CrashFileManager(&m_settings);

    RegisterCrashReportConsoleCommands();

    if (m_settings.CleanUpOldCrashes)
        m_fileManager->DeleteOldCrashData(kOldCrashDays);
}

CVlmCrashReport::~CVlmCrashReport()
{
    GetDefaultCrashUploadURLSetting().GetChangeCallbacks().RemoveOwner(this);
    const SCrashState* own = m_crashState;
    g_crashState.compare_exchange_strong(own, nullptr);
    UnmapCrashState(m_crashState);
    UnmapCrashState(m_retiredCrashState);
    delete m_fileManager;
    delete m_platform;
}

void CVlmCrashReport::Install()
{
    if (!m_platform || m_platform->IsDebuggerAttached() || g_filterInstalled.load())
        return;
    PrepareCrashTexts();
    m_platform->InstallExceptionFilter();
}

void CVlmCrashReport::PrepareCrashTexts()
{
    SCrashTexts texts;
    texts.appName = m_settings.AppName;
    texts.appVersion = m_settings.AppVersion;
    auto quoted = [](const CString& text) { return QuoteYamlValue(text, false); };
    CString& head = texts.metaHead;
    AppendLine(head, "# Crash Information\n");
    AppendLine(head, "AppName: %s \n", quoted(m_settings.AppName).c_str());
    AppendLine(head, "AppVersion: %s \n", quoted(m_settings.AppVersion).c_str());
    AppendLine(head, "SCMBranch: %s \n", quoted(m_settings.SCMBranch).c_str());
    AppendLine(head, "SCMCommit: %s \n", quoted(m_settings.SCMCommit).c_str());
    AppendLine(head, "SCMTimeStamp: %s \n", quoted(m_settings.SCMTimeStamp).c_str());
    // The DateTime line between the two is the crash's own.
    const SSysInfo& info = m_systemInformation;
    CString& tail = texts.metaTail;
    AppendLine(tail, "BuildType: %s \n", quoted("Release").c_str());
    // What this build really is, so a crash is never filed under the wrong system.
    AppendLine(tail, "Platform: %s \n", quoted("Linux").c_str());
    AppendLine(tail, "Architecture: %s \n", quoted(sizeof(void*) == 8 ? "64-bit" : "32-bit").c_str());
    AppendLine(tail, "OperatingSystem: %s \n", quoted(info.osName).c_str());
    AppendLine(tail, "SystemLanguage: %s \n", quoted(info.osLanguage).c_str());
    AppendLine(tail, "CPUModel: %s \n", quoted(info.cpuName).c_str());
    AppendLine(tail, "CPUSpeed: %u \n", info.cpuSpeed);
    AppendLine(tail, "CPUPhysicalCores: %u \n", info.physicalCores);
    AppendLine(tail, "CPULogicalCores: %u \n", info.logicalCores);
    AppendLine(tail, "SystemMemory: %u \n", info.physicalMemory);
    if (g_commandLine)
    {
        CString arguments;
        g_commandLine->BuildCommandLineString(arguments);
        if (!arguments.empty())
            AppendLine(tail, "LaunchArguments: %s \n", arguments.c_str());
    }
    if (m_settings.KeyValues.GetSize() > 0)
    {
        AppendLine(tail, "\n# Application Specific Data \n");
        for (const auto& pair : m_settings.KeyValues)
            AppendLine(tail, "%s: %s \n", QuoteYamlValue(pair.first, true).c_str(),
                       quoted(pair.second).c_str());
    }

    // The crash folders' root and the reporter's path, as a crash uses them unchanged.
    texts.folderStem = m_crashRoot + "/" + m_settings.CrashFolder + "/" + m_settings.FilePrefix;
    const CString fallbackRoot = GetPrivateRuntimeFolder(kFallbackCrashRootName).c_str();
    if (!fallbackRoot.empty())
        texts.fallbackStem = fallbackRoot + "/" + m_settings.CrashFolder + "/" + m_settings.FilePrefix;
    texts.executable = m_toolFolder + kTollbeckExecutable;
    while (texts.executable.find("//") != CString::npos)
        texts.executable.ReplaceAll("//", "/");
    texts.writeFolder = m_writeFolder;
    texts.uploadURL = GetUploadURL();

    PrepareBareLocalTime();
    GetCrashStackWalker();
    PublishCrashState(MapCrashState(texts, m_settings));
}

void CVlmCrashReport::PublishCrashState(const SCrashState* state)
{
    if (!state)
    {
        VLM_LOG_ERROR("[Tollbeck] No memory for the crash handler's texts; a crash keeps the earlier ones.");
        return;
    }
    std::lock_guard<std::mutex> lock(m_publishing);
    UnmapCrashState(m_retiredCrashState);
    m_retiredCrashState = m_crashState;
    m_crashState = state;
    g_crashState.store(state);
}

const SCrashState& CVlmCrashReport::CrashState() const
{
    static const SCrashState none;
    return m_crashState ? *m_crashState : none;
}

namespace
{
// Makes the crash folder of the time below the stem (a root, the crashes folder and the prefix),
// with every level above it. A name another process took in the same second gets this process's
// id, so that two crashes never share a folder.
bool MakeCrashFolderBelow(const char* stem, const std::tm& time, CFixedText& folder)
{
    folder.Clear();
    folder.Append(stem).AppendNumber(uint64_t(time.tm_year + 1900), 4);
    folder.AppendNumber(uint64_t(time.tm_mon + 1), 2).AppendNumber(uint64_t(time.tm_mday), 2).Append('_');
    folder.AppendNumber(uint64_t(time.tm_hour), 2).AppendNumber(uint64_t(time.tm_min), 2);
    folder.AppendNumber(uint64_t(time.tm_sec), 2);
    folder.CollapseSlashes();
    if (folder.Overflowed())
    {
        ReportLongPath(folder);
        return false;
    }
    CFixedTextBuffer<kCrashPathBufferSize> parent;
    parent.Append(folder.c_str(), size_t(FileNamePart(folder.c_str()) - folder.c_str()));
    if (!MakeFolders(parent.c_str(), kCrashFolderMode))
        return false;
    if (mkdir(folder.c_str(), kCrashFolderMode) != 0)
    {
        if (errno != EEXIST)
            return false;
        folder.Append('_').AppendNumber(uint64_t(getpid()));
        // This process's own folder of that second (made through the interface before) is used.
        struct stat status;
        if (mkdir(folder.c_str(), kCrashFolderMode) != 0 &&
            (errno != EEXIST || stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)))
            return false;
    }
    folder.Append('/');
    return !folder.Overflowed();
}

bool MakeCrashFolder(const SCrashState& state, const std::tm& time, CFixedText& folder)
{
    if (MakeCrashFolderBelow(state.folderStem, time, folder))
        return true;
    // A root that cannot take it (read-only, full, removed beyond repair): the folder made for
    // this at installation.
    if (state.fallbackStem[0] != '\0' && MakeCrashFolderBelow(state.fallbackStem, time, folder))
    {
        WriteCrashText(STDERR_FILENO, "[Tollbeck] The crash root cannot take the crash folder; it is ");
        WriteCrashText(STDERR_FILENO, folder);
        WriteCrashText(STDERR_FILENO, "\n");
        return true;
    }
    WriteCrashText(STDERR_FILENO, "[Tollbeck] No crash folder could be made below ");
    WriteCrashText(STDERR_FILENO, state.folderStem);
    WriteCrashText(STDERR_FILENO, "\n");
    return false;
}

// On failure the line that reports it is in failure.
bool WriteMetaFileNow(const SCrashState& state, const char* crashFolder, const std::tm& time,
                      CFixedText& failure)
{
    CFixedTextBuffer<kCrashPathBufferSize> path;
    CFixedTextBuffer<kCrashPathBufferSize> partial;
    const bool named = JoinCrashPath(path, crashFolder, "meta.yml");
    const int file = named ? OpenPartialFile(path.c_str(), partial) : -1;
    if (file < 0)
    {
        failure.Append("Failed to open metadata file for writing: ").Append(path.c_str());
        return false;
    }
    CFixedTextBuffer<64> dateTime;
    dateTime.Append("DateTime: \"");
    AppendLocalTime(dateTime, time);
    // Quoted, as the colons of the time make it.
    dateTime.Append("\" \n");
    const bool written = WriteTextMode(file, state.metaHead, strlen(state.metaHead)) &&
                         WriteTextMode(file, dateTime.c_str(), dateTime.size()) &&
                         WriteTextMode(file, state.metaTail, strlen(state.metaTail));
    if (FinishPartialFile(partial, path.c_str(), close(file) == 0 && written))
        return true;
    failure.Append("Failed to write metadata file: ").Append(path.c_str());
    return false;
}

// Copies the open source into the file at the path; true when the copy is whole and in place.
bool CopyWhole(int in, const char* path)
{
    CFixedTextBuffer<kCrashPathBufferSize> partial;
    const int out = OpenPartialFile(path, partial);
    if (out < 0)
        return false;
    char block[kExtraFileCopyBlock];
    ssize_t count = 0;
    bool written = true;
    while (written && ((count = read(in, block, sizeof(block))) > 0 || (count < 0 && errno == EINTR)))
        if (count > 0)
            written = WriteWhole(out, block, size_t(count));
    return FinishPartialFile(partial, path, close(out) == 0 && written && count == 0);
}

int CopyExtraFilesNow(const SCrashState& state, const char* crashFolder)
{
    int copied = 0;
    for (size_t i = 0; i < state.extraFileCount; ++i)
    {
        const char* name = state.extraFiles[i];
        CFixedTextBuffer<kCrashPathBufferSize> source;
        CFixedTextBuffer<kCrashPathBufferSize> target;
        if (!JoinCrashPath(source, state.writeFolder, name))
        {
            ReportLongPath(source);
            continue;
        }
        if (!JoinCrashPath(target, crashFolder, name))
        {
            ReportLongPath(target);
            continue;
        }
        // Without blocking: a named pipe or a device there would hold the crash for ever.
        const int in = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (in < 0)
            continue;
        struct stat status;
        if (fstat(in, &status) != 0 || !S_ISREG(status.st_mode))
        {
            close(in);
            continue;
        }
        CFixedTextBuffer<kCrashPathBufferSize> parent;
        parent.Append(target.c_str(), size_t(FileNamePart(target.c_str()) - target.c_str()));
        MakeFolders(parent.c_str(), kCrashFolderMode);
        if (CopyWhole(in, target.c_str()))
            ++copied;
        close(in);
    }
    return copied;
}

const char* const kCrashDirArgument = "-crashdir=";
const char* const kUploadURLArgument = "-uploadurl=";

size_t LaunchArgumentsSizeOf(const SCrashState& state, const char* crashFolder, size_t urlSize)
{
    return strlen(state.executable) + strlen(kCrashDirArgument) + strlen(crashFolder) +
           strlen(kUploadURLArgument) + urlSize + 4;
}

bool FormatLaunchArgumentsOf(const SCrashState& state, const char* crashFolder, const char* url,
                             size_t urlSize, CFixedText& storage, char* (&argv)[4])
{
    size_t folderLength = strlen(crashFolder);
    while (folderLength > 0 &&
           (crashFolder[folderLength - 1] == '/' || crashFolder[folderLength - 1] == '\\'))
        --folderLength;
    storage.Clear();
    // Each value is one element of the vector, so blanks and quotes in it stay part of it.
    storage.Append(state.executable).Append('\0');
    const size_t folderAt = storage.size();
    storage.Append(kCrashDirArgument).Append(crashFolder, folderLength).Append('\0');
    const size_t urlAt = storage.size();
    storage.Append(kUploadURLArgument).Append(url, urlSize).Append('\0');
    char* base = const_cast<char*>(storage.c_str());
    argv[0] = base;
    argv[1] = base + folderAt;
    argv[2] = base + urlAt;
    argv[3] = nullptr;
    return !storage.Overflowed();
}

// Says why the reporter did not start, on standard error and at the end of exception.txt (when it was
// written), which a studio then reads with the folder uploaded later.
void ReportLaunchFailure(const SCrashState& state, const char* reason, const char* exceptionFile)
{
    CFixedTextBuffer<kCrashPathBufferSize + 256> line;
    line.Append("Tollbeck could not start TollbeckApp (").Append(state.executable).Append("): ");
    line.Append(reason).Append("\n");
    WriteCrashText(STDERR_FILENO, line);
    const int file = exceptionFile ? open(exceptionFile, O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
    if (file < 0)
        return;
    WriteCrashText(file, "\n");
    WriteCrashText(file, line);
    close(file);
}

// Starts the reporter and waits for it; exceptionFile is the crash's exception.txt, or null.
void LaunchTollbeckNow(const SCrashState& state, const char* crashFolder, const char* exceptionFile)
{
    const int probe = open(state.executable, O_RDONLY | O_CLOEXEC);
    if (probe < 0)
    {
        WriteCrashText(STDERR_FILENO, "Tollbeck could not find TollbeckApp\n");
        return;
    }
    close(probe);
    const char* url = state.uploadURL;
    const size_t urlSize = strlen(url);
    // The texts' room from the system, not the heap.
    const size_t size = LaunchArgumentsSizeOf(state, crashFolder, urlSize);
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    CFixedText storage(static_cast<char*>(memory), size);
    char* argv[4];
    if (FormatLaunchArgumentsOf(state, crashFolder, url, urlSize, storage, argv))
    {
        int execError = 0;
        const int child = StartProgramBare(argv[0], argv, &execError);
        if (child < 0 && execError != 0)
            ReportLaunchFailure(state, strerrordesc_np(execError), exceptionFile);
        // The reporter itself ends with 0 or 1: this is the system's loader giving up on it.
        else if (child > 0 && WaitForChild(child, -1) == kProgramNotLoaded)
            ReportLaunchFailure(
                state, "exit code 127 (the system could not load it; a library it needs may be missing)",
                exceptionFile);
    }
    munmap(memory, size);
}
} // namespace

CString CVlmCrashReport::MakeCrashFolderPath()
{
    std::tm now;
    GetLocalTimeBare(now);
    return MakeCrashFolderPath(now);
}

CString CVlmCrashReport::MakeCrashFolderPath(const std::tm& time)
{
    CFixedTextBuffer<kCrashPathBufferSize> folder;
    return MakeCrashFolder(CrashState(), time, folder) ? CString(folder.c_str()) : CString();
}

bool CVlmCrashReport::WriteMetaFile(const CString& crashFolder)
{
    std::tm now;
    GetLocalTimeBare(now);
    return WriteMetaFile(crashFolder, now);
}

bool CVlmCrashReport::WriteMetaFile(const CString& crashFolder, const std::tm& time)
{
    PrepareCrashTexts();
    CFixedTextBuffer<kCrashPathBufferSize + 64> failure;
    if (WriteMetaFileNow(CrashState(), crashFolder.c_str(), time, failure))
        return true;
    VLM_LOG_DEBUG("%s", failure.c_str());
    return false;
}

int CVlmCrashReport::CopyExtraFiles(const CString& crashFolder)
{
    return CopyExtraFilesNow(CrashState(), crashFolder.c_str());
}

const CString& CVlmCrashReport::GetUploadURL() const
{
    return m_uploadURLFromSetting ? GetDefaultCrashUploadURLSetting().GetValue() : m_settings.UploadURL;
}

void CVlmCrashReport::RefreshUploadURL()
{
    if (!m_uploadURLFromSetting)
        return;
    m_settings.UploadURL = GetDefaultCrashUploadURLSetting().GetValue();
    PrepareCrashTexts();
}

size_t CVlmCrashReport::LaunchArgumentsSize(const char* crashFolder, size_t urlSize) const
{
    return LaunchArgumentsSizeOf(CrashState(), crashFolder, urlSize);
}

bool CVlmCrashReport::FormatLaunchArguments(const char* crashFolder, const char* url, size_t urlSize,
                                            CFixedText& storage, char* (&argv)[4]) const
{
    return FormatLaunchArgumentsOf(CrashState(), crashFolder, url, urlSize, storage, argv);
}

void CVlmCrashReport::LaunchTollbeck(const CString& crashFolder)
{
    LaunchTollbeckNow(CrashState(), crashFolder.c_str(), nullptr);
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

namespace
{
void WriteCrashFolder(const SCrashState& state, SExceptionPointers* exception, uint32_t threadId)
{
    // First, so that a game out of descriptors still writes its crash files.
    ReleaseCrashDescriptors();
    ICrashWindowCapture* window = GetCrashWindowCapture();
    int mouseX = 0, mouseY = 0;
    if (window && !window->GetClientMousePosition(mouseX, mouseY))
        mouseX = mouseY = 0;

    std::tm now;
    GetLocalTimeBare(now);
    CFixedTextBuffer<kCrashPathBufferSize> folder;
    if (!MakeCrashFolder(state, now, folder))
        return;
    CFixedTextBuffer<kCrashPathBufferSize + 64> failure;
    if (!WriteMetaFileNow(state, folder.c_str(), now, failure))
    {
        WriteCrashText(STDERR_FILENO, failure);
        WriteCrashText(STDERR_FILENO, "\n");
    }

    CFixedTextBuffer<kCrashPathBufferSize> path;
    uint32_t threadsLeftOut = 0;
    uint64_t dataBytesLeftOut = 0;
    if (state.writeMinidump && JoinCrashPath(path, folder.c_str(), "minidump.dmp"))
        WriteCrashMiniDump(path.c_str(), exception, threadId, &threadsLeftOut, &dataBytesLeftOut);

    CFixedTextBuffer<kCrashPathBufferSize> partial;
    if (state.writeExceptionFile && JoinCrashPath(path, folder.c_str(), "exception.txt"))
    {
        // A fresh temporary file: OpenExceptionFile appends.
        const int fresh = OpenPartialFile(path.c_str(), partial);
        if (fresh >= 0)
            close(fresh);
        const int file = OpenExceptionFile(fresh >= 0 ? partial.c_str() : path.c_str());
        bool written = file != STDERR_FILENO;
        if (exception && exception->record)
        {
            const uint32_t code = exception->record->code;
            CFixedTextBuffer<256> line;
            line.Append("Unhandled Exception ").AppendNumber(code, 8, 16).Append(" (");
            line.Append(GetExceptionName(code)).Append(") at address 0x");
            line.AppendNumber(uint64_t(uintptr_t(exception->record->address)), int(2 * sizeof(void*)), 16);
            line.Append("\n\n");
            written = WriteCrashText(file, line) && written;
        }
        if (dataBytesLeftOut > 0)
        {
            // So that a studio knows why a static it looks for reads as unavailable.
            CFixedTextBuffer<160> line;
            line.Append("Module data left out of the minidump (over its budget of ");
            line.AppendNumber(kModuleDataBudgetBytes >> 20).Append(" MiB): ");
            line.AppendNumber(dataBytesLeftOut).Append(" bytes\n\n");
            written = WriteCrashText(file, line) && written;
        }
        if (threadsLeftOut > 0)
        {
            // So that a studio does not take a dump without them for the whole process.
            CFixedTextBuffer<128> line;
            line.Append("Threads left out of the minidump (they could not be stopped): ");
            line.AppendNumber(threadsLeftOut).Append("\n\n");
            written = WriteCrashText(file, line) && written;
        }
        written = WriteStackTo(file, exception ? exception->context : nullptr) && written;
        if (file != STDERR_FILENO)
            FinishPartialFile(partial, path.c_str(), close(file) == 0 && written);
    }

    if (state.writeScreenshot && window && JoinCrashPath(path, folder.c_str(), "screenshot.bmp"))
    {
        // Reading the window's pixels takes the window system's library, its allocations and its
        // locks, any of which the crashed code may hold: a copy of the process does it, over its
        // own connection, and is given up on after the deadline.
        const int made = OpenPartialFile(path.c_str(), partial);
        if (made >= 0)
            close(made);
        const int child = made >= 0 ? ForkBareHelper() : -1;
        if (child == 0)
            EndChildNow(SaveWindowScreenshot(*window, partial.c_str(), mouseX, mouseY) ? 0 : 1);
        if (made >= 0)
            FinishPartialFile(partial, path.c_str(),
                              child > 0 && WaitForChild(child, kCrashScreenshotDeadlineMs) == 0);
    }

    if (state.copyExtraFiles)
        CopyExtraFilesNow(state, folder.c_str());

    if (state.launchReporter)
    {
        // The reporter's dialog must be able to take the pointer and be seen: the dead game's
        // window and grab go first.
        if (window)
            window->GiveUpDisplay();
        const bool traced = state.writeExceptionFile && JoinCrashPath(path, folder.c_str(), "exception.txt");
        LaunchTollbeckNow(state, folder.c_str(), traced ? path.c_str() : nullptr);
    }
}

void HandleCrashWith(const SCrashState& state, SExceptionPointers* exception, uint32_t threadId)
{
    // A game that ignores SIGCHLD has the system reap its children, and one with a handler may reap
    // them itself: the screenshot's helper and the reporter could not be waited for. The default
    // action holds while the crash folder is written.
    struct sigaction children;
    memset(&children, 0, sizeof(children));
    children.sa_handler = SIG_DFL;
    sigemptyset(&children.sa_mask);
    struct sigaction before;
    const bool replaced = sigaction(SIGCHLD, &children, &before) == 0;
    WriteCrashFolder(state, exception, threadId);
    if (replaced)
        sigaction(SIGCHLD, &before, nullptr);
}
} // namespace

void CrashHandler(SExceptionPointers* exception, uint32_t threadId)
{
    // The report's own copy, never the report object: the crashed code may have written over the
    // heap it lies in.
    const SCrashState* state = g_crashState.load();
    if (g_crashReport && state)
        HandleCrashWith(*state, exception, threadId);
}

long CrashExceptionFilter(SExceptionPointers* exception)
{
    // Here on the crashing thread's alternate signal stack, which is room enough for a stack
    // overflow's handling too.
    CrashHandler(exception, GetCurrentThreadId());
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
    // What the crash must not look up or open when it comes.
    PrepareDebugOutput();
    ReserveCrashDescriptors();
    SetUnhandledExceptionFilter(&CrashExceptionFilter);
    g_filterInstalled.store(true);
}

bool CVlmCrashReportWindows::WriteMiniDumpNow(const CString& path)
{
    SExceptionRecord record;
    SCapturedContext context;
    SExceptionPointers pointers;
    CaptureCurrentException(kExceptionAccessViolation, record, context, pointers);
    return WriteCrashMiniDump(path.c_str(), &pointers, GetCurrentThreadId());
}

bool CVlmCrashReportWindows::WriteStackTrace(const CString& path)
{
    const int file = OpenExceptionFile(path.c_str());
    WriteStackTo(file, nullptr);
    CloseExceptionFile(file);
    return true;
}

void CVlmCrashReportWindows::HandleCrashNow()
{
    CrashHandler(nullptr, GetCurrentThreadId());
    // The abort ends the process; it is not a second crash.
    SetUnhandledExceptionFilter(nullptr);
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
    g_crashReport->RefreshUploadURL();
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
