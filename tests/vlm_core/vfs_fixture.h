// Test helper: a started virtual file system whose user folder and write directory is a fresh
// temporary folder, as the program's start-up leaves it.
#pragma once

#include "temp_folder.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Starts the file system with the folder as user folder; the user directory it set up, or empty.
inline CString StartTestVfs(const CTempFolder& user)
{
    std::string option = "-userdir=" + user.path;
    std::vector<char*> argv = {const_cast<char*>("tollbeck"), option.data()};
    CreateCommandLine(static_cast<int>(argv.size()), argv.data());
    if (!InitVirtualFileSystem())
        return CString();
    return SetupVfsUserDirectory("Tollbeck");
}

inline void StopTestVfs()
{
    ShutdownVirtualFileSystem();
    DeleteCommandLine();
}

class VfsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        userDir = StartTestVfs(user);
        ASSERT_EQ(userDir, user.path + "/");
    }
    void TearDown() override { StopTestVfs(); }

    CTempFolder user;
    CString userDir;
};
