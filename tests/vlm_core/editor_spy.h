// Test helper: a small script in place of the external editor that the logger opens files in; it
// writes the arguments it was started with, one a line, into a file of its own folder.
#pragma once

#include "temp_folder.h"
#include "vlm_core/vlm_log.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

class CEditorSpy
{
public:
    // With a postfix holding '$', the logger passes the line after the file as that argument.
    explicit CEditorSpy(const char* postfix = nullptr)
    {
        const std::string record = folder.path + "/" + kRecord;
        // Written whole and then renamed, so that a reader never sees half of it.
        script = folder.Write("editor.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".tmp' && mv '" +
                                               record + ".tmp' '" + record + "'\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        GetLogger()->SetEditor(script.c_str());
        if (postfix)
            GetLogger()->SetEditorPostfix(postfix);
    }
    ~CEditorSpy()
    {
        GetLogger()->SetEditor("");
        GetLogger()->SetEditorPostfix("");
    }

    // The arguments of the start, one a line; empty when the script did not run within five seconds.
    std::string WaitForArguments() const
    {
        const std::string record = folder.path + "/" + kRecord;
        for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return folder.Read(kRecord);
    }

    CTempFolder folder;
    std::string script;

private:
    static constexpr const char* kRecord = "args.txt";
};
