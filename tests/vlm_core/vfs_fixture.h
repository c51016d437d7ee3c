// Test helper: a started virtual file system whose user folder and write directory is a fresh
// temporary folder, as the program's start-up leaves it.
#pragma once

#include "temp_folder.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class VfsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string option = "-userdir=" + user.path;
        std::vector<char*> argv = {const_cast<char*>("tollbeck"), option.data()};
        CreateCommandLine(static_cast<int>(argv.size()), argv.data());
        ASSERT_TRUE(InitVirtualFileSystem());
        userDir = SetupVfsUserDirectory("Tollbeck");
        ASSERT_EQ(userDir, user.path + "/");
    }
    void TearDown() override
    {
        ShutdownVirtualFileSystem();
        DeleteCommandLine();
    }

    CTempFolder user;
    CString userDir;
};
