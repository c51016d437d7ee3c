// Test helper: runs scripts/crash_receiver.py on 127.0.0.1 with a free port and reads what it stored.
#pragma once
#include "tests/test_paths.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// POSIX leaves this declaration to the program. Passing it on gives the child the environment of
// the test process.
extern char** environ;

// Ties the receiver's process, its output pipe and the parsed records to one scope. The
// constructor blocks until the child prints its port or closes its output, so Url() can be used as
// soon as the object exists.
class CReceiverProcess
{
public:
    // Starts the receiver storing into `directory`; extra arguments such as "--status", "500".
    explicit CReceiverProcess(const std::filesystem::path& directory, std::vector<std::string> extra = {})
        : m_directory(directory)
    {
        std::vector<std::string> args = {
            "python3", SourcePath("/scripts/crash_receiver.py"), "--dir", directory.string(), "--port", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        // The pointers lead into the strings of args, so args must not change from here until the
        // spawn; the list has to end with a null pointer.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        int out[2];
        // On an early return the members keep their defaults: Port() is 0 and the destructor finds
        // nothing to end or close.
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // The result is an error number, and m_pid cannot be relied on after a failure. It is set
        // back to -1 because the read below and the destructor go by m_pid > 0.
        if (posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its copy of the write end. With it open, fgets would never see the
        // end of the pipe if the child died without printing a port.
        close(out[1]);
        m_stdout = fdopen(out[0], "r");
        char line[64] = {};
        // A line "40123\n" becomes port 40123; without a line the port stays 0, which a test can
        // check for.
        if (m_pid > 0 && m_stdout && fgets(line, sizeof(line), m_stdout))
            m_port = std::atoi(line);
    }

    ~CReceiverProcess()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            int status = 0;
            // Waiting after the signal reaps the child and makes sure that its port is released
            // when the destructor returns.
            waitpid(m_pid, &status, 0);
        }
        if (m_stdout)
            fclose(m_stdout);
        for (SUpload& u : m_uploads)
            cJSON_Delete(u.record);
    }

    int Port() const { return m_port; }
    std::string Url(const std::string& path = "/upload") const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    // The stored uploads, oldest first: archive bytes and the record of the request.
    struct SUpload
    {
        std::string archive;
        cJSON* record = nullptr;
    };
    std::vector<SUpload> Uploads()
    {
        // The records handed out by an earlier call are freed here. A returned vector copies the
        // pointers, not the JSON, so its records are valid only until the next call or the end of
        // this object.
        for (SUpload& u : m_uploads)
            cJSON_Delete(u.record);
        m_uploads.clear();
        // Files are looked up from upload-0001 onwards, and the first number without a .json ends
        // the list.
        for (int n = 1;; ++n)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "upload-%04d", n);
            std::ifstream json(m_directory / (std::string(name) + ".json"), std::ios::binary);
            if (!json)
                break;
            const std::string text((std::istreambuf_iterator<char>(json)), {});
            std::ifstream zip(m_directory / (std::string(name) + ".zip"), std::ios::binary);
            m_uploads.push_back(
                {std::string((std::istreambuf_iterator<char>(zip)), {}), cJSON_Parse(text.c_str())});
        }
        return m_uploads;
    }

private:
    std::filesystem::path m_directory;
    pid_t m_pid = -1;
    FILE* m_stdout = nullptr;
    int m_port = 0;
    std::vector<SUpload> m_uploads;
};

// The entries of an archive, in order, each with its content when it is text (.txt or .yml), as
// python's zipfile reads them after testing every CRC; empty when the archive is unsound.
inline std::vector<std::pair<std::string, std::string>>
ReadArchiveEntries(const std::string& archive, const std::filesystem::path& scratch)
{
    const std::filesystem::path zip = scratch / "read.zip", listing = scratch / "read.json";
    // The temporary stream closes at the end of this statement, so the whole archive is on disk
    // before python opens it.
    std::ofstream(zip, std::ios::binary) << archive;
    const std::string command =
        "python3 -c \"import sys,json,zipfile; z=zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; "
        "print(json.dumps([[n, z.read(n).decode('latin-1') if n.endswith(('.txt','.yml')) else ''] "
        "for n in z.namelist()]))\" '" +
        zip.string() + "' > '" + listing.string() + "'";
    std::vector<std::pair<std::string, std::string>> entries;
    // A failed assertion or an unreadable zip gives python a non-zero exit code, and the caller
    // gets the empty list.
    if (std::system(command.c_str()) != 0)
        return entries;
    std::ifstream in(listing, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    cJSON* list = cJSON_Parse(text.c_str());
    // A listing that does not parse gives a null list and skips the loop. The texts are copied
    // into strings, so the tree can be deleted afterwards.
    for (const cJSON* entry = list ? list->child : nullptr; entry; entry = entry->next)
        entries.emplace_back(cJSON_GetArrayItem(entry, 0)->valuestring,
                             cJSON_GetArrayItem(entry, 1)->valuestring);
    cJSON_Delete(list);
    return entries;
}

// A text field of a record, "<null>" when it is absent or not a text.
inline std::string JsonText(const cJSON* object, const char* key)
{
    // cJSON_IsString is false for a null item as well, so a missing key needs no check of its own.
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    return cJSON_IsString(item) ? item->valuestring : "<null>";
}
