/*
 * Checks the scripted version of the library that other tests build on. A call is recorded with
 * its arguments, takes the next answer queued under its name or else the failure "offline", and
 * has that answer delivered by a later VORN_RunCallbacks. Answers can also be held back, and
 * events can be emitted to a registered listener. The script's state is global, so the fixture
 * resets it before and after each test.
 */
#include "platform/vorn_api/vorn_api.h"
#include "platform/vorn_api/vorn_api_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Passed to the library as the context pointer; the callbacks cast it back to store what they
// hear. The value of keepListening is what the status listener returns, where 1 keeps it
// registered.
struct SHeard
{
    std::vector<std::string> results;
    std::vector<int> statuses;
    int keepListening = 1;
};

void OnResult(VORN_Handle, void* context, const VORN_Result* result)
{
    static_cast<SHeard*>(context)->results.push_back(result->success ? "ok" : result->text);
}

int OnStatus(VORN_Handle, void* context, const VORN_SocialStatus* status)
{
    SHeard* heard = static_cast<SHeard*>(context);
    heard->statuses.push_back(status->status);
    return heard->keepListening;
}

class VornApiScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The reset comes before the initialization so that recording starts empty, and in
        // TearDown it follows the shutdown of the handle.
        VornScript_Reset();
        const std::uint8_t block[kVornParameterBlockSize] = {};
        handle = VORN_Initialize(block);
    }
    void TearDown() override
    {
        VORN_Shutdown(handle);
        VornScript_Reset();
    }

    VORN_Handle handle = 0;
    SHeard heard;
};

TEST_F(VornApiScriptTest, QueuedAnswersComeFirstThenTheOfflineOne)
{
    // An answer left at its defaults is a success. One is queued for two calls, so the first hears
    // "ok" and the second "offline".
    SVornScriptAnswer success;
    VornScript_Queue("VORN_AccountLogIn", success);
    for (int call = 0; call < 2; ++call)
        VORN_AccountLogIn(handle, "a@b", "pw", &heard, OnResult);
    EXPECT_TRUE(heard.results.empty());
    VORN_RunCallbacks(handle);
    EXPECT_EQ(heard.results, (std::vector<std::string>{"ok", "offline"}));

    const std::vector<SVornScriptCall> calls = VornScript_CallsOf("VORN_AccountLogIn");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].arguments, (std::vector<std::string>{"a@b", "pw"}));
    EXPECT_EQ(calls[0].context, &heard);
    EXPECT_TRUE(calls[0].hasCallback);
}

TEST_F(VornApiScriptTest, AHeldAnswerWaitsForItsRelease)
{
    VornScript_Hold("VORN_SocialConnect");
    VORN_SocialConnect(handle, &heard, OnResult);
    // This run delivers nothing while the answer is held. Releasing it returns the number set
    // free, 1, but does not call back; that takes another run.
    VORN_RunCallbacks(handle);
    EXPECT_TRUE(heard.results.empty());
    EXPECT_EQ(VornScript_ReleaseHeld(), 1);
    VORN_RunCallbacks(handle);
    EXPECT_EQ(heard.results, std::vector<std::string>{"offline"});
}

TEST_F(VornApiScriptTest, ListenEventsReachTheRegisteredListenerUntilItStops)
{
    SVornScriptAnswer event;
    event.values = {2};
    // With no listener registered, emitting returns false. The queued event then arrives as the
    // first status once the listen call is made.
    EXPECT_FALSE(VornScript_Emit(handle, "VORN_SocialListenStatus", event));
    VornScript_Queue("VORN_SocialListenStatus", event);
    VORN_SocialListenStatus(handle, &heard, OnStatus);
    event.values = {0};
    EXPECT_TRUE(VornScript_Emit(handle, "VORN_SocialListenStatus", event));
    // Set before the run, so the listener already answers 0 to the first status. The second had
    // been emitted by then and is still delivered, which gives 2 and 0.
    heard.keepListening = 0;
    VORN_RunCallbacks(handle);
    EXPECT_EQ(heard.statuses, (std::vector<int>{2, 0}));
    // The listener answered 0: it hears nothing more.
    EXPECT_FALSE(VornScript_Emit(handle, "VORN_SocialListenStatus", event));
    EXPECT_FALSE(VornScript_Emit(handle, "VORN_NoSuchListen", event));
}

TEST_F(VornApiScriptTest, OfflineSocialCallsAnswerThroughTheirCallbacks)
{
    VORN_SocialJoinRoom(handle, "room", "nick", &heard, OnResult);
    // Without a callback there is nobody to answer, so the single "offline" heard below belongs to
    // the join.
    VORN_SocialSendMessageToRoom(handle, "text", "room", &heard, nullptr);
    VORN_SocialSetPresence(handle, "", 3);
    // Starts with a character in it to show that the failed read empties the buffer. This call
    // answers through its return value, before any callback run.
    char guid[kVornGuidSize] = {'x'};
    EXPECT_EQ(VORN_AccountGetGuid(handle, guid), 0);
    EXPECT_STREQ(guid, "");
    VORN_RunCallbacks(handle);
    EXPECT_EQ(heard.results, std::vector<std::string>{"offline"});
    EXPECT_EQ(VornScript_CallsOf("VORN_SocialSetPresence")[0].arguments, (std::vector<std::string>{"", "3"}));
}
} // namespace
