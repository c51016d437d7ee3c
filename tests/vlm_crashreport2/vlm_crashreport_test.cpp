/*
 * Checks crash reporting from two sides: the in-process tests call the report's own methods and
 * compare the texts, folders and files they make, while the CrashProbeTest cases run a probe
 * program that crashes and then read what it left on disk. In-process tests fill m_settings, call
 * Make to install a report, and use a fixed time so that folder names and file contents are known
 * in advance. Dumps are read as raw bytes at fixed record offsets, so the offsets here must agree
 * with the minidump layout. Some are also opened in LLDB, whose printed text is searched. Tests
 * that run several modes empty the crashes folder before each, so that the folder they find
 * belongs to the run just made.
 */
#include "vlm_core/vlm_settings.h"
#include "vlm_crashreport2/vlm_crashreport.h"

#include "platform/file_system.h"
#include "platform/minidump.h"
#include "platform/process.h"
#include "tests/platform/minidump_reader.h"
#include "tests/platform/scoped_env.h"
#include "tests/test_paths.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_crashreport2/crash_probe_run.h"
#include "vlm_core/console_command.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Loads a dump and checks the 64-bit flags in its header. They sit at byte 24, after six 32-bit
// fields: signature, version, stream count, directory offset, checksum and time.
void ReadDump(const fs::path& path, SDump& dump)
{
    ReadMinidump(path, dump);
    EXPECT_EQ(Read64(dump.bytes, 24), kCrashDumpType);
}

// The dump holds the process as a debugger needs it: system and process information, the Linux
// streams, every thread with its registers, its stack and the code it runs in the memory list, and
// the modules, among them the named program with the build id of its file. Gives the thread ids.
std::vector<uint32_t> ExpectProcessStreams(const SDump& dump, const std::string& program)
{
    // The checks here are EXPECT and not ASSERT because ASSERT needs a void function, and this one
    // gives back the ids. A failed check therefore does not end the function, and the loop below
    // has to guard itself.
    std::vector<uint32_t> ids;
    EXPECT_NE(dump.Find(kStreamSystemInfo), 0u);
    // Find gives a stream's offset in the file and 0 when the dump has no such stream; 0 can stand
    // for that because the header lies there. The platform id is 20 bytes into the system
    // information.
    EXPECT_EQ(Read32(dump.bytes, dump.Find(kStreamSystemInfo) + 20), 0x8201u) << "Linux";
    const uint32_t misc = dump.Find(kStreamMiscInfo);
    EXPECT_NE(misc, 0u);
    // The second word of the stream is a set of flags, and its lowest bit says that the process
    // id, the word after it, holds a value. The id means nothing without the bit, so both are
    // checked.
    EXPECT_EQ(Read32(dump.bytes, misc + 4) & 1, 1u) << "the process id is given";
    EXPECT_NE(Read32(dump.bytes, misc + 8), 0u);
    EXPECT_TRUE(dump.Stream(kStreamLinuxProcStatus).starts_with("Name:")) << "the process status";
    EXPECT_NE(dump.Stream(kStreamLinuxMaps).find(program), std::string::npos) << "the memory map";
    EXPECT_FALSE(dump.Stream(kStreamLinuxAuxv).empty()) << "the auxiliary vector";
    const uint32_t memoryInfo = dump.Find(kStreamMemoryInfoList);
    EXPECT_NE(memoryInfo, 0u);
    // The list starts with two 32-bit sizes, of its header and of one entry, so the 64-bit entry
    // count is at offset 8.
    EXPECT_GT(Read64(dump.bytes, memoryInfo + 8), 10u) << "one entry per mapping";

    const uint32_t threads = dump.Find(kStreamThreadList);
    EXPECT_NE(threads, 0u);
    // The stream is a 32-bit count followed by the records, hence the 4 added for each record
    // below. Testing threads first keeps a dump without the stream from having its header read as
    // a count.
    for (uint32_t i = 0; threads && i < Read32(dump.bytes, threads); ++i)
    {
        const uint32_t thread = threads + 4 + i * kFormatThreadSize;
        ids.push_back(Read32(dump.bytes, thread));
        SCOPED_TRACE("thread " + std::to_string(ids.back()));
        // Within a thread record the id is at 0, the stack's address at 24, its size at 32 and its
        // file offset at 36; the size and file offset of the register context follow at 40 and 44.
        const uint64_t stackStart = Read64(dump.bytes, thread + 24);
        const uint32_t stackSize = Read32(dump.bytes, thread + 32);
        EXPECT_GT(stackSize, 0u);
        // Comparing file offsets, and not contents, shows that the thread record and the memory
        // list point to the same saved bytes, so the stack is stored once and can be found either
        // way.
        EXPECT_EQ(Read32(dump.bytes, thread + 36), MemoryAt(dump, stackStart, stackSize))
            << "the stack is in the memory list";
        EXPECT_EQ(Read32(dump.bytes, thread + 40), kFormatContextSize);
        const uint32_t context = Read32(dump.bytes, thread + 44);
        const uint64_t rip = Read64(dump.bytes, context + kFormatContextRip);
        // Asks for 16 bytes before the instruction pointer and 16 from it on, so a debugger can
        // disassemble around the place without having the program file.
        EXPECT_NE(MemoryAt(dump, rip - 16, 32), 0u) << "the code around the instruction pointer";
        const uint64_t rsp = Read64(dump.bytes, context + kFormatContextRsp);
        EXPECT_NE(rsp, 0u);
    }

    const uint32_t modules = dump.Find(kStreamModuleList);
    EXPECT_NE(modules, 0u);
    const uint32_t moduleCount = Read32(dump.bytes, modules);
    EXPECT_GT(moduleCount, 1u);
    bool found = false;
    // Stops at the first module whose path contains the program's name. That path is also the file
    // the build id is read from, so the program must still be on disk, unchanged, when the dump is
    // checked.
    for (uint32_t i = 0; i < moduleCount && !found; ++i)
    {
        const uint32_t record = modules + 4 + i * kFormatModuleSize;
        // The name is not in the record itself: offset 20 holds the file offset of a UTF-16
        // string.
        const std::string path = ReadUtf16(dump.bytes, Read32(dump.bytes, record + 20));
        if (path.find(program) == std::string::npos)
            continue;
        found = true;
        // The module record holds a size and then a file offset for its CodeView data. The data is
        // a 4-byte signature followed by the raw build id, so a 20-byte id gives a size of 24.
        const uint32_t codeViewSize = Read32(dump.bytes, record + kFormatModuleCvRecord);
        const uint32_t codeView = Read32(dump.bytes, record + kFormatModuleCvRecord + 4);
        EXPECT_EQ(Read32(dump.bytes, codeView), kFormatCodeViewElf);
        const std::string buildId = ElfBuildId(path);
        EXPECT_EQ(buildId.size(), 20u) << path;
        // The build id ties the dump to one exact build of the program; a debugger that finds a
        // different id would not take the file for the module.
        EXPECT_EQ(dump.bytes.substr(codeView + 4, codeViewSize - 4), buildId) << path;
    }
    EXPECT_TRUE(found) << program << " is not among the modules";
    return ids;
}

bool Contains(const std::vector<uint32_t>& ids, uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// ---- in-process behaviour ----

TEST(CrashReportTexts, YamlValuesAreQuotedOnlyWhenTheyMustBe)
{
    struct Case
    {
        const char* text;
        bool quoteBlanks;
        const char* out;
    };
    // A blank alone asks for quotes only when quoteBlanks is set, whereas a colon, a leading # or
    // a quote mark asks for them either way, and inner quote marks get a backslash. Empty text
    // stays empty even with quoteBlanks set.
    const Case cases[] = {
        {"My Game", false, "My Game"},
        {"My Game", true, "\"My Game\""},
        {"Game: Two", false, "\"Game: Two\""},
        {"#1", false, "\"#1\""},
        {"say \"hi\"", false, "\"say \\\"hi\\\"\""},
        {"", true, ""},
        {"plain", true, "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteYamlValue(c.text, c.quoteBlanks), c.out) << c.text << " " << c.quoteBlanks;
}

TEST(CrashReportTexts, ExceptionNamesAndTheCodesOfCrashSignals)
{
    EXPECT_STREQ(GetExceptionName(0xC0000005), "EXCEPTION_ACCESS_VIOLATION");
    EXPECT_STREQ(GetExceptionName(0xC00000FD), "EXCEPTION_STACK_OVERFLOW");
    EXPECT_STREQ(GetExceptionName(0x80000001), "EXCEPTION_GUARD_PAGE");
    // Codes the table does not hold give a fixed text and not null, so a caller can print the
    // result without a check. 0 takes the same path.
    EXPECT_STREQ(GetExceptionName(0xC0000007), "UNKNOWN EXCEPTION");
    EXPECT_STREQ(GetExceptionName(0), "UNKNOWN EXCEPTION");
    // An abort and an uncaught C++ exception carry the codes Windows gives them, which the table
    // does not name.
    EXPECT_STREQ(GetExceptionName(kExceptionAbort), "UNKNOWN EXCEPTION");
    EXPECT_STREQ(GetExceptionName(kExceptionUncaughtCpp), "UNKNOWN EXCEPTION");
    EXPECT_EQ(kExceptionAbort, 0x40000015u);
    EXPECT_EQ(kExceptionUncaughtCpp, 0xE06D7363u);

    struct Case
    {
        int signal;
        int code;
        bool nearStack;
        uint32_t exception;
    };
    // The first two rows differ in nearStack alone: the kernel reports a stack overflow as an
    // ordinary unmapped access, and the closeness of the address to the stack is what tells them
    // apart. SIGFPE and SIGILL are split by their si_code instead.
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, false, kExceptionAccessViolation},
        {SIGSEGV, SEGV_MAPERR, true, kExceptionStackOverflow},
        {SIGFPE, FPE_INTDIV, false, kExceptionIntDivideByZero},
        {SIGFPE, FPE_FLTDIV, false, kExceptionFltDivideByZero},
        {SIGILL, ILL_ILLOPC, false, kExceptionIllegalInstruction},
        {SIGILL, ILL_PRVOPC, false, kExceptionPrivInstruction},
        {SIGBUS, BUS_ADRALN, false, kExceptionDatatypeMisalignment},
        {SIGTRAP, 0, false, kExceptionBreakpoint},
        {SIGABRT, SI_TKILL, false, kExceptionAbort},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExceptionCodeFromSignal(c.signal, c.code, c.nearStack), c.exception)
            << c.signal << "/" << c.code;
}

TEST(CrashReportTexts, FrameLinesWithAndWithoutLineInformation)
{
    StackWalker::CallstackEntry entry;
    strcpy(entry.loadedImageName, "/opt/game/bin/game");
    strcpy(entry.name, "CGame::Tick()");
    entry.offsetFromSmybol = 42;
    // The image path is cut to its file name, and with no source line known the offset from the
    // symbol is shown. The frame number is padded to five characters, so 3 and 12 leave the image
    // name in the same column.
    EXPECT_EQ(CCustomStackWalker::FormatFrameLine(3, entry),
              "  3    game                     CGame::Tick() (+ 42)\n");
    strcpy(entry.lineFileName, "/src/game/game.cpp");
    entry.lineNumber = 17;
    EXPECT_EQ(CCustomStackWalker::FormatFrameLine(12, entry),
              "  12   game                     CGame::Tick() (game.cpp: 17)\n");
    // The file name is still set from the step before, so this shows that the line number decides:
    // 0 means no line information, and the text goes back to the offset of 42.
    entry.lineNumber = 0;
    entry.foundByScanning = true;
    EXPECT_EQ(CCustomStackWalker::FormatFrameLine(4, entry),
              "  4    game                     CGame::Tick() (+ 42) [found by scanning]\n")
        << "a return address found on the stack may be a stale one";
}

// A window of a chosen size filled with one grey, so that a pixel of another colour in the saved
// picture must have been drawn by the screenshot code. A width or height of 0 makes the capture
// fail.
class CFixedWindow : public ICrashWindowCapture
{
public:
    CFixedWindow(int width, int height) : m_width(width), m_height(height) {}
    bool GetClientMousePosition(int& x, int& y) override
    {
        x = y = 0;
        return true;
    }
    bool CaptureClientArea(SWindowImage& image) override
    {
        if (m_width == 0 || m_height == 0)
            return false;
        image.width = m_width;
        image.height = m_height;
        // Four bytes a pixel, each 0x40, the unused fourth one included: a 5 by 4 window gives 80
        // bytes.
        image.pixels.assign(size_t(m_width * m_height * 4), 0x40);
        return true;
    }

private:
    int m_width;
    int m_height;
};

// The pixel (x, y from the top) of a 32-bit bottom-up BMP as blue, green, red.
uint32_t BmpPixel(const std::string& bmp, int width, int height, int x, int y)
{
    // The pixels follow 54 bytes of headers, and the bottom row is stored first, so row y from the
    // top is row height - 1 - y in the file. In a 5 by 4 picture, (0, 0) is at 54 + (3 * 5 + 0) *
    // 4 = 114. Rows need no padding, as four bytes a pixel already end on the 4-byte boundary BMP
    // asks for.
    const size_t at = 54 + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
    return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
           uint32_t(uint8_t(bmp[at + 2])) << 16;
}

TEST(CrashScreenshot, BitmapWithTheMouseCrossClippedAtTheCorner)
{
    CTempFolder folder;
    const std::string path = folder.path + "/screenshot.bmp";
    CFixedWindow window(5, 4);
    // The mouse is put at (0, 0), where two of the four arms of the cross fall outside the picture
    // and must be left out without touching other pixels.
    ASSERT_TRUE(SaveWindowScreenshot(window, path.c_str(), 0, 0));
    const std::string bmp = ReadFile(path);
    ASSERT_EQ(bmp.size(), 54u + 5 * 4 * 4);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // The header fields in order: file size at 2, start of the pixels at 10, size of the second
    // header at 14, width at 18, height at 22, bits per pixel at 28 and size of the pixel data at
    // 34. A positive height is what marks the rows as stored bottom-up.
    EXPECT_EQ(Read32(bmp, 2), bmp.size());
    EXPECT_EQ(Read32(bmp, 10), 54u);
    EXPECT_EQ(Read32(bmp, 14), 40u);
    EXPECT_EQ(Read32(bmp, 18), 5u);
    EXPECT_EQ(Read32(bmp, 22), 4u);
    // The bit count is a 16-bit field; the mask drops the first half of the compression field that
    // follows it.
    EXPECT_EQ(Read32(bmp, 28) & 0xFFFF, 32u);
    EXPECT_EQ(Read32(bmp, 34), 5u * 4 * 4);

    const uint32_t red = 0xFF0000, grey = 0x404040;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
        {
            // An arm covers the pixels 1 to 3 away from the mouse and leaves the mouse's own pixel
            // grey. From the corner only the right and the downward arm remain, so six pixels are
            // red and the other 14 must still be grey.
            const bool arm = (x == 0 && y >= 1 && y <= 3) || (y == 0 && x >= 1 && x <= 3);
            EXPECT_EQ(BmpPixel(bmp, 5, 4, x, y), arm ? red : grey) << x << "," << y;
        }

    // A failed capture must end the call before the file is created, so that no empty picture is
    // left in the crash folder.
    CFixedWindow empty(0, 3);
    EXPECT_FALSE(SaveWindowScreenshot(empty, (folder.path + "/none.bmp").c_str(), 0, 0));
    EXPECT_FALSE(fs::exists(folder.path + "/none.bmp"));
}

TEST(CrashReportCommands, EveryCommandFailsWhileNothingIsInstalled)
{
    // The commands look at this global when they run, so a report left installed by an earlier
    // test would change the outcome; CrashReportTest clears it in TearDown for that reason.
    ASSERT_EQ(g_crashReport, nullptr);
    RegisterCrashReportConsoleCommands();
    const char* names[] = {"Tollbeck.SimulateCrash", "Tollbeck.UploadCrash", "Tollbeck.DeleteCrashData"};
    for (const char* name : names)
    {
        const SConsoleCommand* command = CConsoleCommandRegistry::GetInstance().Find(name);
        ASSERT_NE(command, nullptr) << name;
        // Calling the callback of SimulateCrash here also shows that it checks for an installed
        // report before it does anything else, as the test process has to live on.
        const SConsoleCommandResult result = command->callback(ConsoleArguments());
        EXPECT_FALSE(result.success) << name;
        EXPECT_EQ(result.output, "Tollbeck is not installed.") << name;
    }
    EXPECT_EQ(CConsoleCommandRegistry::GetInstance().Find("Tollbeck.UploadCrash")->help,
              "Upload the latest crash dump.");
}

// A crash-report object over a started virtual file system, installed as the process's one.
class CrashReportTest : public VfsTest
{
protected:
    // Gives the three SCM texts values so that the constructor has none of them to complain about,
    // and turns the cleanup of old crashes off so that folders a test makes are not subject to it.
    // Tests change m_settings further before they call Make.
    void SetUp() override
    {
        VfsTest::SetUp();
        m_settings.SCMCommit = "abc";
        m_settings.SCMBranch = "main";
        m_settings.SCMTimeStamp = "now";
        m_settings.CleanUpOldCrashes = false;
    }
    // The global is cleared before the object goes, so it never points to a deleted report, and
    // the report goes before the file system it was built over. A test that never called Make
    // deletes null, which does nothing.
    void TearDown() override
    {
        g_crashReport = nullptr;
        delete m_report;
        VfsTest::TearDown();
    }
    // Builds the report from m_settings as they are at the call and installs it in the global the
    // console commands use. Call it once a test, after the settings are filled in: TearDown
    // deletes the last report made and no other.
    CVlmCrashReport& Make()
    {
        m_report = new CVlmCrashReport(m_settings);
        g_crashReport = m_report;
        return *m_report;
    }

    SVlmCrashReportSettings m_settings;
    CVlmCrashReport* m_report = nullptr;
};

// A fixed moment, 10:15:00 on 9 May 2019. tm counts years from 1900 and months from 0, so month 4
// is May, and folder names made from it contain 20190509_101500.
std::tm MayNinth2019()
{
    std::tm time = {};
    time.tm_year = 2019 - 1900;
    time.tm_mon = 4;
    time.tm_mday = 9;
    time.tm_hour = 10;
    time.tm_min = 15;
    time.tm_sec = 0;
    return time;
}

TEST_F(CrashReportTest, ConstructionLogsMissingTextsAndFillsTheDefaults)
{
    m_settings.AppName.clear();
    m_settings.SCMBranch.clear();
    m_settings.SCMTimeStamp.clear();
    // The capture has to exist before Make, because the messages come from the constructor.
    CLogCapture log;
    CVlmCrashReport& report = Make();
    const char* expected[] = {"[Tollbeck] No Application name provided in SVlmCrashReportSettings.",
                              "[Tollbeck] No SCM Branch provided in SVlmCrashReportSettings.",
                              "[Tollbeck] No SCM TimeStamp provided in SVlmCrashReportSettings."};
    for (const char* text : expected)
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, text)) << text;
    // The commit is still set by SetUp, so a message about it would mean that the check does not
    // look at each text on its own.
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "No SCM Commit"));
    EXPECT_EQ(report.GetSettings().UploadURL, kDefaultCrashUploadURL);
    EXPECT_EQ(report.GetWriteFolder(), userDir);
    EXPECT_EQ(report.GetCrashRoot(), userDir);
    for (const char* folder : {"dumps", "exceptions", "crashes"})
        EXPECT_TRUE(fs::is_directory(fs::path(user.path) / folder)) << folder;
    EXPECT_NE(report.GetFileManager(), nullptr);
    EXPECT_NE(report.GetPlatform(), nullptr);
}

// The default endpoint is a System setting that this library registers itself, so that the settings
// file of a game without the application's own settings still moves it without a rebuild.
TEST_F(CrashReportTest, TheDefaultUploadEndpointIsASystemSettingOfItsOwnLibrary)
{
    ASSERT_TRUE(CreateSettingsManager());
    const SVlmSettingCategory* system = g_settingsManager->FindCategory("System");
    ASSERT_NE(system, nullptr);
    // Compares addresses: the settings manager must hold the very setting the library reads its
    // default from, or a value loaded from a settings file would not reach the report.
    EXPECT_EQ(system->FindSetting("crash_upload_url"), &GetDefaultCrashUploadURLSetting());
    EXPECT_EQ(GetDefaultCrashUploadURLSetting().GetWriteRank(),
              uint32_t(SYSTEM_SETTING_RANK_CRASH_UPLOAD_URL));
    // The setting does not belong to the manager: after the manager is destroyed it still has its
    // name and its value, so a report can be made without one.
    DestroySettingsManager();
    EXPECT_EQ(GetDefaultCrashUploadURLSetting().GetName(), "crash_upload_url");
    EXPECT_EQ(GetDefaultCrashUploadURLSetting().GetValue(), kDefaultCrashUploadURL);

    GetDefaultCrashUploadURLSetting().SetValue("http://studio.example/upload");
    // m_settings names no URL here, so the constructor takes the setting's value at that moment.
    EXPECT_EQ(Make().GetSettings().UploadURL, "http://studio.example/upload");
    // The setting lives as long as the process, not the test. Without this line later tests that
    // expect the default endpoint would see the studio address.
    GetDefaultCrashUploadURLSetting().SetValue(kDefaultCrashUploadURL);
}

TEST_F(CrashReportTest, CrashFolderIsNamedAfterTheTimeUnderTheCrashesFolder)
{
    CVlmCrashReport& report = Make();
    const CString folder = report.MakeCrashFolderPath(MayNinth2019());
    // SetUp leaves AppName at its default, and the name then begins with unknown_. The trailing
    // slash is part of the result, which lets callers append a file name directly.
    EXPECT_EQ(folder, user.path + "/crashes/unknown_20190509_101500/");
    EXPECT_TRUE(fs::is_directory(folder.c_str()));
    // Mode 0700: a crash folder holds memory and logs of the process, so other users get no access
    // to it.
    EXPECT_EQ(fs::status(folder.c_str()).permissions() & fs::perms::all, fs::perms::owner_all);
    // The same second again, as another process crashing then would: a folder of this process's own
    // beside the first, which this process uses from then on.
    const CString own = user.path + "/crashes/unknown_20190509_101500_" + std::to_string(getpid()) + "/";
    EXPECT_EQ(report.MakeCrashFolderPath(MayNinth2019()), own);
    EXPECT_TRUE(fs::is_directory(own.c_str()));
    EXPECT_EQ(report.MakeCrashFolderPath(MayNinth2019()), own);
}

TEST_F(CrashReportTest, MetaFileLinesInOrderWithQuotedValues)
{
    m_settings.AppName = "Game: Two";
    m_settings.AppVersion = "1.0 beta";
    m_settings.KeyValues.Add({"level name", "say \"hi\""});
    m_settings.KeyValues.Add({"seed", "42"});
    CVlmCrashReport& report = Make();
    // Fixed values in place of what the machine reports, set before the file is written, so that
    // the expected lines are the same on any computer.
    report.GetSystemInformation().osName = "Linux 6.1.0 x86_64";
    report.GetSystemInformation().cpuName = "Test CPU";
    report.GetSystemInformation().cpuSpeed = 3000;
    const CString folder = report.MakeCrashFolderPath(MayNinth2019());
    ASSERT_TRUE(report.WriteMetaFile(folder, MayNinth2019()));

    const std::string meta = ReadFile((folder + "meta.yml").c_str());
    // Each line ends in a blank and CR LF. The application name and the date are quoted for their
    // colons, while "1.0 beta" is not, as a blank alone does not make a value need quotes.
    const std::string expectedStart = "# Crash Information\r\n"
                                      "AppName: \"Game: Two\" \r\n"
                                      "AppVersion: 1.0 beta \r\n"
                                      "SCMBranch: main \r\n"
                                      "SCMCommit: abc \r\n"
                                      "SCMTimeStamp: now \r\n"
                                      "DateTime: \"2019-05-09 10:15:00\" \r\n"
                                      "BuildType: Release \r\n";
    EXPECT_EQ(meta.substr(0, expectedStart.size()), expectedStart);
    // The lines between the known start and end are searched for one by one, since the launch
    // arguments depend on how the test was started.
    for (const char* line : {"OperatingSystem: Linux 6.1.0 x86_64 \r\n", "CPUModel: Test CPU \r\n",
                             "CPUSpeed: 3000 \r\n", "LaunchArguments: "})
        EXPECT_NE(meta.find(line), std::string::npos) << line;
    // Keys are stricter than values: the key "level name" is quoted for its blank alone. The pairs
    // keep the order in which they were added and close the file.
    const std::string expectedEnd = "\r\n# Application Specific Data \r\n"
                                    "\"level name\": \"say \\\"hi\\\"\" \r\n"
                                    "seed: 42 \r\n";
    ASSERT_GE(meta.size(), expectedEnd.size());
    EXPECT_EQ(meta.substr(meta.size() - expectedEnd.size()), expectedEnd);
}

TEST_F(CrashReportTest, MetaFileWritesALineLongerThanTheFormatBufferWhole)
{
    // Multi-byte text across the old 4095-byte cut, so a cut would also split a character.
    std::string value(4090, 'v');
    // Adds 2000 characters of two bytes each, so the value is 4090 + 4000 = 8090 bytes long, well
    // past the buffer.
    for (int i = 0; i < 2000; ++i)
        value += "\xC3\xA9";
    m_settings.KeyValues.Add({"long", value.c_str()});
    CVlmCrashReport& report = Make();
    const CString folder = report.MakeCrashFolderPath(MayNinth2019());
    ASSERT_TRUE(report.WriteMetaFile(folder, MayNinth2019()));
    const std::string meta = ReadFile((folder + "meta.yml").c_str());
    // Starts with the end of the line before, so the comparison also shows that the long entry
    // begins on a line of its own.
    const std::string line = "\r\nlong: " + value + " \r\n";
    ASSERT_GE(meta.size(), line.size());
    EXPECT_EQ(meta.substr(meta.size() - line.size()), line);
}

TEST_F(CrashReportTest, MetaFileThatCannotBeOpenedIsReported)
{
    CVlmCrashReport& report = Make();
    CLogCapture log;
    // WriteMetaFile does not make the folder it is given; MakeCrashFolderPath has to have run
    // first. A folder that is not there gives false and a line in the debug log.
    EXPECT_FALSE(report.WriteMetaFile((user.path + "/missing/folder/").c_str()));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "Failed to open metadata file for writing: "));
}

TEST_F(CrashReportTest, ExtraFilesAreCopiedWithTheirFoldersAndMissingOnesSkipped)
{
    const std::string bytes(3000, 'q');
    user.Write("logs/error.log", bytes);
    user.Write("settings.txt", "a=1");
    m_settings.ExtraFiles.Add("logs/error.log");
    m_settings.ExtraFiles.Add("not_there.txt");
    m_settings.ExtraFiles.Add("settings.txt");
    CVlmCrashReport& report = Make();
    const CString folder = report.MakeCrashFolderPath(MayNinth2019());
    // The result counts the files copied, not the files asked for: two of the three entries exist.
    // The entry after the absent one is still copied.
    EXPECT_EQ(report.CopyExtraFiles(folder), 2);
    EXPECT_EQ(ReadFile((folder + "logs/error.log").c_str()), bytes);
    EXPECT_EQ(ReadFile((folder + "settings.txt").c_str()), "a=1");
    EXPECT_FALSE(fs::exists((folder + "not_there.txt").c_str()));
}

// A disk that takes no more than a few bytes a file, as a full one does, for one scope.
class CFullDisk
{
public:
    // Order matters: a write past the limit raises SIGXFSZ, which ends the process by default, so
    // the signal is ignored before the limit is lowered. The write then simply fails. The limit
    // holds for the whole process, so files the test itself writes in this scope are held to it
    // too.
    explicit CFullDisk(rlim_t bytes)
    {
        m_signal = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_limit);
        // Lowers the soft limit alone. A process without privileges may raise it again up to the
        // hard limit, but could not raise a lowered hard limit, and the destructor would have no
        // way back.
        const rlimit small = {bytes, m_limit.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~CFullDisk()
    {
        // The reverse order of the constructor: the limit is lifted first, so no write can meet it
        // once the signal has its old effect again.
        setrlimit(RLIMIT_FSIZE, &m_limit);
        signal(SIGXFSZ, m_signal);
    }
    CFullDisk(const CFullDisk&) = delete;
    CFullDisk& operator=(const CFullDisk&) = delete;

private:
    rlimit m_limit;
    sighandler_t m_signal;
};

// Files whose writing fails are removed, never left cut short under their own name or a temporary
// one; a copy that could not be read whole is not counted.
TEST_F(CrashReportTest, CrashFilesCutShortAreRemovedAndNotCounted)
{
    user.Write("logs/error.log", std::string(3000, 'q'));
    user.Write("small.txt", "a=1");
    // Its reading fails at once, though it opens as a regular file.
    fs::create_symlink("/proc/self/mem", fs::path(user.path) / "unreadable.bin");
    m_settings.ExtraFiles.Add("logs/error.log");
    m_settings.ExtraFiles.Add("small.txt");
    m_settings.ExtraFiles.Add("unreadable.bin");
    CVlmCrashReport& report = Make();
    const CString folder = report.MakeCrashFolderPath(MayNinth2019());
    {
        // 100 bytes a file let the 3 bytes of small.txt through but neither the 3000 bytes of the
        // log nor the metadata or the dump.
        CFullDisk disk(100);
        CLogCapture log;
        EXPECT_FALSE(report.WriteMetaFile(folder, MayNinth2019()));
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "Failed to write metadata file: "));
        EXPECT_EQ(report.CopyExtraFiles(folder), 1) << "only the small file fits";
        EXPECT_FALSE(WriteCrashMiniDump((folder + "minidump.dmp").c_str(), nullptr, GetCurrentThreadId()));
    }
    EXPECT_EQ(ReadFile((folder + "small.txt").c_str()), "a=1");
    std::vector<std::string> left;
    // Goes through subfolders and compares the whole list, so a leftover under a temporary name is
    // caught as well as one under the expected name. Empty folders such as logs are allowed to
    // stay.
    for (const auto& entry : fs::recursive_directory_iterator(folder.c_str()))
        if (entry.is_regular_file())
            left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"small.txt"});

    // With the limit lifted the same calls on the same folder succeed, so the failed attempts left
    // nothing in the way. The files come out as 0600, for the user alone.
    ASSERT_TRUE(report.WriteMetaFile(folder, MayNinth2019()));
    ASSERT_TRUE(WriteCrashMiniDump((folder + "minidump.dmp").c_str(), nullptr, GetCurrentThreadId()));
    for (const char* name : {"meta.yml", "minidump.dmp", "small.txt"})
        EXPECT_EQ(fs::status((folder + name).c_str()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << name;
}

// A trace cut short never passes for a whole one: a frame line the file does not take fails the
// walk, and a walk ended at its deadline while it wrote a line leaves that line saying so.
class CHangingMidLineWalker : public CCustomStackWalker
{
public:
    explicit CHangingMidLineWalker(int file) : m_file(file) {}

protected:
    // Writes the 11 bytes of an unfinished frame line straight to the file and never returns, so
    // WriteTrace can come back only if it ends the walk from outside. The closing lastEntry call
    // returns at once, as it stands for no frame.
    void OnCallstackEntry(CallstackEntryType type, CallstackEntry&) override
    {
        if (type == lastEntry)
            return;
        (void)!write(m_file, "  1    game", 11);
        for (;;)
            pause();
    }

private:
    int m_file;
};

TEST_F(CrashReportTest, AStackTraceCutShortIsNeverTakenForAWholeOne)
{
    Make();
    const std::string path = user.path + "/trace.txt";
    {
        // O_APPEND puts each write at the end of the file whoever makes it, so the text that
        // closes a broken line lands right after the piece the walker wrote.
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        CCustomStackWalker walker;
        {
            // Room for the first line, not for the frames.
            CFullDisk disk(40);
            // The heading "Stack Trace: " with CR LF takes 15 of the 40 bytes, which leaves 25 for
            // the first frame. That line is cut, and the walk must report it through its result
            // and GetLastError.
            EXPECT_FALSE(walker.WriteTrace(file, nullptr));
        }
        EXPECT_STREQ(walker.GetLastError(), "the stack trace could not be written whole");
        close(file);
        // What did reach the file stays there, here the heading and the start of frame 1: a
        // partial trace still helps, as long as the caller is told it is partial.
        EXPECT_TRUE(ReadFile(path).starts_with("Stack Trace: \r\n  1    ")) << ReadFile(path);
        EXPECT_LE(ReadFile(path).size(), 40u);
    }
    {
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        CHangingMidLineWalker walker(file);
        // The result says whether the file took all the text, not whether the walk reached its
        // end; a walk stopped at the deadline is told by the text in the file instead. The call
        // lasts as long as that deadline.
        EXPECT_TRUE(walker.WriteTrace(file, nullptr)) << "the file took all of it";
        close(file);
        EXPECT_EQ(ReadFile(path),
                  "Stack Trace: \r\n  1    game (line cut short: the stack walk ended here)\r\n"
                  "Stack walk incomplete: the stack walk did not finish within its deadline.\r\n");
    }
}

// The crashes folder gone while the game ran is made again; a crash root that cannot take the
// folder at all sends it to the folder made at installation below the user's runtime folder.
TEST_F(CrashReportTest, CrashFolderIsMadeWithEveryLevelOrInTheRuntimeFolder)
{
    CTempFolder runtime;
    // The runtime folder is closed to others and named in the environment before the report
    // prepares anything, since the fallback folder is made at preparation and not at the crash.
    chmod(runtime.path.c_str(), 0700);
    ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", runtime.path.c_str());
    CVlmCrashReport& report = Make();
    // What installation prepares for a crash, without setting the filter in the test's process.
    report.PrepareCrashTexts();
    EXPECT_EQ(fs::status(runtime.path + "/tollbeck").permissions() & fs::perms::all, fs::perms::owner_all)
        << "made at installation";

    // Removes the folder the constructor made together with its parent level, so
    // MakeCrashFolderPath has to create both again.
    fs::remove_all(fs::path(user.path) / "crashes");
    EXPECT_EQ(report.MakeCrashFolderPath(MayNinth2019()), user.path + "/crashes/unknown_20190509_101500/");

    fs::remove_all(fs::path(user.path) / "crashes");
    // A regular file under that name makes creating the folder fail for any user. Taking
    // permissions away would not do, as root is not held back by them.
    user.Write("crashes", "a file where the folder should be");
    EXPECT_EQ(report.MakeCrashFolderPath(MayNinth2019()),
              runtime.path + "/tollbeck/crashes/unknown_20190509_101500/");
}

// A runtime folder someone else could enter is not taken; the temporary folder's own is.
TEST(PrivateRuntimeFolder, OnlyAFolderOfTheUsersAloneIsTaken)
{
    CTempFolder runtime;
    CTempFolder temporary;
    ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", runtime.path.c_str());
    ScopedEnv temporaryFolder("TMPDIR", temporary.path.c_str());
    fs::create_directory(runtime.path + "/game");
    chmod((runtime.path + "/game").c_str(), 0755);
    // The user id is part of the name because the temporary folder is shared by all users, while a
    // runtime folder belongs to one.
    const std::string own = temporary.path + "/game-" + std::to_string(getuid());
    EXPECT_EQ(GetPrivateRuntimeFolder("game"), own) << "the open one is passed over";
    fs::remove(own);
    // Replaces the fallback folder by a link to an existing one. Now both candidates are refused,
    // the first for its 0755 mode and the second for being a link, and the result is empty text,
    // which callers must expect.
    fs::create_directory_symlink(runtime.path, own);
    EXPECT_EQ(GetPrivateRuntimeFolder("game"), "") << "nor is a link followed";
    fs::remove(runtime.path + "/game");
    // With the open folder out of the way the function makes it itself, with mode 0700, and
    // prefers it to the temporary folder again.
    EXPECT_EQ(GetPrivateRuntimeFolder("game"), runtime.path + "/game");
    EXPECT_EQ(fs::status(runtime.path + "/game").permissions() & fs::perms::all, fs::perms::owner_all);
}

// The reporter's program and arguments as the crash formats them, without the heap.
std::vector<std::string> LaunchArguments(const CVlmCrashReport& report, const char* folder)
{
    // Works in two steps, as the crash does: LaunchArgumentsSize tells how many bytes the texts
    // need, then FormatLaunchArguments writes them into that storage and points argv at them. The
    // strings are copied out before the storage goes. If formatting fails the list is empty, which
    // the caller's size check shows.
    const CString& url = report.GetUploadURL();
    std::vector<char> bytes(report.LaunchArgumentsSize(folder, url.size()));
    CFixedText storage(bytes.data(), bytes.size());
    char* argv[4];
    if (!report.FormatLaunchArguments(folder, url.c_str(), url.size(), storage, argv))
        return {};
    // The fourth element is the null that ends an argument list for exec.
    EXPECT_EQ(argv[3], nullptr);
    return {argv[0], argv[1], argv[2]};
}

TEST_F(CrashReportTest, LaunchArgumentsAreOneElementEachWithoutTrailingSeparators)
{
    m_settings.UploadURL = "http://127.0.0.1:9/upload?a=1&b=2";
    CVlmCrashReport& report = Make();
    // The same folder with a slash, with two backslashes and a slash, and with none: all
    // separators at the end are dropped. The blank inside stays, unquoted, because each argument
    // is an element of its own and no shell splits it.
    for (const char* folder : {"/data/crashes/x y/", "/data/crashes/x y\\\\/", "/data/crashes/x y"})
    {
        const std::vector<std::string> args = LaunchArguments(report, folder);
        ASSERT_EQ(args.size(), 3u) << folder;
        EXPECT_EQ(args[1], "-crashdir=/data/crashes/x y") << folder;
        EXPECT_EQ(args[2], "-uploadurl=http://127.0.0.1:9/upload?a=1&b=2");
    }
    const std::string executable = LaunchArguments(report, "/x")[0];
    // The program's path is joined from parts, and a part that already ends in a slash must not
    // give a double one.
    EXPECT_EQ(executable.find("//"), std::string::npos) << executable;
    EXPECT_TRUE(executable.ends_with("/tollbeck/binaries/tollbeck")) << executable;
}

TEST_F(CrashReportTest, UploadAndDeleteCommandsOverTheInstalledReport)
{
    Make();
    const SConsoleCommand* upload = CConsoleCommandRegistry::GetInstance().Find("Tollbeck.UploadCrash");
    const SConsoleCommand* remove = CConsoleCommandRegistry::GetInstance().Find("Tollbeck.DeleteCrashData");
    ASSERT_NE(upload, nullptr);
    ASSERT_NE(remove, nullptr);

    // With no crash folder present an upload fails, but a deletion below counts as a success that
    // found nothing to do.
    SConsoleCommandResult result = upload->callback(ConsoleArguments());
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.output, "Failed to begin upload of latest crash data.");

    result = remove->callback(ConsoleArguments());
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.output, "No crash dumps found for deletion.");

    // Two folders whose meta.yml is a day old.
    for (const char* name : {"crashes/a", "crashes/b"})
    {
        const std::string meta = user.Write(std::string(name) + "/meta.yml", "x");
        // The age of a crash is taken from its meta.yml, so moving that file's time is enough. 25
        // hours leaves an hour to spare beyond one day.
        fs::last_write_time(meta, fs::last_write_time(meta) - std::chrono::hours(25));
    }
    // The argument is the least age in days: 25 hours is less than 2 days, so both folders stay.
    // The call after it, without an argument, removes them.
    result = remove->callback(ConsoleArguments{"2"});
    EXPECT_EQ(result.output, "No crash dumps found for deletion.");
    result = remove->callback(ConsoleArguments());
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.output, "Deleted 2 crash dumps");
    EXPECT_FALSE(fs::exists(fs::path(user.path) / "crashes/a"));
}

// ---- a game that crashes, run as a child process ----

// ---- the dumps in a debugger ----

// What a debugger must find in the dump one mode of the probe leaves.
struct SDebuggerCase
{
    // The word the probe is started with; DebuggerCase finds a row by it.
    const char* mode;
    // The dump in the user folder; null for the crash folder's minidump.dmp.
    const char* dump;
    // The crashing thread's stop reason, the function that crashed (the top frame of a fault; an
    // abort's own frames in the C library and the handler's terminate hook lie above it) and one
    // its backtrace must reach further out: main, or the start of a thread of its own (every frame
    // of an overflowed stack unwound); none where the stack was smashed.
    const char* stopReason;
    const char* crashingFunction;
    const char* outerFunction;
    // Set for a mode that opens a window; the test over all rows passes it by.
    bool needsDisplay;
};

// One row for each kind of crash to be opened in LLDB. DebuggerCase falls back to the first row,
// so the table must not become empty.
const SDebuggerCase kDebuggerCases[] = {
    {"segv", nullptr, "signal SIGSEGV", "CrashByWriting", "main", false},
    {"null_call", nullptr, "signal SIGSEGV", "CallThrough", "main", false},
    {"wild_call", nullptr, "signal SIGSEGV", "CallThrough", "main", false},
    {"vtable", nullptr, "signal SIGSEGV", "CallThroughBrokenTable", "main", false},
    // The smashed frame's return address is gone: the backtrace ends there.
    {"stack_smash", nullptr, "signal SIGABRT", "SmashTheStack", nullptr, false},
    {"window", nullptr, "signal SIGSEGV", "CrashByWriting", "main", true},
    {"overflow_task", nullptr, "signal SIGSEGV", "OverflowStack", "start_thread", false},
    {"overflow_render", nullptr, "signal SIGSEGV", "OverflowStack", "start_thread", false},
    {"overflow_long_task", nullptr, "signal SIGSEGV", "OverflowStack", "start_thread", false},
    {"overflow_std_thread", nullptr, "signal SIGSEGV", "OverflowStack", "start_thread", false},
    {"abort", nullptr, "signal SIGABRT", "AbortHere", "main", false},
    {"terminate", nullptr, "signal SIGABRT", "ThrowUncaught", "main", false},
    {"heap_abort", nullptr, "signal SIGABRT", "CorruptTheHeapAndAllocate", "main", false},
    {"dumpnow", "now.dmp", "signal SIGSEGV", "CaptureCurrentException", "main", false},
    // A dump that kept only the budget of the modules' data.
    {"big_statics", nullptr, "signal SIGSEGV", "CrashByWriting", "main", false},
};

const SDebuggerCase& DebuggerCase(const std::string& mode)
{
    for (const SDebuggerCase& c : kDebuggerCases)
        if (mode == c.mode)
            return c;
    // Marks the test as failed and still returns a row, so the caller's reference is valid and the
    // rest of the test can run.
    ADD_FAILURE() << "no debugger case for " << mode;
    return kDebuggerCases[0];
}

bool HaveLldb()
{
    // The shell gives status 0 only when it finds the program; its output is thrown away to keep
    // the test log short.
    return std::system("command -v lldb >/dev/null 2>&1") == 0;
}

// Opens the dump in LLDB as a developer would: the core loads, every thread the probe had is
// listed, the crashing thread is selected and stopped by the signal, and its backtrace runs from
// the crashing function out through the one named.
void ExpectDumpOpensInLldb(const SDebuggerCase& c, const fs::path& dump, const std::set<uint32_t>& threads)
{
    SCOPED_TRACE(std::string("lldb on the dump of ") + c.mode);
    // A dump LLDB cannot make sense of can keep it busy for ever.
    const std::string output =
        RunAndRead("timeout 60 lldb --batch '" + TestBuildDir() + "/tests/crash_probe' -c '" + dump.string() +
                   "' -o 'thread list' -o bt 2>&1");
    EXPECT_NE(output.find("Core file '" + dump.string() + "' (x86_64) was loaded"), std::string::npos)
        << output;

    std::set<uint32_t> listed;
    std::string selected;
    std::vector<std::string> frames;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        const size_t tid = line.find("tid = ");
        if (line.find("thread #") != std::string::npos && tid != std::string::npos)
        {
            // Only lines from "thread list" hold "tid = ", so the headings of the backtrace do not
            // count. The 6 skips that text, and stoul stops at the comma behind the number.
            listed.insert(uint32_t(std::stoul(line.substr(tid + 6))));
            // LLDB marks the selected thread with an asterisk. For a core file that is the thread
            // the dump names as crashed, and its line carries the stop reason.
            if (line.starts_with("* thread #"))
                selected = line;
        }
        if (line.find("frame #") != std::string::npos)
            frames.push_back(line);
    }
    // Compares whole sets, so a thread lacking from the dump and one that the probe never had both
    // fail.
    EXPECT_EQ(listed, threads) << output;
    EXPECT_NE(selected.find("stop reason = " + std::string(c.stopReason)), std::string::npos) << output;
    ASSERT_FALSE(frames.empty()) << output;
    // LLDB prints a frame as module`function, so the backtick ties the search to the start of the
    // function's name.
    const std::string crashingName = std::string("`") + c.crashingFunction;
    const auto crashing =
        std::find_if(frames.begin(), frames.end(),
                     [&](const std::string& frame) { return frame.find(crashingName) != std::string::npos; });
    ASSERT_NE(crashing, frames.end()) << output;
    // A fault stops at the faulting instruction itself, or, for a call to where no code is, at that
    // address with the caller right below.
    if (std::string(c.stopReason) == "signal SIGSEGV")
    {
        // For a call through a bad pointer the top frame has an address but no function, hence no
        // backtick, and the caller is then allowed one place further down. Aborts are not held to
        // a position.
        EXPECT_TRUE(crashing == frames.begin() ||
                    (crashing == frames.begin() + 1 && frames[0].find('`') == std::string::npos))
            << output;
    }
    if (!c.outerFunction)
        return;
    const std::string outerName = std::string("`") + c.outerFunction;
    // Searches from the frame after the crashing one, so the function must lie further out. The
    // character required behind the name keeps main from matching a longer name that begins with
    // it.
    const auto outer = std::find_if(crashing + 1, frames.end(),
                                    [&](const std::string& frame)
                                    {
                                        // "main.cold" is main's rarely run part, split off.
                                        return frame.find(outerName + "(") != std::string::npos ||
                                               frame.find(outerName + " ") != std::string::npos ||
                                               frame.find(outerName + ".cold") != std::string::npos;
                                    });
    EXPECT_NE(outer, frames.end()) << "the backtrace does not reach " << c.outerFunction << "\n" << output;
}

TEST_F(CrashProbeTest, AccessViolationWritesTheWholeCrashFolderAndStartsTheReporter)
{
    InstallFakeReporter();
    user.Write("logs/error.log", "an error line\n");
    // Run gives the exit code, or the negated signal number when a signal ended the process. The
    // handler has to let the signal take its course after writing the report, so that whoever
    // started the game sees a crash.
    EXPECT_EQ(Run("segv"), -SIGSEGV) << "the process should end through the crash";

    const fs::path folder = CrashFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(folder.filename().string().starts_with("probe_")) << folder;

    const std::string meta = ReadFile(folder / "meta.yml");
    EXPECT_TRUE(
        meta.starts_with("# Crash Information\r\nAppName: \"Crash:Probe\" \r\nAppVersion: 1.2.3 \r\n"))
        << meta;
    EXPECT_NE(meta.find("\"level name\": \"say \\\"hi\\\"\" \r\n"), std::string::npos) << meta;

    SDump dump;
    ReadDump(folder / "minidump.dmp", dump);
    const uint32_t exception = dump.Find(kStreamException);
    ASSERT_NE(exception, 0u);
    // In the exception stream the thread id is at 0, the signal at 8, the si_code at 12 and the
    // faulting address at 24. The 152-byte exception record ends at 160, where the context's size
    // stands, with its file offset at 164.
    EXPECT_EQ(Read32(dump.bytes, exception + 8), uint32_t(SIGSEGV)) << "a Linux dump gives the signal";
    EXPECT_EQ(Read32(dump.bytes, exception + 12), uint32_t(SEGV_MAPERR)) << "and its si_code";
    EXPECT_EQ(Read64(dump.bytes, exception + 24), 16u) << "the address written to";
    const std::vector<uint32_t> threads = ExpectProcessStreams(dump, "crash_probe");
    EXPECT_EQ(threads.size(), 3u) << "the main thread and both task workers";
    EXPECT_TRUE(Contains(threads, Read32(dump.bytes, exception)));
    // The 4 skips the list's count and the 44 leads to the context offset in the first record.
    // Equal offsets mean that both point to one stored context.
    EXPECT_EQ(Read32(dump.bytes, exception + 164), Read32(dump.bytes, dump.Find(kStreamThreadList) + 4 + 44))
        << "the exception's context is the main thread's, the first listed";

    const std::string trace = ReadFile(folder / "exception.txt");
    EXPECT_TRUE(trace.starts_with("Application: Crash:Probe \r\nVersion: 1.2.3 \r\nDate/Time: ")) << trace;
    const std::string exceptionLine =
        "Unhandled Exception C0000005 (EXCEPTION_ACCESS_VIOLATION) at address 0x";
    const size_t at = trace.find(exceptionLine);
    ASSERT_NE(at, std::string::npos) << trace;
    // Takes the address and the four characters behind it: 2 * 8 + 4 = 20. The first character
    // that is no upper-case hex digit must then be at 16, so the address is padded to its full
    // width.
    const std::string address = trace.substr(at + exceptionLine.size(), 2 * sizeof(void*) + 4);
    EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF"), 2 * sizeof(void*)) << address;
    EXPECT_EQ(address.substr(2 * sizeof(void*)), "\r\n\r\n") << address;
    EXPECT_NE(trace.find("Stack Trace: \r\n  1    "), std::string::npos) << trace;
    EXPECT_NE(trace.find("CrashByWriting"), std::string::npos) << "the faulting function is on the stack\n"
                                                               << trace;

    EXPECT_FALSE(fs::exists(folder / "screenshot.bmp")) << "no window, no screenshot";
    EXPECT_EQ(ReadFile(folder / "logs/error.log"), "an error line\n");

    const std::string args = ReadFile(fs::path(tool.path) / "binaries/args.txt");
    EXPECT_EQ(args, "-crashdir=" + folder.string() + "\n-uploadurl=http://127.0.0.1:9/upload");
}

// Every thread made after installation runs on an alternate signal stack of its own, the engine's
// and the game's (std::thread, SDL's), so running off its stack still reaches the handler, which
// dumps the thread that overflowed.
TEST_F(CrashProbeTest, AStackOverflowOnAnyThreadMadeAfterInstallationWritesTheCrashFolder)
{
    for (const char* mode :
         {"overflow_task", "overflow_render", "overflow_std_thread", "overflow_sdl_thread"})
    {
        SCOPED_TRACE(mode);
        // Without this the folder of the mode before would still be there, and its files could
        // pass for those of this run.
        fs::remove_all(fs::path(user.path) / "crashes");
        EXPECT_EQ(Run(mode), -SIGSEGV) << "the process should end through the crash";
        const fs::path folder = CrashFolder();
        ASSERT_FALSE(folder.empty());
        EXPECT_TRUE(ReadFile(folder / "meta.yml").starts_with("# Crash Information\r\n"));

        // The probe notes the id of the thread it is about to overflow, which gives the test a
        // source for it apart from the dump.
        const uint32_t overflowed =
            uint32_t(std::stoul(ReadFile(fs::path(user.path) / "overflow_thread.txt")));
        SDump dump;
        ReadDump(folder / "minidump.dmp", dump);
        const uint32_t exception = dump.Find(kStreamException);
        ASSERT_NE(exception, 0u);
        EXPECT_EQ(Read32(dump.bytes, exception), overflowed) << "the exception names the thread";
        EXPECT_EQ(Read32(dump.bytes, exception + 8), uint32_t(SIGSEGV));
        EXPECT_TRUE(Contains(ExpectProcessStreams(dump, "crash_probe"), overflowed))
            << "the thread that overflowed is dumped";
    }
}

TEST_F(CrashProbeTest, GameWindowOpenedByTheApplicationGivesAScreenshotWithTheMouseMark)
{
    // ctest runs it under xvfb-run as well.
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display for the game window";
    InstallFakeReporter();
    // A URL with blanks, quotes and a semicolon reaches the reporter as one argument and nothing else.
    const std::string url = "http://127.0.0.1:9/\"up load\"; touch pwned";
    EXPECT_EQ(Run("window", url), -SIGSEGV) << "the window opens and the process ends through the crash";
    const fs::path folder = CrashFolder();
    // The whole URL arrives as it was given, quote marks and blanks included, as the second of two
    // arguments.
    EXPECT_EQ(ReadFile(fs::path(tool.path) / "binaries/args.txt"),
              "-crashdir=" + folder.string() + "\n-uploadurl=" + url);
    // If a shell had read the URL, the text after the semicolon would have run as a command and
    // left this file, either here or in the reporter's folder.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(fs::path(tool.path) / "binaries/pwned"));
    const std::string bmp = ReadFile(folder / "screenshot.bmp");
    ASSERT_EQ(bmp.size(), 54u + 8 * 6 * 4);
    // The mouse is at (1, 4): (1, 1) is the far end of the upward arm, three pixels up, and (4, 4)
    // that of the arm to the right.
    EXPECT_EQ(BmpPixel(bmp, 8, 6, 1, 1), 0xFF0000u);
    EXPECT_EQ(BmpPixel(bmp, 8, 6, 4, 4), 0xFF0000u);
    EXPECT_EQ(BmpPixel(bmp, 8, 6, 1, 4), 0x808080u) << "the centre keeps its colour";
    ASSERT_TRUE(HaveLldb()) << "lldb is not installed (scripts/install-deps installs it)";
    ExpectDumpOpensInLldb(DebuggerCase("window"), folder / "minidump.dmp", ProbeThreads());
}

TEST_F(CrashProbeTest, SimulatedCrashHasNoExceptionAndAMissingReporterIsReported)
{
    EXPECT_EQ(Run("simulate"), -SIGABRT);
    const fs::path folder = CrashFolder();
    ASSERT_FALSE(folder.empty());

    SDump dump;
    ReadDump(folder / "minidump.dmp", dump);
    // A simulated crash has no signal behind it, so the dump carries no exception stream, and
    // exception.txt goes from its heading straight to the stack trace.
    EXPECT_EQ(dump.Find(kStreamException), 0u);
    ExpectProcessStreams(dump, "crash_probe");

    const std::string trace = ReadFile(folder / "exception.txt");
    EXPECT_EQ(trace.find("Unhandled Exception"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\r\n\r\nStack Trace: \r\n  1    "), std::string::npos) << trace;

    // No reporter was installed for this run, so the probe must say on its error output that it
    // found none, with the crash folder already written.
    EXPECT_NE(ReadFile(fs::path(user.path) / "stderr.txt").find("Tollbeck could not find TollbeckApp"),
              std::string::npos);
}

TEST_F(CrashProbeTest, DumpAndStackTraceOfTheRunningProcess)
{
    // The probe raises and handles an access violation of its own and then ends normally, so exit
    // code 0 is part of what is tested.
    ASSERT_EQ(Run("dumpnow"), 0);
    SDump dump;
    ReadDump(fs::path(user.path) / "now.dmp", dump);
    const uint32_t exception = dump.Find(kStreamException);
    ASSERT_NE(exception, 0u);
    EXPECT_EQ(Read32(dump.bytes, exception + 8), uint32_t(SIGSEGV)) << "the access violation it raises";
    ExpectProcessStreams(dump, "crash_probe");
    const std::string trace = ReadFile(fs::path(user.path) / "now.txt");
    EXPECT_TRUE(trace.starts_with("Application: Crash:Probe \r\n")) << trace;
    EXPECT_NE(trace.find("Stack Trace: \r\n  1    "), std::string::npos) << trace;
    // The crashes folder may exist, as making a report creates it, but it must be empty. The
    // existence test comes first because is_empty throws for a path that is not there.
    EXPECT_FALSE(fs::exists(fs::path(user.path) / "crashes") &&
                 !fs::is_empty(fs::path(user.path) / "crashes"));
}
// A thread that crashes while the first crash is handled waits in the handler; the dump gives it
// the registers and the stack of its own fault, so the debugger unwinds both crashes.
TEST_F(CrashProbeTest, TwoThreadsCrashingAtOnceAreBothDumpedOnTheStacksTheyCrashedOn)
{
    InstallFakeReporter();
    EXPECT_EQ(Run("two_threads"), -SIGSEGV);
    const fs::path folder = CrashFolder();
    ASSERT_FALSE(folder.empty());
    SDump dump;
    ReadDump(folder / "minidump.dmp", dump);
    const std::vector<uint32_t> threads = ExpectProcessStreams(dump, "crash_probe");
    // The thread that waits in the handler must be in the dump along with all others, so the full
    // set is compared.
    EXPECT_EQ(std::set<uint32_t>(threads.begin(), threads.end()), ProbeThreads());
    const uint32_t list = dump.Find(kStreamThreadList);
    for (uint32_t i = 0; list && i < Read32(dump.bytes, list); ++i)
    {
        const uint32_t thread = list + 4 + i * kFormatThreadSize;
        const uint64_t rsp = Read64(dump.bytes, Read32(dump.bytes, thread + 44) + kFormatContextRsp);
        const uint64_t stackStart = Read64(dump.bytes, thread + 24);
        // The stack pointer must lie inside the stack range saved for the same thread; otherwise a
        // debugger would have registers but no memory to unwind from.
        EXPECT_LE(stackStart, rsp) << "thread " << Read32(dump.bytes, thread);
        EXPECT_LT(rsp, stackStart + Read32(dump.bytes, thread + 32))
            << "thread " << Read32(dump.bytes, thread);
    }
    // The second thread's top frame is its own fault, not the handler it waits in, and its
    // backtrace runs through the stack it crashed on out to the thread's start.
    const std::string output =
        RunAndRead("timeout 60 lldb --batch '" + TestBuildDir() + "/tests/crash_probe' -c '" +
                   (folder / "minidump.dmp").string() + "' -o 'thread list' -o 'bt all' 2>&1");
    EXPECT_NE(output.find("`CrashByWriting"), std::string::npos) << output;
    std::istringstream lines(output);
    bool secondListed = false;
    // Two blanks at the start mark a thread that is not the selected one. "thread list" prints a
    // thread's top frame on its line, so the function's name there means the thread is shown at
    // its own fault.
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("  thread #") && line.find("`CrashOnSecondThread") != std::string::npos)
            secondListed = true;
    EXPECT_TRUE(secondListed) << output;
    EXPECT_NE(output.find("`start_thread"), std::string::npos) << output;
    EXPECT_TRUE(
        ReadFile(fs::path(tool.path) / "binaries/args.txt").starts_with("-crashdir=" + folder.string()));
}

// A thread another process traces (a profiler, a debugger), or one the kernel holds (waiting for its
// vfork child), cannot be stopped for the dump: it is left out, exception.txt says how many were,
// and every other thread, the ones after it too, is in the dump.
TEST_F(CrashProbeTest, AThreadThatCannotBeStoppedIsLeftOutAndCountedInTheExceptionFile)
{
    for (const char* mode : {"traced_thread", "stuck_thread"})
    {
        SCOPED_TRACE(mode);
        fs::remove_all(fs::path(user.path) / "crashes");
        EXPECT_EQ(Run(mode), -SIGSEGV);
        const fs::path folder = CrashFolder();
        ASSERT_FALSE(folder.empty());
        const std::string trace = ReadFile(folder / "exception.txt");
        // The count stands between the exception line and the stack trace, so someone who reads
        // the text file learns that the dump lacks a thread without opening it.
        EXPECT_NE(trace.find("\r\n\r\nThreads left out of the minidump (they could not be stopped): 1\r\n\r\n"
                             "Stack Trace: \r\n"),
                  std::string::npos)
            << trace;
        SDump dump;
        ReadDump(folder / "minidump.dmp", dump);
        const std::vector<uint32_t> dumped = ExpectProcessStreams(dump, "crash_probe");
        // Starts from the threads the probe had and strikes out those dumped; exactly one may
        // remain.
        std::set<uint32_t> missing = ProbeThreads();
        for (uint32_t id : dumped)
            missing.erase(id);
        ASSERT_EQ(missing.size(), 1u) << "only the thread that could not be stopped is missing";
        // In this mode the probe notes the id of the stuck thread, so the test can check that it
        // is the one left out and not just that one is.
        if (std::string(mode) == "stuck_thread")
        {
            EXPECT_EQ(*missing.begin(),
                      uint32_t(std::stoul(ReadFile(fs::path(user.path) / "stuck_thread.txt"))));
        }
    }
}

// Every mode's dump, opened in the debugger. The window's needs a display: the window test, which
// runs under one, opens it.
TEST_F(CrashProbeTest, EveryDumpOpensInLldbWithAllThreadsAndTheCrashingStack)
{
    ASSERT_TRUE(HaveLldb()) << "lldb is not installed (scripts/install-deps installs it)";
    for (const SDebuggerCase& c : kDebuggerCases)
    {
        if (c.needsDisplay)
            continue;
        SCOPED_TRACE(c.mode);
        fs::remove_all(fs::path(user.path) / "crashes");
        // The exit status is not checked, as it differs from mode to mode: dumpnow ends with 0,
        // the others through a signal.
        Run(c.mode);
        // A row that names a dump has it in the user folder; the others use the minidump in the
        // crash folder. ProbeThreads is read after the run, so it gives the threads of this mode.
        ExpectDumpOpensInLldb(c, c.dump ? fs::path(user.path) / c.dump : CrashFolder() / "minidump.dmp",
                              ProbeThreads());
    }
}
} // namespace
