// A game's engine-context start-up on the scripted platform-services library: the login from the
// command line, the social context it connects, and their shutdown.
#include "karvanelib/engine_seams.h"
#include "karvanelib/game_setup.h"
#include "karvanelib/systemsettings.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_vorn_wrapper/vorn_script_fixture.h"
#include "vlm_crashreport2/vlm_crashreport_settings.h"
#include "vlm_social/internal/vorn/vorn_social_interface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
class CTestGameSetup : public CVlmGameSetup
{
public:
    const char* GetName() override { return "TestGame"; }
    const char* GetExtraDataDirectory() override { return nullptr; }
    void OnRunnersCreated() override {}
    void CreateLoggers() override {}
    void DestroyLoggers() override {}
    void HandleHook(std::intptr_t) override {}
    void CreateRunners(RunnerList*, CVlmArray<CVlmRunner*>&) override {}
    CSystemSettings* CreateSystemSettings() override { return nullptr; }
    void GetDefaultCrashReportSettings(SVlmCrashReportSettings&) override {}
    void OnCommandLine(int, char**) override {}
};

// Hears the wrapper's social connects the way the social layer's own listener does.
struct CConnectListener : IVornWrapperListener
{
    void OnSocialConnected(const VORN_Result& result) override { connects.push_back(result.success == 1); }
    std::vector<bool> connects;
};

class GameStartupTest : public VornScriptTest
{
protected:
    // The game's start-up starts the library itself, so the wrapper is not started here.
    void SetUp() override { StartScripting(); }
    void TearDown() override
    {
        // The set-up's destruction tears its context down, the social context with it.
        setup.reset();
        VornScriptTest::TearDown();
    }

    // Runs the game's InitContext; the library's handle is then the test's.
    void StartGame(std::initializer_list<const char*> options)
    {
        SetCommandLine(options);
        setup = std::make_unique<CTestGameSetup>();
        setup->InitContext();
        handle = wrapper.GetHandle();
        ASSERT_NE(handle, 0u);
    }

    ContextOwner& Owner() { return setup->GetContextOwner(); }

    std::unique_ptr<CTestGameSetup> setup;
};

TEST_F(GameStartupTest, TheCommandLineLoginConnectsTheSocialContextInANestedPass)
{
    VornScript_Queue("VORN_AccountLogIn", Success());
    VornScript_Queue("VORN_SocialConnect", Failure("busy"));
    VornScript_Queue("VORN_SocialConnect", Failure("busy"));
    VornScript_Queue("VORN_SocialConnect", Success());
    VornScript_Queue("VORN_SocialListenStatus", Success({}, {0}));
    StartGame({"-vlmuser=a@b", "-vlmpass=pw"});

    const std::vector<SVornScriptCall> logins = VornScript_CallsOf("VORN_AccountLogIn");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].arguments, (std::vector<std::string>{"a@b", "pw"}));
    ASSERT_NE(Owner().socialContext, nullptr);
    ASSERT_EQ(GetSocialContexts(), std::vector<CSocialContext*>{Owner().socialContext});
    CSocialInterface* social = Owner().socialContext->socialInterface;
    ASSERT_NE(social, nullptr);
    EXPECT_EQ(Owner().socialContext->kind, SOCIAL_CONTEXT_VORN);
    // Nothing reaches the social layer before the game runs the library's results.
    EXPECT_TRUE(VornScript_CallsOf("VORN_SocialConnect").empty());

    CLogCapture log;
    // One pass of the game's: the login result's connect runs the rest inside it.
    VORN_RunCallbacks(handle);
    EXPECT_EQ(social->GetConnectionStatus(), SOCIAL_CONNECTED);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "attempt: 1/3"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "attempt: 2/3"));
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_DEBUG, "attempt: 3/3"));
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "Connect() failed"));
    EXPECT_EQ(VornScript_CallsOf("VORN_SocialConnect").size(), 3u);
    for (const char* listen : {"VORN_SocialListenStatus", "VORN_SocialListenPresence",
                               "VORN_SocialListenMessages", "VORN_SocialListenFriendListUpdates"})
        EXPECT_EQ(VornScript_CallsOf(listen).size(), 1u) << listen;
    EXPECT_FALSE(VornScript_CallsOf("VORN_SocialProfileRetrieve").empty());

    // The teardown shuts the interface down and frees the context: the login driver tells it
    // nothing more.
    Owner().TeardownContext();
    EXPECT_EQ(Owner().socialContext, nullptr);
    EXPECT_TRUE(GetSocialContexts().empty());
    wrapper.Logout();
    EXPECT_TRUE(VornScript_CallsOf("VORN_SocialDisconnect").empty());
}

TEST_F(GameStartupTest, AConnectThatKeepsFailingIsHeardOnceAndGivesUpAfterFiveSeconds)
{
    VornScript_Queue("VORN_AccountLogIn", Success());
    StartGame({"-vlmuser=a@b", "-vlmpass=pw"});
    CConnectListener connectListener;
    wrapper.AddListener(&connectListener);
    CLogCapture log;
    VORN_RunCallbacks(handle);
    wrapper.RemoveListener(&connectListener);

    EXPECT_EQ(VornScript_CallsOf("VORN_SocialConnect").size(), 4u);
    EXPECT_EQ(connectListener.connects, std::vector<bool>{false});
    EXPECT_TRUE(
        log.Contains(LOG_CHANNEL_ERROR, "CVornSocialInterface::Connect() failed after 5.000000 seconds"));
    EXPECT_EQ(g_vornTestMilliseconds, 5000);
    EXPECT_EQ(Owner().socialContext->socialInterface->GetConnectionStatus(), SOCIAL_DISCONNECTED);
}

TEST_F(GameStartupTest, WithoutCredentialsNoLoginIsAskedForAndTheSocialContextStillExists)
{
    StartGame({});
    for (const SVornScriptCall& call : VornScript_Calls())
        EXPECT_EQ(call.name.rfind("VORN_AccountLogIn", 0), std::string::npos) << call.name;
    EXPECT_NE(Owner().socialContext, nullptr);
}

TEST_F(GameStartupTest, ASecondSocialStartAndAShutdownWithoutInterfaceAreLoggedErrors)
{
    StartGame({});
    CSocialContext* context = Owner().socialContext;
    CLogCapture log;
    CreateSocialSystem(Owner());
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Social system is already initialized."));
    EXPECT_EQ(Owner().socialContext, context);
    EXPECT_EQ(GetSocialContexts().size(), 1u);

    ShutdownSocialSystem(Owner());
    EXPECT_EQ(Owner().socialContext, nullptr);
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "Shutdown called but no social interface exists."));
    // A second shutdown has nothing to do.
    ShutdownSocialSystem(Owner());

    Owner().socialContext = new CSocialContext();
    ShutdownSocialSystem(Owner());
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Shutdown called but no social interface exists."));
    EXPECT_EQ(Owner().socialContext, nullptr);
    EXPECT_TRUE(GetSocialContexts().empty());
}
} // namespace
