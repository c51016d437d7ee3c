/*
 * Exercises the wrapper from both sides: some tests call its static callbacks directly with
 * hand-made results, while others make requests and pump VORN_RunCallbacks until the offline
 * library answers. State, account flags and log lines are read back from the wrapper, and a
 * recording listener shows what was announced. Because the wrapper is one process-wide instance,
 * whatever a test changes in it would reach the next one, so the fixture registers its listener
 * after the start and undoes the login state before shutting the handle down.
 */
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_core/console_command.h"
#include "vlm_vorn_wrapper/vorn_file_io.h"
#include "vlm_vorn_wrapper/vorn_filestorage_client.h"
#include "vlm_vorn_wrapper/vorn_wrapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace
{
// Keeps every notification in arrival order, so comparing a whole vector checks the outcome and
// the number of calls at once: {false} means exactly one failure.
struct CRecordingListener : IVornWrapperListener
{
    void OnLoginResult(const VORN_Result& result) override { logins.push_back(result.success == 1); }
    void OnLoggedOut(int reason) override { logouts.push_back(reason); }
    void OnAccountConnections(bool success, const CString& text) override
    {
        connections.push_back(success);
        lastText = text;
    }
    void OnSocialProfileRetrieved(bool success, const CString& text) override
    {
        profiles.push_back(success);
        lastText = text;
    }
    void OnSocialConnected(const VORN_Result& result) override
    {
        socialConnects.push_back(result.success == 1);
    }

    std::vector<bool> logins;
    std::vector<int> logouts;
    std::vector<bool> connections;
    std::vector<bool> profiles;
    std::vector<bool> socialConnects;
    // Shared by the connections and the profile notifications, so it holds the text of whichever
    // came last.
    CString lastText;
};

// The wrapper lives for the whole process; each test starts the library afresh on its own user
// folder and leaves the account offline.
class VornWrapperTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        std::uint8_t block[kVornParameterBlockSize] = {};
        // Copies the eight letters without their terminator; the rest of the block is still zero
        // from its initialiser.
        std::memcpy(block, "Tollbeck", 8);
        block[kVornParameterSandbox] = 1;
        handle = wrapper.Initialise(block);
        // Registered by address: the wrapper outlives the fixture, so TearDown has to take the
        // listener out before this member is destroyed.
        wrapper.AddListener(&listener);
    }
    void TearDown() override
    {
        wrapper.RemoveListener(&listener);
        // Logout is refused while a login is awaited, so a failed login result is fed in first to
        // bring the state to offline.
        VORN_Result offline{"offline", 0, nullptr};
        VornWrapper::OnLoginCallback(handle, &wrapper, &offline);
        wrapper.Logout();
        // Runs once more while the handle is still valid, because a failed login is followed by
        // requests that answer on a later run.
        VORN_RunCallbacks(handle);
        VORN_Shutdown(handle);
        VfsTest::TearDown();
    }

    VornWrapper& wrapper = VornWrapper::GetInstance();
    VORN_Handle handle = 0;
    CRecordingListener listener;
};

TEST_F(VornWrapperTest, InitialiseStartsTheLibraryAndTheFileStorageClient)
{
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(wrapper.GetHandle(), handle);
    EXPECT_TRUE(wrapper.IsSandbox());
    ASSERT_NE(wrapper.GetFileStorageClient(), nullptr);
    // No callbacks have run yet, so the folder, the index and the console commands must all be
    // there when Initialise returns.
    EXPECT_TRUE(std::filesystem::is_directory(user.path + "/vorn_filestorage"));
    EXPECT_TRUE(std::filesystem::exists(user.path + "/vorn_filestorage.index"));
    EXPECT_NE(CConsoleCommandRegistry::GetInstance().Find("vorn_account_disconnect_steam"), nullptr);
    EXPECT_NE(CConsoleCommandRegistry::GetInstance().Find("VornFileStorage.Sync"), nullptr);

    // A second start replaces the handle and logs that the library was running.
    CLogCapture log;
    // The all-zero block leaves the sandbox byte unset, which shows that the flag is read again at
    // each start.
    std::uint8_t block[kVornParameterBlockSize] = {};
    const VORN_Handle second = wrapper.Initialise(block);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "VORN SDK Already Initialized!"));
    EXPECT_NE(second, handle);
    EXPECT_FALSE(wrapper.IsSandbox());
    // The second start does not give the caller's first handle back, so it is shut down here and
    // TearDown is left with the new one.
    VORN_Shutdown(handle);
    handle = second;
}

// Uses no fixture, so no user folder is set up: the write folder is empty and opening a file for
// writing gives null, yet the library and the storage client still start.
TEST(VornWrapperStartTest, StartingWithoutAFileSystemLogsAndGoesOn)
{
    CLogCapture log;
    std::uint8_t block[kVornParameterBlockSize] = {};
    VornWrapper& wrapper = VornWrapper::GetInstance();
    const VORN_Handle handle = wrapper.Initialise(block);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(GetWriteFolderNativePath(), "");
    EXPECT_NE(wrapper.GetFileStorageClient(), nullptr);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "There is no file system"));
    EXPECT_EQ(VornFileOpen("any", "wb"), nullptr);
    VORN_Shutdown(handle);
}

TEST_F(VornWrapperTest, ALoginWhileOneIsAwaitedIsRefused)
{
    // True means only that the request was accepted; the state waits for the callback.
    ASSERT_TRUE(wrapper.LogIn("player@example.com", "pass"));
    EXPECT_EQ(wrapper.GetState(), VORN_STATE_AWAITING_LOGIN);
    CLogCapture log;
    EXPECT_FALSE(wrapper.LogIn("player@example.com", "pass"));
    EXPECT_FALSE(wrapper.LogInWithAuthToken("token"));
    // The capture began after the accepted login, so the two lines are one for each refused call.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "while already awaiting a login callback."), 2);
    wrapper.Logout();
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Aborting logout."));
    EXPECT_EQ(wrapper.GetState(), VORN_STATE_AWAITING_LOGIN);

    // The offline library answers inside the next run of its callbacks.
    VORN_RunCallbacks(handle);
    EXPECT_EQ(wrapper.GetState(), VORN_STATE_OFFLINE);
    // A single entry: the refused logins produce no answer of their own.
    EXPECT_EQ(listener.logins, std::vector<bool>{false});
    // Its follow-up requests answer on the run after.
    VORN_RunCallbacks(handle);
    EXPECT_EQ(listener.connections, std::vector<bool>{false});
    EXPECT_EQ(listener.profiles, std::vector<bool>{false});
}

TEST_F(VornWrapperTest, LoginResultsMoveTheStateAndLogoutTellsTheListenersOnlyWhenLoggedIn)
{
    wrapper.Logout();
    EXPECT_TRUE(listener.logouts.empty());

    VORN_Result success{nullptr, 1, nullptr};
    // The second argument carries the wrapper; with null there the result changes nothing.
    VornWrapper::OnLoginCallback(handle, nullptr, &success);
    EXPECT_EQ(wrapper.GetState(), VORN_STATE_OFFLINE);
    VornWrapper::OnLoginCallback(handle, &wrapper, &success);
    EXPECT_EQ(wrapper.GetState(), VORN_STATE_LOGGED_IN);
    EXPECT_EQ(listener.logins, std::vector<bool>{true});

    const VORN_AccountDetails details{"player@example.com"};
    VORN_Result detailsResult{nullptr, 1, &details};
    VornWrapper::OnAccountDetailsCallback(handle, &wrapper, &detailsResult);
    EXPECT_EQ(wrapper.GetUserEmail(), "player@example.com");

    wrapper.Logout();
    EXPECT_EQ(wrapper.GetState(), VORN_STATE_OFFLINE);
    EXPECT_EQ(wrapper.GetUserEmail(), "");
    // Reason 0 is a logout that was asked for; the failed online check below gives 1.
    EXPECT_EQ(listener.logouts, std::vector<int>{0});

    // A failed online check of a logged-in account is a logout for going offline.
    VornWrapper::OnLoginCallback(handle, &wrapper, &success);
    VORN_Result failure{"gone", 0, nullptr};
    VornWrapper::OnOnlineCheckCallback(handle, &wrapper, &failure);
    EXPECT_EQ(listener.logouts, (std::vector<int>{0, 1}));
    // The account is already offline, so a second failure announces nothing and the count stays at
    // 2.
    VornWrapper::OnOnlineCheckCallback(handle, &wrapper, &failure);
    EXPECT_EQ(listener.logouts.size(), 2u);
}

TEST_F(VornWrapperTest, AccountConnectionsAndProfilesUpdateTheAccountFlags)
{
    const VORN_AccountConnection linked[] = {{1, "psn", "a"}, {2, "steam", "b"}};
    VORN_Result success{nullptr, 1, nullptr};
    VornWrapper::OnConnectionsCallback(handle, &wrapper, linked, 2, &success);
    EXPECT_TRUE(wrapper.IsSteamConnected());
    // With a count of 1 only the psn entry is seen, so the flag goes back to false: each answer
    // replaces the earlier one.
    VornWrapper::OnConnectionsCallback(handle, &wrapper, linked, 1, &success);
    EXPECT_FALSE(wrapper.IsSteamConnected());
    VornWrapper::OnSteamUnlinkCallback(handle, &wrapper, &success);
    EXPECT_FALSE(wrapper.IsSteamConnected());

    // The flag depends on this exact text, spelling included, so it must stay as the library sends
    // it.
    VORN_Result missing{"profile-does-not-exists", 0, nullptr};
    VornWrapper::OnProfileRetrievedCallback(handle, &wrapper, &missing, nullptr);
    EXPECT_FALSE(wrapper.HasSocialProfile());
    EXPECT_EQ(listener.lastText, "profile-does-not-exists");

    const VORN_SocialProfile profile{"Name", "Status", "Account", 1, 0};
    CLogCapture log;
    VornWrapper::OnProfileRetrievedCallback(handle, &wrapper, &success, &profile);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "Retrieved profile for Name (Account)"));
    const SVornSocialProfile& own = wrapper.GetOwnSocialProfile();
    // The order differs from the library's structure: its second text, the status, lands in text3
    // and its third, the account, in text2.
    EXPECT_EQ(own.text1, "Name");
    EXPECT_EQ(own.text2, "Account");
    EXPECT_EQ(own.text3, "Status");
    EXPECT_TRUE(own.flag1);
    EXPECT_FALSE(own.flag2);

    VornWrapper::OnProfileSavedCallback(handle, &wrapper, &success);
    EXPECT_TRUE(wrapper.HasSocialProfile());
    // Logging out forgets that the profile was missing.
    VornWrapper::OnProfileRetrievedCallback(handle, &wrapper, &missing, nullptr);
    wrapper.Logout();
    EXPECT_TRUE(wrapper.HasSocialProfile());
}

TEST_F(VornWrapperTest, AFailingSocialConnectRetriesThreeTimesThenTellsTheListenersOnce)
{
    CLogCapture log;
    wrapper.ConnectSocial();
    // One first try and three retries make four failures; the runs beyond those show that no fifth
    // try follows.
    for (int run = 0; run < 6; ++run)
        VORN_RunCallbacks(handle);
    EXPECT_EQ(log.Count(LOG_CHANNEL_DEBUG, "[VornWrapper] SocialConnect Failed: offline"), 4);
    EXPECT_EQ(log.Count(LOG_CHANNEL_DEBUG, "[VornWrapper] Retrying connection to social, attempt:"), 3);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "attempt: 3/3"));
    // Failures that are still to be retried stay in the log; the listeners hear only the last one.
    EXPECT_EQ(listener.socialConnects, std::vector<bool>{false});
    EXPECT_FALSE(wrapper.IsSocialListening());

    VORN_Result success{nullptr, 1, nullptr};
    // No new ConnectSocial precedes this success, so its message still counts the four tries made
    // above.
    VornWrapper::OnSocialConnectCallback(handle, &wrapper, &success);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "SocialConnect Succeeded after 4 tries"));
    EXPECT_TRUE(wrapper.IsSocialListening());
    EXPECT_EQ(listener.socialConnects, (std::vector<bool>{false, true}));
}

TEST_F(VornWrapperTest, ConsoleCommandsAnswer)
{
    const SConsoleCommand* steam =
        CConsoleCommandRegistry::GetInstance().Find("vorn_account_disconnect_steam");
    ASSERT_NE(steam, nullptr);
    SConsoleCommandResult result = steam->callback(ConsoleArguments{});
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.output, "Disconnecting steam account");

    const SConsoleCommand* sync = CConsoleCommandRegistry::GetInstance().Find("VornFileStorage.Sync");
    ASSERT_NE(sync, nullptr);
    result = sync->callback(ConsoleArguments{});
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.output, "Started Sync");
    CLogCapture log;
    // The first sync stays pending until the callbacks run, so this one finds the client busy; the
    // run below completes it.
    result = sync->callback(ConsoleArguments{});
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.output, "Failed to Start Sync");
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Client is busy. Cannot start a new sync operation."));
    VORN_RunCallbacks(handle);
    EXPECT_FALSE(wrapper.GetFileStorageClient()->IsSynchronising());
}
} // namespace
