/*
 * Follows crash folders through CrashFileManager, from files in the write directory to the archive
 * a receiver process stores. Tests lay out a folder, zip it into memory with BuildArchive or send
 * it with Upload, and judge the result by the upload state, the captured log lines and the entries
 * python finds in the zip. UploadURL is filled in before the manager that uploads is created.
 * Upload can return while the worker is still posting, so a test asks GetUploadState for the
 * outcome before it reads the receiver's uploads.
 */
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
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace
{
namespace fs = std::filesystem;

// The last part of the path names both the archive, game_20190509_101500.zip, and the top folder
// inside it.
constexpr const char* kCrash = "crashes/game_20190509_101500";

// The user folder of a started virtual file system is the write directory, as in the program.
class CrashFileManagerTest : public VfsTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, since the files the tests write need its user folder. The
        // name and version set afterwards are what arrives as the agent "Tollbeck/0.0.0".
        VfsTest::SetUp();
        m_settings.AppName = "Tollbeck";
        m_settings.AppVersion = "0.0.0";
    }

    // The host path of a file in the user folder, for calls that go round the virtual file system:
    // setting times, resizing, deleting and making pipes.
    fs::path Native(const std::string& path) const { return fs::path(user.path) / path; }
    void MakeFile(const std::string& path, const std::string& content = "x") { user.Write(path, content); }

    void MakeCrashFolder(const std::string& folder)
    {
        // The content is varied but the same on each run: i = 1 gives 2654435761 >> 13 = 324027,
        // whose low byte is 187. A dump of zeros would shrink to almost nothing in the zip.
        std::string dump(200000, '\0');
        for (size_t i = 0; i < dump.size(); ++i)
            dump[i] = char((i * 2654435761u) >> 13);
        MakeFile(folder + "/meta.yml", "app: Tollbeck\nversion: 0.0.0\n");
        MakeFile(folder + "/minidump.dmp", dump);
        MakeFile(folder + "/logs/error.log", "error line\n");
        // Two levels down, so that an archive which took in only the first sub-folder level would
        // be noticed.
        MakeFile(folder + "/logs/old/system.log", "system line\n");
    }

    // BuildArchive into memory; the archive's bytes, or "" when it failed.
    std::string Build(CrashFileManager& manager, const std::string& folder, bool expectOk = true)
    {
        CVlmArray<char> bytes;
        CMemoryFile out(&bytes, 0, 1, false);
        EXPECT_EQ(manager.BuildArchive(folder.c_str(), out), expectOk) << folder;
        // Returns whatever reached the output and does not clear it after a failure. An empty
        // string from a failed build therefore shows that nothing had been written.
        return std::string(bytes.GetData(), size_t(bytes.GetSize()));
    }

    // The entry names of an archive, as python's zipfile reads them after testing every CRC.
    std::set<std::string> EntryNames(const std::string& archive)
    {
        const fs::path zip = fs::path(m_scratch.path) / "check.zip",
                       names = fs::path(m_scratch.path) / "names.txt";
        std::ofstream(zip, std::ios::binary) << archive;
        // chr(10) is the newline, written without a backslash that C++ and the shell would each
        // interpret in their own way.
        const std::string command = "python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                                    "assert z.testzip() is None; print(chr(10).join(z.namelist()))\" '" +
                                    zip.string() + "' > '" + names.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        // A set ignores the order of the entries, which depends on the folder listing, and would
        // also hide an entry stored twice.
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
    // Built separately before the upload. The byte comparison further down holds only because
    // zipping an unchanged folder twice gives identical archives.
    const std::string expected = Build(manager, kCrash);
    // The trailing slash must not change the names: the last part of the path still has to be
    // found, or the file name checked below would come out empty.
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
    // Entry names start at the crash folder itself, without "crashes/", and keep the sub-folders
    // below it.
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
    // The name given here is the one the server sees as the part's filename.
    memory.SetName("game.zip");
    ASSERT_TRUE(manager.BuildArchive(kCrash, memory));
    // Copied before the post, because PostArchive empties the array and there would be nothing
    // left to compare with or to write to the outbox.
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
    // The size can still be read and is unchanged, in contrast to the memory file, whose bytes
    // went into the post.
    EXPECT_EQ(file.GetSize(), int(zipped.size()));

    const auto uploads = receiver.Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    // In the order of the two posts. The whole name of the file is sent, folder included, and not
    // just its last part.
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
    // The text after the last dot of the file's own name decides, with case counting.
    // "archive.tar.sh" ends in sh and is blocked, while "notes.sh.txt" ends in txt and passes. In
    // "logs.old/readme" the dot belongs to the folder, so the file has no extension at all.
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
        // Each row gets a folder of its own, numbered from 0, so a blocked file cannot affect the
        // next row. The folders stay, and one of them is uploaded after the loop.
        const std::string folder = "crashes/case" + std::to_string(n++);
        MakeFile(folder + "/meta.yml");
        MakeFile(folder + "/" + c.file);
        CLogCapture log;
        const std::string archive = Build(manager, folder, !c.blocked);
        // The message names the file relative to the crash folder, such as 'sub/deeper/tool.exe',
        // so that it can be found there.
        const std::string message =
            "Crash directory contains a file with an invalid extension: '" + std::string(c.file) + "'.";
        EXPECT_EQ(log.Count(4096, message.c_str()), c.blocked ? 1 : 0) << c.file;
        EXPECT_EQ(archive.empty(), c.blocked) << c.file << ": a blocked file leaves the output untouched";
    }

    // A blocked file below the top level: Upload fails and nothing reaches the server.
    CReceiverProcess receiver(fs::path(m_scratch.path) / "received");
    m_settings.UploadURL = receiver.Url().c_str();
    CrashFileManager uploader(&m_settings);
    // case3 comes from the fourth row, "sub/deeper/tool.exe", two folders below the top.
    EXPECT_FALSE(uploader.Upload("crashes/case3"));
    // The state has to read as failed even though no request was ever posted.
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
    // A harmless dump lies beside the blocked file, so the refusal below shows that the whole
    // folder is held back and not just x.exe.
    MakeFile("crashes/lower/minidump.dmp");
    MakeFile("crashes/lower/x.exe");

    CrashFileManager manager(&m_settings);
    ASSERT_TRUE(manager.Upload("crashes/mixed"));
    EXPECT_EQ(manager.GetUploadState(), HTTP_REQUEST_DONE);
    {
        CLogCapture log;
        // The same manager is used again after a finished upload: the earlier success must not
        // carry over into this result.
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
    // Both files lie in sub-folders, so the folder itself holds none.
    MakeFile("crashes/nested/sub/meta.yml");
    MakeFile("crashes/nested/other/dump.dmp");
    struct Case
    {
        const char* folder;
        const char* message;
    };
    // The empty path is treated as a missing folder, and its message ends in ": ." because the
    // name between them is empty.
    const Case cases[] = {
        {"crashes/missing", "Attempted to upload crash from a non-existant directory: crashes/missing."},
        {"", "Attempted to upload crash from a non-existant directory: ."},
        {"crashes/nested", "No items to upload in crash directory: crashes/nested."},
    };
    // Upload returns true once a post is handed to the worker, even when it fails later. A false
    // result below therefore shows that the folder was turned down before this address was tried.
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
    // Kind 0 counts files and kind 1 folders, both only directly inside the folder: a.txt and
    // b.txt make 2, sub makes 1, and c.txt is not counted.
    EXPECT_EQ(manager.HasEntries("crashes/x", 0), 2);
    EXPECT_EQ(manager.HasEntries("crashes/x", 1), 1);
    // Neither a kind beyond those two nor a missing folder is an error; both simply count nothing.
    EXPECT_EQ(manager.HasEntries("crashes/x", 2), 0);
    EXPECT_EQ(manager.HasEntries("crashes/none", 0), 0);
}

// Within the limits on the files' sizes (256 MiB) and on the archive's (48 MiB) the upload sends
// what fits: never meta.yml, exception.txt or the player's description are left out, wherever the
// listing finds them, and each file left out is logged and named in files_left_out.txt.
struct SSizeCase
{
    const char* what;
    // Each file and its size; noise when noisy (it stays as large zipped), else zeros (sparse).
    struct SFile
    {
        // Relative to the crash folder, and may contain a sub-folder.
        const char* name;
        uint64_t size;
        bool noisy;
    };
    std::vector<SFile> files;
    // How many are left out, each one of these, for which limit ("files" or "archive").
    size_t leftOutCount;
    // Holds more names than leftOutCount where the choice may depend on the listing order; the
    // test then accepts any of them.
    std::set<std::string> mayLeaveOut;
    const char* limit;
};

// Typed as 64 bits, so that the products with it are computed in 64 bits too.
const uint64_t kMiB = uint64_t(1) << 20;
// Two files of this size, 128 MiB each, meet the limit exactly, so a single further byte is enough
// to exceed it.
const uint64_t kHalf = CrashFileManager::kMaxFilesSize / 2;

// In the fourth row the big files take 200 + 56 = 256 MiB, exactly the limit, and the two
// descriptions add 200 bytes. One big file must go although the descriptions are listed after
// them, so their room has to be set aside beforehand. In the last row 30 + 20 = 50 MiB of noise
// passes the limit on files but not the 48 MiB for the archive. Dropping the larger file leaves
// about 20 MiB, which fits.
const SSizeCase kSizeCases[] = {
    {"files adding up to exactly the limit are sent whole",
     {{"meta.yml", 0, false}, {"a.bin", kHalf, false}, {"b.bin", kHalf, false}},
     0,
     {},
     ""},
    {"one byte more leaves one file out",
     {{"meta.yml", 0, false}, {"a.bin", kHalf, false}, {"b.bin", kHalf, false}, {"one_more.bin", 1, false}},
     1,
     {"a.bin", "b.bin", "one_more.bin"},
     "files"},
    {"a dump over the limit is left out and the descriptions are sent",
     {{"meta.yml", 100, false},
      {"exception.txt", 2000, false},
      {"user_crash_report.txt", 50, false},
      {"minidump.dmp", 300 * kMiB, false},
      {"logs/error.log", 10, false}},
     1,
     {"minidump.dmp"},
     "files"},
    {"the descriptions are kept room for wherever they are listed",
     {{"big_a.bin", 200 * kMiB, false},
      {"big_b.bin", 56 * kMiB, false},
      {"meta.yml", 100, false},
      {"user_crash_report.txt", 100, false}},
     1,
     {"big_a.bin", "big_b.bin"},
     "files"},
    {"an archive over its limit leaves out the largest files until it fits",
     {{"meta.yml", 100, false},
      {"exception.txt", 2000, false},
      {"noise_a.bin", 30 * kMiB, true},
      {"noise_b.bin", 20 * kMiB, true},
      {"logs/error.log", 10, false}},
     1,
     {"noise_a.bin"},
     "archive"},
};

TEST_F(CrashFileManagerTest, AFolderOverTheLimitsSendsWhatFitsAndNamesTheRest)
{
    // As long as the largest noisy file; shorter ones take a piece from its start. The size is a
    // multiple of four, so the four-byte copies below end exactly at its end.
    std::string noise(30 * kMiB, '\0');
    // A fixed seed gives the same noise, and so the same archive sizes, on every run.
    std::mt19937 random(3);
    for (size_t i = 0; i < noise.size(); i += 4)
    {
        const uint32_t r = random();
        std::memcpy(&noise[i], &r, 4);
    }
    CrashFileManager manager(&m_settings);
    for (const SSizeCase& c : kSizeCases)
    {
        SCOPED_TRACE(c.what);
        // All cases share one folder, and files left from the previous case would be counted and
        // sent with the next.
        fs::remove_all(Native("crashes/big"));
        for (const SSizeCase::SFile& file : c.files)
        {
            if (file.noisy)
                MakeFile(std::string("crashes/big/") + file.name, noise.substr(0, file.size));
            else
            {
                MakeFile(std::string("crashes/big/") + file.name, "");
                // Growing an empty file makes it read as zeros without writing them, which keeps a
                // 300 MiB dump cheap. resize_file needs the file to exist, hence the empty one
                // made first.
                fs::resize_file(Native(std::string("crashes/big/") + file.name), file.size);
            }
        }
        // Starts after the files are made, so the messages counted below come from the build.
        CLogCapture log;
        const std::string archive = Build(manager, "crashes/big");
        EXPECT_LE(archive.size(), CrashFileManager::kMaxArchiveSize);
        std::map<std::string, std::string> entries;
        for (const auto& entry : ReadArchiveEntries(archive, m_scratch.path))
            entries.insert(entry);
        const auto noted = entries.find("big/files_left_out.txt");
        // Without the note this is an empty text, in which no file name is found; that is what the
        // check on sent files expects when nothing was left out.
        const std::string note = noted == entries.end() ? "" : noted->second;
        uint64_t sent = 0;
        size_t leftOut = 0;
        for (const SSizeCase::SFile& file : c.files)
        {
            const bool isSent = entries.count(std::string("big/") + file.name) > 0;
            // Adds up the sizes before zipping, since the limit on the files applies to those and
            // not to their share of the archive.
            sent += isSent ? file.size : 0;
            if (isSent)
            {
                EXPECT_EQ(note.find(std::string(file.name) + ": "), std::string::npos) << note;
                continue;
            }
            ++leftOut;
            EXPECT_EQ(c.mayLeaveOut.count(file.name), 1u) << file.name << " is left out";
            // For the dump the note has to contain "minidump.dmp: 314572800 bytes, over the limit
            // of ", the size being 300 * 1048576.
            EXPECT_NE(note.find(std::string(file.name) + ": " + std::to_string(file.size) +
                                " bytes, over the limit of "),
                      std::string::npos)
                << note;
            const std::string logged = std::string("Crash file '") + file.name + "' (" +
                                       std::to_string(file.size) + " bytes) is left out of the upload: ";
            EXPECT_EQ(log.Count(4096, logged.c_str()), 1);
        }
        EXPECT_EQ(leftOut, c.leftOutCount);
        EXPECT_LE(sent, CrashFileManager::kMaxFilesSize);
        // In the dump case 5 files less 1 left out, plus the note, make 5 entries; when nothing is
        // left out there must be no note either.
        EXPECT_EQ(entries.size(), c.files.size() - leftOut + (leftOut ? 1 : 0))
            << "the sent files and the note";
        if (leftOut)
        {
            EXPECT_TRUE(
                note.starts_with("Files of the crash folder left out of this upload for its size limits:\n"))
                << note;
            // The two limits are worded differently in the note, so this tells whether the right
            // one was given as the reason.
            const std::string limit = std::string(c.limit) == "files"
                                          ? " bytes for the crash folder's files\n"
                                          : " bytes for the archive\n";
            EXPECT_NE(note.find(limit), std::string::npos) << note;
        }
        // These words belong to the message for an archive that cannot be made to fit, which the
        // next test provokes.
        EXPECT_EQ(log.Count(4096, "exceeds maximum size"), 0) << "the folder is not refused";
    }
}

// An archive over its limit with the files that must be sent alone (a trace of 49 MiB) is refused.
TEST_F(CrashFileManagerTest, AnArchiveThatCannotBeMadeToFitIsRefused)
{
    // Random bytes do not get smaller when zipped, so 49 MiB stays above the 48 MiB for the
    // archive while far below the 256 MiB for the files. Dropping the file would solve it, but
    // exception.txt must be sent.
    std::string noise(49 * kMiB, '\0');
    std::mt19937 random(4);
    for (size_t i = 0; i < noise.size(); i += 4)
    {
        const uint32_t r = random();
        std::memcpy(&noise[i], &r, 4);
    }
    MakeFile("crashes/noisy/exception.txt", noise);
    CrashFileManager manager(&m_settings);
    CLogCapture log;
    Build(manager, "crashes/noisy", false);
    EXPECT_EQ(log.Count(4096, "Size of zipped files in crash dump exceeds maximum size."), 1);
}

TEST_F(CrashFileManagerTest, FileThatCannotBeOpenedFailsTheUpload)
{
    // PhysFS refuses names with ':' although the folder listing shows them.
    MakeCrashFolder(kCrash);
    // Added to a folder that uploads well without it, so this name alone causes the failure.
    MakeFile(std::string(kCrash) + "/odd:name.txt");
    CReceiverProcess receiver(fs::path(m_scratch.path) / "received");
    m_settings.UploadURL = receiver.Url().c_str();
    CrashFileManager manager(&m_settings);
    CLogCapture log;
    // A file that cannot be read fails the whole upload, unlike a named pipe or a file over the
    // size limits, which is left out while the rest is sent.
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
    // Made through the host path, as MakeFile only writes ordinary files. Nothing opens the other
    // end, so opening the pipe for reading in the usual way would wait without end.
    ASSERT_EQ(mkfifo(Native(std::string(kCrash) + "/game_log.pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(Native(std::string(kCrash) + "/logs/tail.pipe").c_str(), 0600), 0);
    CReceiverProcess receiver(fs::path(m_scratch.path) / "received");
    m_settings.UploadURL = receiver.Url().c_str();
    CrashFileManager manager(&m_settings);
    CLogCapture log;
    ASSERT_TRUE(manager.Upload(kCrash));
    EXPECT_EQ(manager.GetUploadState(), HTTP_REQUEST_DONE);
    EXPECT_EQ(log.Count(4096, "'game_log.pipe'"), 1);
    // In a sub-folder the line gives the path from the crash folder, so pipes of the same name can
    // be told apart.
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
    // The return value tells only that the post was started. The server's 500 comes in later, so
    // whoever needs to know about delivery has to ask for the state.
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
    // Upload has returned while the post is still held by the stalled server. Without this check a
    // transfer that had already ended would make the timing below meaningless.
    ASSERT_TRUE(manager->GetClient().IsRunning());
    const auto start = std::chrono::steady_clock::now();
    manager.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(CrashFileManagerTest, LatestFolderAndOldCrashData)
{
    // One reading of the clock serves for all the times, so that b and c get exactly equal ones.
    const auto now = fs::file_time_type::clock::now();
    const auto daysAgo = [&](int days) { return now - std::chrono::hours(24 * days); };
    for (const char* name : {"a", "b", "c", "d"})
        MakeFile(std::string("crashes/") + name + "/dump.dmp");
    // d gets no meta.yml, which is what keeps it from being deleted later.
    for (const char* name : {"a", "b", "c"})
        MakeFile(std::string("crashes/") + name + "/meta.yml");
    fs::last_write_time(Native("crashes/a/meta.yml"), daysAgo(3));
    fs::last_write_time(Native("crashes/b/meta.yml"), now - std::chrono::seconds(5));
    // Ahead of the clock, so c stays fresh however long the test takes to reach the deletion.
    fs::last_write_time(Native("crashes/c/meta.yml"), now + std::chrono::hours(1));
    // The folder times are set last, since creating a file in a folder updates the folder's own
    // time. They decide which folder is the latest, while the times of meta.yml decide what is
    // deleted: d is 30 days old as a folder and still survives.
    fs::last_write_time(Native("crashes/d"), daysAgo(30));
    fs::last_write_time(Native("crashes/a"), daysAgo(3));
    fs::last_write_time(Native("crashes/b"), daysAgo(1));
    fs::last_write_time(Native("crashes/c"), daysAgo(1));

    CrashFileManager manager(&m_settings);
    EXPECT_TRUE(manager.HasCrashFolders());
    // b and c share the latest time: the one listed first wins.
    TVfsFileList listed;
    // The order of a listing is not fixed, so the expected winner is taken from the same listing
    // instead of being written down.
    ListDirectories("crashes", listed);
    const std::string first = std::find(listed.begin(), listed.end(), CString("b")) <
                                      std::find(listed.begin(), listed.end(), CString("c"))
                                  ? "b"
                                  : "c";
    // This comes before the deletions, which remove b. The slash at the end of the argument is not
    // doubled in the result: "crashes/" gives "crashes/b" or "crashes/c".
    EXPECT_EQ(manager.FindLatestCrashFolder("crashes/"), "crashes/" + first);
    EXPECT_EQ(manager.FindLatestCrashFolder(""), "");
    EXPECT_EQ(manager.FindLatestCrashFolder("crashes/a"), "") << "no sub-folders";

    // Only a meta.yml older than the limit deletes a folder; d has none, c is fresh.
    EXPECT_EQ(manager.DeleteOldCrashData(1), 1);
    EXPECT_FALSE(fs::exists(Native("crashes/a")));
    // With a limit of 0 days the 5 seconds of b are already too old, while the time of c still
    // lies ahead of the clock.
    EXPECT_EQ(manager.DeleteOldCrashData(0), 1);
    EXPECT_FALSE(fs::exists(Native("crashes/b")));
    EXPECT_TRUE(fs::exists(Native("crashes/c")));
    EXPECT_TRUE(fs::exists(Native("crashes/d")));
}

TEST_F(CrashFileManagerTest, UploadLatestCrashNeedsFoldersAndAUrl)
{
    // Has to run before the first crash folder is made, while there is nothing to find.
    CrashFileManager noFolders(&m_settings);
    EXPECT_FALSE(noFolders.HasCrashFolders());
    EXPECT_FALSE(noFolders.UploadLatestCrash());

    MakeCrashFolder("crashes/game_1");
    {
        CLogCapture log;
        CrashFileManager manager(&m_settings);
        // A folder exists by now but UploadURL has not been set, so the missing address alone
        // causes the refusal and its message.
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
    // The file name shows that the latest folder was picked, without its path having been passed
    // in.
    EXPECT_EQ(JsonText(cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(uploads[0].record, "parts"), 0),
                       "filename"),
              "game_1.zip");
}
} // namespace
