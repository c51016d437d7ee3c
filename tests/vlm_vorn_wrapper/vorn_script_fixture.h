// Test helper: the wrapper started afresh over a temporary user folder on the scripted offline
// library, a clock for the login and social waits that moves on by itself, and a configuration
// folder of the test's own, so no test reads the machine's launcher session.
#pragma once

#include "platform/vorn_api/vorn_api_script.h"
#include "tests/platform/scoped_env.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_vorn_wrapper/vorn_login.h"
#include "vlm_vorn_wrapper/vorn_wait.h"
#include "vlm_vorn_wrapper/vorn_wrapper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// Whole milliseconds, so that the seconds a wait reports come out exact.
inline long long g_vornTestMilliseconds = 0;

inline double VornTestNow()
{
    return static_cast<double>(g_vornTestMilliseconds) / 1000.0;
}

inline void VornTestSleep(int milliseconds)
{
    g_vornTestMilliseconds += milliseconds;
}

constexpr SVornWaitClock kVornTestClock = {VornTestNow, VornTestSleep};

class VornScriptTest : public VfsTest
{
protected:
    void SetUp() override
    {
        StartScripting();
        std::uint8_t block[kVornParameterBlockSize] = {};
        block[kVornParameterSandbox] = 1;
        handle = wrapper.Initialise(block);
    }
    void TearDown() override
    {
        CVornLogin::DestroyInstance();
        MakeOffline();
        VornScript_Reset();
        VORN_Shutdown(handle);
        SetVornWaitClock(nullptr);
        VfsTest::TearDown();
    }

    // The user folder, scripting afresh and the test clock, with the wrapper not started.
    void StartScripting()
    {
        VfsTest::SetUp();
        VornScript_Reset();
        g_vornTestMilliseconds = 0;
        SetVornWaitClock(&kVornTestClock);
    }

    // The command line of the test: the user folder and the options ("-name=value").
    void SetCommandLine(std::initializer_list<const char*> options)
    {
        std::string userOption = "-userdir=" + user.path;
        std::vector<std::string> words = {"game", userOption};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        CreateCommandLine(static_cast<int>(argv.size()), argv.data());
    }

    // Puts the wrapper back to Offline with no answer awaited.
    void MakeOffline()
    {
        if (wrapper.GetState() != VORN_STATE_OFFLINE)
        {
            const VORN_Result offline{"offline", 0, nullptr};
            VornWrapper::OnLoginCallback(handle, &wrapper, &offline);
        }
        wrapper.Logout();
    }

    void MakeLoggedIn()
    {
        const VORN_Result success{nullptr, 1, nullptr};
        VornWrapper::OnLoginCallback(handle, &wrapper, &success);
    }

    // Runs the library's results a few times, enough for a chain of answers.
    void Pump(int passes = 8)
    {
        for (int pass = 0; pass < passes; ++pass)
            VORN_RunCallbacks(handle);
    }

    static SVornScriptAnswer Success(std::vector<std::string> texts = {}, std::vector<int> values = {})
    {
        SVornScriptAnswer answer;
        answer.texts = std::move(texts);
        answer.values = std::move(values);
        return answer;
    }

    static SVornScriptAnswer Failure(const char* text)
    {
        SVornScriptAnswer answer;
        answer.success = false;
        answer.text = text;
        return answer;
    }

    CTempFolder config;
    ScopedEnv configHome{"XDG_CONFIG_HOME", config.path.c_str()};
    VornWrapper& wrapper = VornWrapper::GetInstance();
    VORN_Handle handle = 0;
};
