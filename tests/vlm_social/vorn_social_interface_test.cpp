/*
 * Drives the social interface against a scripted library and checks three things: the calls that
 * reach the library, the state the interface keeps and what its listener hears. The fixture
 * creates a social context on top of the wrapper fixture and adds a recording listener. Tests then
 * use console commands, the interface's own methods, or its callbacks, which they call directly as
 * the library would. An answer must be queued before the call that uses it; a call with nothing
 * queued gets the failure "offline". Requests answer when the callbacks are run, by Pump or
 * VORN_RunCallbacks, while Connect runs them itself before it returns.
 */
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_vorn_wrapper/vorn_script_fixture.h"
#include "vlm_core/console_command.h"
#include "vlm_social/internal/vorn/vorn_social_interface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Keeps one list for each kind of callback, so a test can check the order within a kind but not
// between kinds. For the retrieved and saved notices the flag is kept and the text dropped.
struct CRecordingSocialListener : ISocialListener
{
    void OnConnectionStatus(int status) override { statuses.push_back(status); }
    void OnPresenceChanged(const SSocialPresence& presence) override { presences.push_back(presence); }
    void OnChatMessage(const SSocialMessage& message) override { messages.push_back(message); }
    void OnSocialEvent(const SSocialEvent& event) override { events.push_back(event); }
    void OnProfileRetrieved(bool success, const CString&) override { retrieved.push_back(success); }
    void OnProfileSaved(bool success, const CString&) override { saved.push_back(success); }
    void OnProfilesQueried(const std::vector<SSocialProfile>& profiles) override
    {
        queried.push_back(profiles);
    }

    std::vector<int> statuses;
    std::vector<SSocialPresence> presences;
    std::vector<SSocialMessage> messages;
    std::vector<SSocialEvent> events;
    std::vector<bool> retrieved;
    std::vector<bool> saved;
    std::vector<std::vector<SSocialProfile>> queried;
};

// An unknown command fails the test but still returns an empty result, so the caller goes on to
// its own checks instead of calling through a null pointer.
SConsoleCommandResult RunCommand(const char* name, const ConsoleArguments& arguments)
{
    const SConsoleCommand* command = CConsoleCommandRegistry::GetInstance().Find(name);
    EXPECT_NE(command, nullptr) << name;
    return command ? command->callback(arguments) : SConsoleCommandResult{};
}

// Reduces the recorded calls of one library function to their argument lists, in call order. A
// single comparison then checks the number of calls, their order and their texts.
std::vector<std::vector<std::string>> ArgumentsOf(const char* name)
{
    std::vector<std::vector<std::string>> arguments;
    for (const SVornScriptCall& call : VornScript_CallsOf(name))
        arguments.push_back(call.arguments);
    return arguments;
}

class VornSocialTest : public VornScriptTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so what it provides exists for the
        // whole life of the social context.
        VornScriptTest::SetUp();
        context = std::make_unique<CSocialContext>();
        ASSERT_TRUE(CreateVornSocialContext(*context));
        // The cast relies on CreateVornSocialContext having put a CVornSocialInterface into the
        // context. The tests need the concrete type to call the library-side handlers such as
        // OnPresence and OnMessage.
        social = static_cast<CVornSocialInterface*>(context->socialInterface);
        social->AddListener(&listener);
    }
    void TearDown() override
    {
        // Shutdown comes before the reset because the pointer belongs to the context's interface.
        // One test has already called Shutdown by this point, so it must bear a second call.
        social->Shutdown();
        context.reset();
        VornScriptTest::TearDown();
    }

    // Delivers a status straight to the interface, without a listen call or a callback run. Status
    // 0 means connected.
    void SetStatus(int status) { social->OnSocialStatus(VORN_SocialStatus{status}); }

    std::unique_ptr<CSocialContext> context;
    CVornSocialInterface* social = nullptr;
    CRecordingSocialListener listener;
};

TEST(SocialContextTest, ContextsJoinAndLeaveTheGlobalList)
{
    // This test has no fixture, so the commands are registered here before the first lookup. With
    // no context in the list, social_debuginfo reports failure together with its message.
    RegisterSocialCommands();
    SConsoleCommandResult result = RunCommand("social_debuginfo", {});
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.output, "No SocialContexts Exist");
    {
        // Contexts enter the list when constructed and leave it when destroyed. The end of this
        // block destroys both, which is why the list is empty again afterwards. A default context
        // prints as dummy, and the kind 7 falls through to the unknown type.
        CSocialContext dummy;
        CSocialContext other;
        other.kind = 7;
        ASSERT_EQ(GetSocialContexts().size(), 2u);
        result = RunCommand("social_debuginfo", {});
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.output, "Social Contexts: 2 \n 0: (None / Dummy) \n 1: (Unknown Type) \n");
        // A context without an interface still answers the commands.
        EXPECT_EQ(RunCommand("social_addfriend", {"0", "friend"}).output, "Adding friend: 'friend'");
    }
    EXPECT_TRUE(GetSocialContexts().empty());
}

TEST_F(VornSocialTest, CommandsCheckTheirArgumentsAndTheContextIndex)
{
    EXPECT_EQ(RunCommand("social_debuginfo", {}).output, "Social Contexts: 1 \n 0: (VORN SDK) \n");
    struct Case
    {
        const char* command;
        ConsoleArguments arguments;
        const char* output;
    };
    // The first three cases are one argument short and get the usage text. The others have enough
    // arguments but a bad index: 5 is past the single context, -1 is below the range, and "zero"
    // is no number. The last one matters because reading it as 0 would pick the context that does
    // exist.
    const Case cases[] = {
        {"social_joinroom", {"0", "room"}, "Usage: social_joinroom 0 <RoomName> <NickName>"},
        {"social_sendmessage", {"0", "room"}, "Usage: social_sendmessage 0 <RoomName> <Message>"},
        {"social_addfriend", {"0"}, "Usage: social_addfriend 0 <AccountID>"},
        {"social_joinroom",
         {"5", "room", "nick"},
         "Invalid Social Context. List available contexts with social_debuginfo."},
        {"social_addfriend",
         {"-1", "a"},
         "Invalid Social Context. List available contexts with social_debuginfo."},
        {"social_addfriend",
         {"zero", "a"},
         "Invalid Social Context. List available contexts with social_debuginfo."},
    };
    for (const Case& c : cases)
    {
        const SConsoleCommandResult result = RunCommand(c.command, c.arguments);
        EXPECT_FALSE(result.success) << c.command;
        EXPECT_EQ(result.output, c.output) << c.command;
    }
    // The refused joins must stop before the library. The valid command below then leaves exactly
    // one recorded call.
    EXPECT_TRUE(VornScript_CallsOf("VORN_SocialJoinRoom").empty());

    SConsoleCommandResult result = RunCommand("social_joinroom", {"0", "room", "nick"});
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.output, "Joining Room: 'room' as 'nick'");
    EXPECT_EQ(ArgumentsOf("VORN_SocialJoinRoom"), (std::vector<std::vector<std::string>>{{"room", "nick"}}));
    result = RunCommand("social_addfriend", {"0", "pal"});
    EXPECT_EQ(result.output, "Adding friend: 'pal'");
    EXPECT_EQ(ArgumentsOf("VORN_SocialAddFriend"), (std::vector<std::vector<std::string>>{{"pal"}}));
}

TEST_F(VornSocialTest, SendMessageEndsEveryWordWithABlank)
{
    // The arguments after the room are joined with a blank after each word, the last one included:
    // "hello" and "world" become "hello world ", 12 characters. The same text appears in the reply
    // and in the library call.
    const SConsoleCommandResult result = RunCommand("social_sendmessage", {"0", "room", "hello", "world"});
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.output, "Sent Message: 'hello world ' to room 'room'");
    const std::vector<SVornScriptCall> sends = VornScript_CallsOf("VORN_SocialSendMessageToRoom");
    ASSERT_EQ(sends.size(), 1u);
    // The library takes the text first and the room second, the reverse of the console command's
    // order.
    EXPECT_EQ(sends[0].arguments, (std::vector<std::string>{"hello world ", "room"}));
    // The interface passes itself as the context but gives no callback, so the outcome of a room
    // message is not reported back.
    EXPECT_EQ(sends[0].context, social);
    EXPECT_FALSE(sends[0].hasCallback);
}

TEST_F(VornSocialTest, SendsPassTheirTextsInTheLibrarysOrder)
{
    // The second and third texts change places on the way to the library: first, second, third
    // arrives as first, third, second. The message to an account below keeps its order.
    EXPECT_TRUE(social->SendPrivateMessageToRoom("first", "second", "third"));
    EXPECT_TRUE(social->SendMessageToAccount("account", "text"));
    EXPECT_EQ(ArgumentsOf("VORN_SocialSendPrivateMessageToRoom"),
              (std::vector<std::vector<std::string>>{{"first", "third", "second"}}));
    EXPECT_EQ(ArgumentsOf("VORN_SocialSendMessageToAccountID"),
              (std::vector<std::vector<std::string>>{{"account", "text"}}));
}

TEST_F(VornSocialTest, PresenceIsSentOnlyWhileConnectedInTheLibrarysValues)
{
    CLogCapture log;
    // No status has arrived yet, so the change is refused with an error line: nothing is sent and
    // the stored presence keeps its initial 1.
    social->SetPresence(3);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR,
                             "Attempted to change social user status while social system is not connected."));
    EXPECT_TRUE(VornScript_CallsOf("VORN_SocialSetPresence").empty());
    EXPECT_EQ(social->GetPresence(), 1);

    SetStatus(0);
    // The library counts from zero, so 1 to 5 are sent as 0 to 4. Values outside that range, here
    // 0 and 9, are sent as 2, the same as presence 3. GetPresence still returns the number that
    // was set, even 9.
    const int presences[] = {1, 2, 3, 4, 5, 0, 9};
    std::vector<std::vector<std::string>> expected;
    for (const char* sent : {"0", "1", "2", "3", "4", "2", "2"})
        expected.push_back({"", sent});
    for (int presence : presences)
    {
        social->SetPresence(presence);
        EXPECT_EQ(social->GetPresence(), presence);
    }
    EXPECT_EQ(ArgumentsOf("VORN_SocialSetPresence"), expected);
}

// Incoming values are the library's plus one: 0 gives 1 and 4 gives 5. Outside 0 to 4, as with 5
// and -1, the result is 0. The listener and the value stored for the account get the same
// converted number.
TEST_F(VornSocialTest, IncomingPresenceIsCountedFromOneAndStoredByAccount)
{
    struct Case
    {
        int library;
        int presence;
    };
    const Case cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {-1, 0}};
    for (const Case& c : cases)
    {
        social->OnPresence(VORN_Presence{"pal", "t1", "t2", c.library, "t4", "t5"});
        EXPECT_EQ(social->GetFriendPresence("pal"), c.presence) << c.library;
        EXPECT_EQ(listener.presences.back().presence, c.presence);
    }
    // The listener's texts skip the number in the middle of the library's structure, so "t4" lands
    // at index 3 and "t5" at index 4.
    const SSocialPresence& last = listener.presences.back();
    EXPECT_EQ(last.texts[0], "pal");
    EXPECT_EQ(last.texts[1], "t1");
    EXPECT_EQ(last.texts[2], "t2");
    EXPECT_EQ(last.texts[3], "t4");
    EXPECT_EQ(last.texts[4], "t5");
    // An account with no stored presence answers 5, the same number a library value of 4 is turned
    // into, and not the 0 given for unknown values.
    EXPECT_EQ(social->GetFriendPresence("stranger"), 5);
}

TEST_F(VornSocialTest, ChatStatusIsStoredAndConnectingRetrievesTheProfile)
{
    struct Case
    {
        int status;
        const char* name;
        int stored;
    };
    // Statuses 0, 1 and 2 are stored as they are. Anything else, here 9 and -3, is logged as
    // "Unknown" and stored as 1, disconnected. Connected comes last, so the interface goes through
    // all the other states first.
    const Case cases[] = {
        {1, "Disconnected", 1}, {2, "Failed", 2}, {9, "Unknown", 1}, {-3, "Unknown", 1}, {0, "Connected", 0}};
    for (const Case& c : cases)
    {
        CLogCapture log;
        SetStatus(c.status);
        const std::string line = std::string("OnSocialListenStatusCallback (New Status: ") + c.name + ")";
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, line.c_str())) << c.status;
        EXPECT_EQ(social->GetConnectionStatus(), c.stored) << c.status;
        EXPECT_EQ(listener.statuses.back(), c.stored);
    }
    // Five statuses arrived but one retrieval was made: the connected status starts it and the
    // others do not.
    EXPECT_EQ(VornScript_CallsOf("VORN_SocialProfileRetrieve").size(), 1u);
}

TEST_F(VornSocialTest, FriendsAndRequestsReplaceTheListsAndRaiseEvents)
{
    // Both requests return true because the library accepted the call, although the answers that
    // arrive with Pump are failures. Such a failure is logged and raises no event.
    ASSERT_TRUE(social->RequestFriendsList());
    ASSERT_TRUE(social->RequestFriendRequests());
    CLogCapture log;
    Pump(1);
    // The two escaped bytes are a no-break space in UTF-8, so a plain blank after the colon would
    // not match. A hex escape takes in all hex digits that follow it; the "o" of "offline" is none
    // and ends it.
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Failed to get friends list:\xC2\xA0offline"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Failed to get friend requests:\xC2\xA0offline"));
    EXPECT_TRUE(listener.events.empty());

    SVornScriptAnswer friends = Success();
    friends.text = "ok";
    friends.entries = {{"pal", "Pal", 0}, {"mate", "Mate", 0}};
    VornScript_Queue("VORN_SocialGetFriendsList", friends);
    SVornScriptAnswer requests = Success();
    // The number in each entry gives the direction: 0 is a request that was sent, 1 one that was
    // received, and any other value, here 5, is unknown.
    requests.entries = {{"out", "Out", 0}, {"in", "In", 1}, {"odd", "Odd", 5}};
    VornScript_Queue("VORN_SocialGetOpenFriendRequests", requests);
    social->RequestFriendsList();
    social->RequestFriendRequests();
    Pump(1);
    ASSERT_EQ(social->GetFriends().size(), 2u);
    EXPECT_EQ(social->GetFriends()[1].accountId, "mate");
    EXPECT_EQ(social->GetFriends()[1].name, "Mate");
    // Friends are looked up by account identifier with exact case. "Pal" is the display name of
    // the account "pal" and does not match.
    EXPECT_TRUE(social->IsFriend("pal"));
    EXPECT_FALSE(social->IsFriend("Pal"));
    const std::vector<SSocialFriendRequest>& open = social->GetFriendRequests();
    ASSERT_EQ(open.size(), 3u);
    EXPECT_EQ(open[0].direction, SOCIAL_REQUEST_SENT);
    EXPECT_EQ(open[1].direction, SOCIAL_REQUEST_RECEIVED);
    EXPECT_EQ(open[2].direction, SOCIAL_REQUEST_UNKNOWN);
    EXPECT_EQ(open[1].name, "In");
    // One event follows for each list, whatever its number of entries, in the order the requests
    // were made. Its first text is the text of the library's answer.
    ASSERT_EQ(listener.events.size(), 2u);
    EXPECT_EQ(listener.events[0].text1, "ok");
    EXPECT_EQ(listener.events[0].type, SOCIAL_EVENT_FRIENDS_LIST);
    EXPECT_EQ(listener.events[1].type, SOCIAL_EVENT_FRIEND_REQUESTS);
}

TEST_F(VornSocialTest, FriendNoticesRaiseTheirEventTypes)
{
    // Nothing is queued, so all four answers are failures. Unlike the list requests, these still
    // raise an event, and its first text carries the failure's "offline".
    social->AddFriend("a");
    social->RemoveFriend("b");
    social->RespondToFriendRequest("c", true);
    social->RespondToFriendRequest("d", false);
    Pump(1);
    std::vector<int> types;
    for (const SSocialEvent& event : listener.events)
        types.push_back(event.type);
    // Adding gives type 2, removing 3, and answering a request 5, whether it was accepted or
    // declined.
    EXPECT_EQ(types, (std::vector<int>{2, 3, 5, 5}));
    EXPECT_EQ(listener.events[0].text1, "offline");
    // The accept flag reaches the library as a number, 1 for true and 0 for false.
    EXPECT_EQ(ArgumentsOf("VORN_SocialRespondToFriendRequest"),
              (std::vector<std::vector<std::string>>{{"c", "1"}, {"d", "0"}}));

    listener.events.clear();
    // Kind 0 raises type 4 and kind 1 raises type 5, while 2 and -1 raise nothing, so four updates
    // give two events. The account goes into the second text and the first stays empty, because
    // these notices come without an answer text.
    for (int kind : {0, 1, 2, -1})
        social->OnFriendListUpdate(VORN_FriendListUpdate{kind, "who"});
    ASSERT_EQ(listener.events.size(), 2u);
    EXPECT_EQ(listener.events[0].type, 4);
    EXPECT_EQ(listener.events[0].text1, "");
    EXPECT_EQ(listener.events[0].text2, "who");
    EXPECT_EQ(listener.events[1].type, 5);
}

TEST_F(VornSocialTest, MessagesAreLoggedAndTheirKindsCountedFromOne)
{
    struct Case
    {
        int library;
        int kind;
    };
    // Kinds 0 to 2 are passed on as 1 to 3, and values outside that range become 0.
    const Case cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {-1, 0}};
    for (const Case& c : cases)
    {
        CLogCapture log;
        social->OnMessage(VORN_Message{c.library, {"room", "sender", "nick", "text", "extra"}});
        EXPECT_EQ(listener.messages.back().kind, c.kind) << c.library;
        // The log line is built from the room, the sender and the text; the nickname and the extra
        // text are left out. All five texts still reach the listener, at the positions the library
        // gave them.
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "[CHAT]\xC2\xA0room (sender): text"));
    }
    EXPECT_EQ(listener.messages.back().texts[4], "extra");
}

TEST_F(VornSocialTest, ProfilesAndTheAccountIdentifier)
{
    // One answer is queued for two queries: the first gets it and the second fails. The profile's
    // second text is "pal-id", the third text of the answer, so "away" is not passed on there.
    VornScript_Queue("VORN_SocialProfileQuery", Success({"Pal", "away", "pal-id"}, {1, 1}));
    ASSERT_TRUE(social->QueryProfile("pal"));
    social->QueryProfile("nobody");
    CLogCapture log;
    Pump(1);
    ASSERT_EQ(listener.queried.size(), 2u);
    ASSERT_EQ(listener.queried[0].size(), 1u);
    EXPECT_EQ(listener.queried[0][0].text1, "Pal");
    EXPECT_EQ(listener.queried[0][0].text2, "pal-id");
    // A failed query still reports to the listener, with an empty list, besides writing the error
    // line.
    EXPECT_TRUE(listener.queried[1].empty());
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Failed to query profiles: offline"));

    // The identifier is read from the library within the call, with no callback run in between.
    // Before the first successful read it is empty.
    EXPECT_EQ(social->GetAccountGuid(), "");
    VornScript_Queue("VORN_AccountGetGuid", Success({"guid-1"}));
    EXPECT_EQ(social->GetAccountGuid(), "guid-1");
    // A failed read keeps the identifier read before.
    EXPECT_EQ(social->GetAccountGuid(), "guid-1");

    EXPECT_TRUE(social->SaveOwnProfile("name"));
    EXPECT_EQ(ArgumentsOf("VORN_SocialProfileUpdate"), (std::vector<std::vector<std::string>>{{"name"}}));
    // Comparing addresses shows that the interface hands out the wrapper's own profile object and
    // keeps no copy that could fall behind it.
    EXPECT_EQ(&social->GetOwnProfile(), &wrapper.GetOwnSocialProfile());
}

TEST_F(VornSocialTest, WithoutAHandleRequestsAndSendsAreRefused)
{
    CVornSocialInterface detached;
    // The total is taken before the refused calls and compared after them, so calls recorded
    // during the fixture's setup do not count.
    const std::size_t calls = VornScript_Calls().size();
    EXPECT_FALSE(detached.RequestFriendsList());
    EXPECT_FALSE(detached.RequestFriendRequests());
    EXPECT_FALSE(detached.RespondToFriendRequest("a", true));
    EXPECT_FALSE(detached.QueryProfile("a"));
    EXPECT_FALSE(detached.RetrieveOwnProfile());
    EXPECT_FALSE(detached.AddFriend("a"));
    EXPECT_FALSE(detached.RemoveFriend("a"));
    EXPECT_FALSE(detached.JoinRoom("r", "n"));
    EXPECT_FALSE(detached.SendMessageToRoom("m", "r"));
    EXPECT_FALSE(detached.SendPrivateMessageToRoom("a", "b", "c"));
    EXPECT_FALSE(detached.SendMessageToAccount("a", "b"));
    EXPECT_EQ(VornScript_Calls().size(), calls);
}

TEST_F(VornSocialTest, ALoginConnectsInANestedRunAndTheSocialListenersStart)
{
    SetCommandLine({"-vlmuser=a@b", "-vlmpass=pw"});
    VornScript_Queue("VORN_AccountLogIn", Success());
    // The answers are used up in this order: two failures, then a success. The status queued after
    // them is what reports the connection, once the status listener has been started.
    VornScript_Queue("VORN_SocialConnect", Failure("busy"));
    VornScript_Queue("VORN_SocialConnect", Failure("busy"));
    VornScript_Queue("VORN_SocialConnect", Success());
    VornScript_Queue("VORN_SocialListenStatus", Success({}, {0}));
    CVornLogin::GetInstance().Login();
    CLogCapture log;
    // One pass of the caller: the login result's connect runs the rest inside it.
    VORN_RunCallbacks(handle);
    // The interface is connected although the caller made one pass. Connect runs the callbacks
    // again from inside the login's callback, so callbacks must tolerate such nesting.
    EXPECT_EQ(social->GetConnectionStatus(), SOCIAL_CONNECTED);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "CVornSocialInterface::Connect()"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "attempt: 1/3"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "attempt: 2/3"));
    // A numbered attempt is logged for each of the two failures. The third try succeeds and so
    // leaves the success line instead of "attempt: 3/3".
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_DEBUG, "attempt: 3/3"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "SocialConnect Succeeded after 3 tries"));
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "Connect() failed"));
    // Each listen call is made once, after the connection stands. The two failed tries start no
    // listeners.
    for (const char* listen : {"VORN_SocialListenStatus", "VORN_SocialListenPresence",
                               "VORN_SocialListenMessages", "VORN_SocialListenFriendListUpdates"})
        EXPECT_EQ(VornScript_CallsOf(listen).size(), 1u) << listen;
    EXPECT_EQ(VornScript_CallsOf("VORN_SocialConnect").size(), 3u);
    // The login's own follow-up and the one of the connection.
    EXPECT_EQ(VornScript_CallsOf("VORN_SocialProfileRetrieve").size(), 2u);
    EXPECT_EQ(listener.statuses, std::vector<int>{SOCIAL_CONNECTED});

    // A logout disconnects.
    wrapper.Logout();
    EXPECT_EQ(VornScript_CallsOf("VORN_SocialDisconnect").size(), 1u);
}

TEST_F(VornSocialTest, AConnectThatNeverSucceedsIsHeardOnceAndGivesUpAfterFiveSeconds)
{
    struct CConnectListener : IVornWrapperListener
    {
        void OnSocialConnected(const VORN_Result& result) override
        {
            connects.push_back(result.success == 1);
        }
        std::vector<bool> connects;
    } connectListener;
    // The local listener is removed again right after Connect, before it goes out of scope, so the
    // wrapper is not left with a pointer to it.
    wrapper.AddListener(&connectListener);
    CLogCapture log;
    social->Connect();
    wrapper.RemoveListener(&connectListener);
    // Connect comes back after giving up, with the one failed result already heard. The log holds
    // four failures, the first try and three retries, but the listener is told once.
    EXPECT_EQ(connectListener.connects, std::vector<bool>{false});
    EXPECT_EQ(log.Count(LOG_CHANNEL_DEBUG, "[VornWrapper] SocialConnect Failed: offline"), 4);
    EXPECT_TRUE(
        log.Contains(LOG_CHANNEL_ERROR, "CVornSocialInterface::Connect() failed after 5.000000 seconds"));
    // The five seconds pass on the test's own millisecond counter, which stands at exactly 5000
    // when Connect gives up.
    EXPECT_EQ(g_vornTestMilliseconds, 5000);
}

TEST_F(VornSocialTest, ASavedOrRetrievedProfileReconnectsWhileDisconnected)
{
    VornScript_Queue("VORN_SocialConnect", Success());
    VornScript_Queue("VORN_SocialListenStatus", Success({}, {0}));
    // A failed retrieval starts no connect. The successful save below does, and the interface is
    // connected when that call returns. The later successful retrieval finds it connected and does
    // not connect again, which leaves one call in all.
    social->OnSocialProfileRetrieved(false, "no");
    EXPECT_TRUE(VornScript_CallsOf("VORN_SocialConnect").empty());
    social->OnSocialProfileSaved(true, "");
    EXPECT_EQ(social->GetConnectionStatus(), SOCIAL_CONNECTED);
    social->OnSocialProfileRetrieved(true, "");
    EXPECT_EQ(VornScript_CallsOf("VORN_SocialConnect").size(), 1u);
    EXPECT_EQ(listener.retrieved, (std::vector<bool>{false, true}));
    EXPECT_EQ(listener.saved, std::vector<bool>{true});
}

TEST_F(VornSocialTest, ShutdownLeavesTheWrapperAndTheLoginDriver)
{
    social->Shutdown();
    // Two ways in are tried after the shutdown: a login, which would otherwise connect, and a
    // connected status given to the wrapper. Neither may reach the interface any more, so there is
    // no connect call and the status stays disconnected.
    MakeLoggedIn();
    EXPECT_TRUE(VornScript_CallsOf("VORN_SocialConnect").empty());
    const VORN_SocialStatus connected{0};
    VornWrapper::OnSocialStatusCallback(handle, &wrapper, &connected);
    EXPECT_EQ(social->GetConnectionStatus(), SOCIAL_DISCONNECTED);
}
} // namespace
