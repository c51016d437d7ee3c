#include "vlm_crashreport2/vlm_crashfilemanager.h"

#include "receiver_process.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_core/virtualfilesystem_listings.h"
#include "vlm_core/vlm_file.h"
#include "vlm_crashreport2/http_transfer.h"
#include "vlm_crashreport2/vlm_crashreport_settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace
{
namespace fs = std::filesystem;

constexpr const char* kCrash = "crashes/game_20190509_101500";

// The user folder of a started virtual file system is the write directory, as in the program.
class CrashFileManagerTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        m_settings.AppName = "Tollbeck";
        m_settings.AppVersion = "0.0.0";
    }

    fs::path Native(const std::string& path) const { return fs::path(user.path) / path; }
    void MakeFile(const std::string& path, const std::string& content = "x") { user.Write(path, content); }

    void MakeCrashFolder(const std::string& folder)
    {
        std::string dump(200000, '\0');
        for (size_t i = 0; i < dump.size(); ++i)
            dump[i] = char((i * 2654435761u) >> 13);
        MakeFile(folder + "/meta.yml", "app: Tollbeck\nversion: 0.0.0\n");
        MakeFile(folder + "/minidump.dmp", dump);
        MakeFile(folder + "/logs/error.log", "error line\n");
        MakeFile(folder + "/logs/old/system.log", "system line\n");
    }

    // BuildArchive into memory; the archive's bytes, or "" when it failed.
    std::string Build(CrashFileManager& manager, const std::string& folder, bool expectOk = true)
    {
        CVlmArray<char> bytes;
        CMemoryFile out(&bytes, 0, 1, false);
        EXPECT_EQ(manager.BuildArchive(folder.c_str(), out), expectOk) << folder;
        return std::string(bytes.GetData(), size_t(bytes.GetSize()));
    }

    // The entry names of an archive, as python's zipfile reads them after testing every CRC.
    std::set<std::string> EntryNames(const std::string& archive)
    {
        const fs::path zip = fs::path(m_scratch.path) / "check.zip",
                       names = fs::path(m_scratch.path) / "names.txt";
        std::ofstream(zip, std::ios::binary) << archive;
        const std::string command = "python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                                    "assert z.testzip() is None; print(chr(10).join(z.namelist()))\" '" +
                                    zip.string() + "' > '" + names.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::set<std::string> result;
        std::ifstream in(names);
        for (std::string line; std::getline(in, line);)
            result.insert(line);
        return result;
    }

    CTempFolder m_scratch;
    SVlmCrashReportSettings m_settings;
};

TEST_F(CrashFileManagerTest, UploadPostsTheFolderAsOneNamedArchive)
{
    CReceiverProcess receiver(fs::path(m_scratch.path) / "received");
    m_settings.UploadURL = receiver.Url().c_str();
    MakeCrashFolder(kCrash);

    CrashFileManager manager(&m_settings);
    const std::string expected = Build(manager, kCrash);
    ASSERT_TRUE(manager.Upload(std::string(kCrash) + "/"));
    EXPECT_EQ(manager.GetUploadState(), HTTP_REQUEST_DONE);

    auto uploads = receiver.Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const cJSON* record = uploads[0].record;
    EXPECT_EQ(JsonText(record, "user_agent"), "Tollbeck/0.0.0");
    const cJSON* part = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(record, "parts"), 0);
    EXPECT_EQ(JsonText(part, "name"), "file");
    EXPECT_EQ(JsonText(part, "filename"), "game_20190509_101500.zip");
    EXPECT_EQ(JsonText(part, "content_type"), "application/zip");
    EXPECT_TRUE(uploads[0].archive == expected) << "the posted bytes are the archive that was zipped";
    EXPECT_EQ(EntryNames(uploads[0].archive),
              (std::set<std::string>{"game_20190509_101500/meta.yml", "game_20190509_101500/minidump.dmp",
                                     "game_20190509_101500/logs/error.log",
                                     "game_20190509_101500/logs/old/system.log"}));
}

TEST_F(CrashFileManagerTest, AnArchiveInMemoryIsPostedWithoutACopyAndAFileAsItIs)
{
    CReceiverProcess receiver(fs::path(m_scratch.path) / "received");
    m_settings.UploadURL = receiver.Url().c_str();
    MakeCrashFolder(kCrash);
    CrashFileManager manager(&m_settings);
    CVlmArray<char> bytes;
    CMemoryFile memory(&bytes, 0, VFS_OPEN_WRITE, false);
    memory.SetName("game.zip");
    ASSERT_TRUE(manager.BuildArchive(kCrash, memory));
    const std::string zipped(bytes.GetData(), size_t(bytes.GetSize()));
    ASSERT_TRUE(manager.PostArchive(memory, "application/zip"));
    // Taken over: the memory file is left with no bytes of its own.
    EXPECT_EQ(bytes.GetSize(), 0);
    EXPECT_EQ(bytes.GetData(), nullptr);
    EXPECT_EQ(manager.GetUploadState(), HTTP_REQUEST_DONE);

    // A file of the file system is read into the post and stays as it is.
    MakeFile("outbox/game.zip", zipped);
    CArchiveFile file("outbox/game.zip", 0, VFS_OPEN_READ);
    ASSERT_TRUE(manager.PostArchive(file, "application/zip"));
    EXPECT_EQ(manager.GetUploadState(), HTTP_REQUEST_DONE);
    EXPECT_EQ(file.GetSize(), int(zipped.size()));

    const auto uploads = receiver.Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    const char* names[] = {"game.zip", "outbox/game.zip"};
    for (size_t i = 0; i < uploads.size(); ++i)
    {
        const cJSON* part =
            cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(uploads[i].record, "parts"), 0);
        EXPECT_EQ(JsonText(part, "filename"), names[i]);
        EXPECT_TRUE(uploads[i].archive == zipped) << names[i];
    }
}

TEST_F(CrashFileManagerTest, BlockedExtensionsStopTheWholeArchive)
{
    struct Case
    {
        const char* file;
        bool blocked;
    };
    const Case cases[] = {
        {"tool.exe", true},         {"tool.EXE", false},
        {"dump.Exe", false},        {"sub/deeper/tool.exe", true},
        {"run.sh", true},           {"archive.tar.sh", true},
        {"setup.MSI", false},       {"notes.sh.txt", false},
        {"logs.old/readme", false}, {"minidump.dmp", false},
        {"no_extension", false},
    };
    CrashFileManager manager(&m_settings);
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string folder = "crashes/case" + std::to_string(n++);
        MakeFile(folder + "/meta.yml");
        MakeFile(folder + "/" + c.file);
        CLogCapture log;
        const std::string archive = Build(manager, folder, !c.blocked);
        const std::string message =
            "Crash directory contains a file with an invalid extension: '" + std::string(c.file) + "'.";
        EXPECT_EQ(log.Count(4096, message.c_str()), c.blocked ? 1 : 0) << c.file;
        EXPECT_EQ(archive.empty(), c.blocked) << c.file << ": a blocked file leaves the output untouched";
    }

    // A blocked file below the top level: Upload fails and nothing reaches the server.
    CReceiverProcess receiver(fs::path(m_scratch.path) / "received");
    m_settings.UploadURL = receiver.Url().c_str();
    CrashFileManager uploader(&m_settings);
    EXPECT_FALSE(uploader.Upload("crashes/case3"));
    EXPECT_EQ(uploader.GetUploadState(), HTTP_REQUEST_FAILED);
    EXPECT_TRUE(receiver.Uploads().empty());
}

// Case counts: upper-case relatives of blocked extensions travel with the dump.
TEST_F(CrashFileManagerTest, UploadKeepsFilesWhoseExtensionOnlyDiffersInCase)
{
    CReceiverProcess receiver(fs::path(m_scratch.path) / "received");
    m_settings.UploadURL = receiver.Url().c_str();
    for (const char* file : {"tool.EXE", "dump.Exe", "minidump.dmp"})
        MakeFile(std::string("crashes/mixed/") + file);
    MakeFile("crashes/lower/minidump.dmp");
    MakeFile("crashes/lower/x.exe");

    CrashFileManager manager(&m_settings);
    ASSERT_TRUE(manager.Upload("crashes/mixed"));
    EXPECT_EQ(manager.GetUploadState(), HTTP_REQUEST_DONE);
    {
        CLogCapture log;
        EXPECT_FALSE(manager.Upload("crashes/lower"));
        EXPECT_EQ(log.Count(4096, "Crash directory contains a file with an invalid extension: 'x.exe'."), 1);
    }
    const auto uploads = receiver.Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(EntryNames(uploads[0].archive),
              (std::set<std::string>{"mixed/tool.EXE", "mixed/dump.Exe", "mixed/minidump.dmp"}));
}

TEST_F(CrashFileManagerTest, UploadRefusesFoldersWithoutFilesOfTheirOwn)
{
    MakeFile("crashes/nested/sub/meta.yml");
    MakeFile("crashes/nested/other/dump.dmp");
    struct Case
    {
        const char* folder;
        const char* message;
    };
    const Case cases[] = {
        {"crashes/missing", "Attempted to upload crash from a non-existant directory: crashes/missing."},
        {"", "Attempted to upload crash from a non-existant directory: ."},
        {"crashes/nested", "No items to upload in crash directory: crashes/nested."},
    };
    m_settings.UploadURL = "http://127.0.0.1:1/never";
    CrashFileManager manager(&m_settings);
    for (const Case& c : cases)
    {
        CLogCapture log;
        EXPECT_FALSE(manager.Upload(c.folder)) << c.folder;
        EXPECT_EQ(log.Count(8192, c.message), 1) << c.folder;
        EXPECT_EQ(manager.GetUploadState(), HTTP_REQUEST_FAILED);
    }
    // The sub-folders alone would have made an archive.
    EXPECT_EQ(EntryNames(Build(manager, "crashes/nested")).size(), 2u);
}

TEST_F(CrashFileManagerTest, EntryCountsByKind)
{
    MakeFile("crashes/x/a.txt");
    MakeFile("crashes/x/b.txt");
    MakeFile("crashes/x/sub/c.txt");
    CrashFileManager manager(&m_settings);
    EXPECT_EQ(manager.HasEntries("crashes/x", 0), 2);
    EXPECT_EQ(manager.HasEntries("crashes/x", 1), 1);
    EXPECT_EQ(manager.HasEntries("crashes/x", 2), 0);
    EXPECT_EQ(manager.HasEntries("crashes/none", 0), 0);
}

TEST_F(CrashFileManagerTest, SizeLimitsOfTheFilesAndOfTheArchive)
{
    CrashFileManager manager(&m_settings);
    // Sparse files: the sum is exactly the limit, then one byte more.
    MakeFile("crashes/big/meta.yml", "");
    fs::resize_file(Native("crashes/big/meta.yml"), 0);
    MakeFile("crashes/big/a.bin", "");
    MakeFile("crashes/big/b.bin", "");
    fs::resize_file(Native("crashes/big/a.bin"), CrashFileManager::kMaxFilesSize / 2);
    fs::resize_file(Native("crashes/big/b.bin"), CrashFileManager::kMaxFilesSize / 2);
    EXPECT_FALSE(Build(manager, "crashes/big").empty());

    MakeFile("crashes/big/one_more.bin", "1");
    CLogCapture log;
    Build(manager, "crashes/big", false);
    EXPECT_EQ(log.Count(4096, "Size of files in crash dump exceeds maximum size."), 1);

    // 49 MiB of noise stays about as large when zipped, beyond the archive limit.
    std::string noise(49u << 20, '\0');
    std::mt19937 random(3);
    for (size_t i = 0; i < noise.size(); i += 4)
    {
        const uint32_t r = random();
        std::memcpy(&noise[i], &r, 4);
    }
    MakeFile("crashes/noisy/noise.bin", noise);
    Build(manager, "crashes/noisy", false);
    EXPECT_EQ(log.Count(4096, "Size of zipped files in crash dump exceeds maximum size."), 1);
}

TEST_F(CrashFileManagerTest, FileThatCannotBeOpenedFailsTheUpload)
{
    // PhysFS refuses names with ':' although the folder listing shows them.
    MakeCrashFolder(kCrash);
    MakeFile(std::string(kCrash) + "/odd:name.txt");
    CReceiverProcess receiver(fs::path(m_scratch.path) / "received");
    m_settings.UploadURL = receiver.Url().c_str();
    CrashFileManager manager(&m_settings);
    CLogCapture log;
    EXPECT_FALSE(manager.Upload(kCrash));
    EXPECT_EQ(log.Count(4096, "Cannot read crash file 'odd:name.txt'"), 1);
    EXPECT_EQ(manager.GetUploadState(), HTTP_REQUEST_FAILED);
    EXPECT_TRUE(receiver.Uploads().empty());
}

// A named pipe (a game's log pipe copied by accident) would block its read for ever: it is left out
// with one line naming it, beside the folder's other entries, and the rest of the folder arrives.
TEST_F(CrashFileManagerTest, NamedPipesAreLeftOutWithOneLineAndTheRestUploads)
{
    MakeCrashFolder(kCrash);
    ASSERT_EQ(mkfifo(Native(std::string(kCrash) + "/game_log.pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(Native(std::string(kCrash) + "/logs/tail.pipe").c_str(), 0600), 0);
    CReceiverProcess receiver(fs::path(m_scratch.path) / "received");
    m_settings.UploadURL = receiver.Url().c_str();
    CrashFileManager manager(&m_settings);
    CLogCapture log;
    ASSERT_TRUE(manager.Upload(kCrash));
    EXPECT_EQ(manager.GetUploadState(), HTTP_REQUEST_DONE);
    EXPECT_EQ(log.Count(4096, "'game_log.pipe'"), 1);
    EXPECT_EQ(log.Count(4096, "'logs/tail.pipe'"), 1);
    EXPECT_EQ(log.Count(4096, ""), 2) << "nothing else is wrong with the folder";
    auto uploads = receiver.Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(EntryNames(uploads[0].archive),
              (std::set<std::string>{"game_20190509_101500/meta.yml", "game_20190509_101500/minidump.dmp",
                                     "game_20190509_101500/logs/error.log",
                                     "game_20190509_101500/logs/old/system.log"}));
}

TEST_F(CrashFileManagerTest, RefusedUploadIsNotADone)
{
    MakeCrashFolder(kCrash);
    CReceiverProcess receiver(fs::path(m_scratch.path) / "received", {"--status", "500"});
    m_settings.UploadURL = receiver.Url().c_str();
    CrashFileManager manager(&m_settings);
    EXPECT_TRUE(manager.Upload(kCrash)) << "the post was handed to the worker";
    EXPECT_EQ(manager.GetUploadState(), HTTP_REQUEST_FAILED);
}

TEST_F(CrashFileManagerTest, DestroyingTheManagerAbortsASlowUpload)
{
    MakeCrashFolder(kCrash);
    CReceiverProcess receiver(fs::path(m_scratch.path) / "received", {"--stall"});
    m_settings.UploadURL = receiver.Url().c_str();
    auto manager = std::make_unique<CrashFileManager>(&m_settings);
    ASSERT_TRUE(manager->Upload(kCrash));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(manager->GetClient().IsRunning());
    const auto start = std::chrono::steady_clock::now();
    manager.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(CrashFileManagerTest, LatestFolderAndOldCrashData)
{
    const auto now = fs::file_time_type::clock::now();
    const auto daysAgo = [&](int days) { return now - std::chrono::hours(24 * days); };
    for (const char* name : {"a", "b", "c", "d"})
        MakeFile(std::string("crashes/") + name + "/dump.dmp");
    for (const char* name : {"a", "b", "c"})
        MakeFile(std::string("crashes/") + name + "/meta.yml");
    fs::last_write_time(Native("crashes/a/meta.yml"), daysAgo(3));
    fs::last_write_time(Native("crashes/b/meta.yml"), now - std::chrono::seconds(5));
    // Ahead of the clock, so c stays fresh however long the test takes to reach the deletion.
    fs::last_write_time(Native("crashes/c/meta.yml"), now + std::chrono::hours(1));
    fs::last_write_time(Native("crashes/d"), daysAgo(30));
    fs::last_write_time(Native("crashes/a"), daysAgo(3));
    fs::last_write_time(Native("crashes/b"), daysAgo(1));
    fs::last_write_time(Native("crashes/c"), daysAgo(1));

    CrashFileManager manager(&m_settings);
    EXPECT_TRUE(manager.HasCrashFolders());
    // b and c share the latest time: the one listed first wins.
    TVfsFileList listed;
    ListDirectories("crashes", listed);
    const std::string first = std::find(listed.begin(), listed.end(), CString("b")) <
                                      std::find(listed.begin(), listed.end(), CString("c"))
                                  ? "b"
                                  : "c";
    EXPECT_EQ(manager.FindLatestCrashFolder("crashes/"), "crashes/" + first);
    EXPECT_EQ(manager.FindLatestCrashFolder(""), "");
    EXPECT_EQ(manager.FindLatestCrashFolder("crashes/a"), "") << "no sub-folders";

    // Only a meta.yml older than the limit deletes a folder; d has none, c is fresh.
    EXPECT_EQ(manager.DeleteOldCrashData(1), 1);
    EXPECT_FALSE(fs::exists(Native("crashes/a")));
    EXPECT_EQ(manager.DeleteOldCrashData(0), 1);
    EXPECT_FALSE(fs::exists(Native("crashes/b")));
    EXPECT_TRUE(fs::exists(Native("crashes/c")));
    EXPECT_TRUE(fs::exists(Native("crashes/d")));
}

TEST_F(CrashFileManagerTest, UploadLatestCrashNeedsFoldersAndAUrl)
{
    CrashFileManager noFolders(&m_settings);
    EXPECT_FALSE(noFolders.HasCrashFolders());
    EXPECT_FALSE(noFolders.UploadLatestCrash());

    MakeCrashFolder("crashes/game_1");
    {
        CLogCapture log;
        CrashFileManager manager(&m_settings);
        EXPECT_FALSE(manager.UploadLatestCrash());
        EXPECT_EQ(log.Count(8192, "No URL provided to upload Crash Dumps!"), 1);
    }
    CReceiverProcess receiver(fs::path(m_scratch.path) / "received");
    m_settings.UploadURL = receiver.Url().c_str();
    CrashFileManager manager(&m_settings);
    EXPECT_TRUE(manager.UploadLatestCrash());
    EXPECT_EQ(manager.GetUploadState(), HTTP_REQUEST_DONE);
    auto uploads = receiver.Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(JsonText(cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(uploads[0].record, "parts"), 0),
                       "filename"),
              "game_1.zip");
}
} // namespace
