/*
 * Checks the process-wide audio context, the null back end behind it, and the play helper and
 * console commands on top. CreateAudioContext installs one context, which GetAudioContext hands
 * out until DestroyAudioContext removes it; tests that touch this global share a fixture that
 * clears it. The null back end accepts calls and keeps answering with fixed neutral values from
 * shared objects. Recording subclasses of those objects show which calls PlayAudioEvent makes and
 * in what order.
 */
#include "vlm_audio2/common/vlm_audio2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vlm_core/log_capture.h"
#include "vlm_audio2/vlm_audio2_null.h"
#include "vlm_core/console_command.h"

namespace
{

const char kFallbackMessage[] = "VlmAudio2: Failed to create instance, falling back on null driver.";

// Each test starts and ends without a process-wide context.
class AudioContextTest : public ::testing::Test
{
protected:
    void SetUp() override { DestroyAudioContext(); }
    void TearDown() override { DestroyAudioContext(); }
};

TEST_F(AudioContextTest, NullDriverMakesOneContextUntilItIsDestroyed)
{
    CLogCapture log;
    EXPECT_EQ(GetAudioContext(), nullptr);

    CreateAudioContext(SVlmAudio2Config{VLM_AUDIO2_DRIVER_NULL, 1});
    CVlmAudio2* context = GetAudioContext();
    ASSERT_NE(context, nullptr);
    EXPECT_NE(dynamic_cast<NAudio2Null::CNullContext*>(context), nullptr);

    // A context already exists, so this call leaves it in place: the same pointer comes back and
    // nothing is logged.
    CreateAudioContext(SVlmAudio2Config{});
    EXPECT_EQ(GetAudioContext(), context);
    EXPECT_TRUE(log.GetMessages().empty());

    DestroyAudioContext();
    EXPECT_EQ(GetAudioContext(), nullptr);
    // A second destroy finds nothing to remove and must be harmless, because the fixture destroys
    // again after each test.
    DestroyAudioContext();
    EXPECT_EQ(GetAudioContext(), nullptr);
}

TEST_F(AudioContextTest, UnknownDriverLogsOnceAndFallsBackOnNullContext)
{
    CLogCapture log;
    CreateAudioContext(SVlmAudio2Config{3, 0});
    // The fallback context from the first call counts as existing, so this call does not try
    // driver 3 again and the error is logged once, not twice.
    CreateAudioContext(SVlmAudio2Config{3, 0});

    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, kFallbackMessage), 1);
    CVlmAudio2* context = GetAudioContext();
    ASSERT_NE(dynamic_cast<NAudio2Null::CNullContext*>(context), nullptr);
    EXPECT_TRUE(context->Initialize(SVlmAudio2Config{}));
    EXPECT_TRUE(context->LoadBank("sound/master.bank"));
    EXPECT_NE(context->GetEventInfo("event:/ui/click", true), nullptr);
}

TEST(NullAudioBackEndTest, ContextHandsOutTheSharedNullObjects)
{
    NAudio2Null::CNullContext context;
    // The value 42 is a marker: the parameter lookup below fails and must leave the caller's
    // variable as it was.
    float value = 42.0f;
    CVlmArray<CString> paths;
    CVlmArray<CVlmAudio2Bank*> banks;

    EXPECT_EQ(context.GetBank("a"), &NAudio2Null::GetNullBank());
    EXPECT_EQ(context.GetBus("b"), &NAudio2Null::GetNullBus());
    EXPECT_EQ(context.GetVca("c"), &NAudio2Null::GetNullVca());
    EXPECT_EQ(context.GetEventInfo("d", false), &NAudio2Null::GetNullEventInfo());
    EXPECT_EQ(context.GetEventCount(), 0);
    EXPECT_FALSE(context.GetGlobalParameter("volume", &value));
    EXPECT_EQ(value, 42.0f);
    EXPECT_EQ(context.GetEventPaths(paths, 10), 0);
    EXPECT_EQ(context.GetLoadedBanks(banks), 0);
    EXPECT_TRUE(paths.IsEmpty());
    EXPECT_TRUE(banks.IsEmpty());
    EXPECT_EQ(context.GetCpuUsage(0), 0.0f);

    // The event description and its instance point at each other.
    CVlmAudio2EventInfo* info = context.GetEventInfo("d", false);
    CVlmAudio2Event* event = info->CreateInstance();
    EXPECT_EQ(event, &NAudio2Null::GetNullEvent());
    EXPECT_EQ(event->GetEventInfo(), info);
    // Creating again gives the same event, so users of the null back end share one instance and
    // must not treat it as their own.
    EXPECT_EQ(info->CreateInstance(), event);
}

TEST(NullAudioBackEndTest, NullObjectsReportNeutralValues)
{
    CVlmAudio2EventInfo& info = NAudio2Null::GetNullEventInfo();
    float range = 5.0f;
    EXPECT_FLOAT_EQ(info.GetMinimumDistance(), 0.1f);
    EXPECT_FLOAT_EQ(info.GetMaximumDistance(), 1.0f);
    EXPECT_FALSE(info.IsSampleDataLoaded());
    EXPECT_FALSE(info.GetParameterMinimum("p", &range));
    EXPECT_FALSE(info.GetParameterMaximum("p", &range));
    EXPECT_EQ(range, 5.0f);

    CVlmAudio2Event& event = NAudio2Null::GetNullEvent();
    event.Start();
    // The null event keeps no state: after Start and SetVolume(0.25) it still reports volume 1 and
    // not playing.
    event.SetVolume(0.25f);
    // Non-zero coordinates show that GetPosition really writes zeros, unlike the range queries
    // above, which leave their output alone.
    SVlmAudio2Position position{1.0f, 2.0f, 3.0f};
    event.GetPosition(position);
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.y, 0.0f);
    EXPECT_EQ(position.z, 0.0f);
    EXPECT_EQ(event.GetParameter("p"), 0.0f);
    EXPECT_EQ(event.GetParameterByIndex(0), 0.0f);
    EXPECT_FLOAT_EQ(event.GetVolume(), 1.0f);
    EXPECT_EQ(event.GetListenerMask(), 1u);
    EXPECT_FALSE(event.IsPlaying());
    EXPECT_FALSE(event.IsPaused());
    EXPECT_FALSE(event.IsVirtual());
    EXPECT_FALSE(event.IsStopping());
    EXPECT_EQ(event.GetTimelinePosition(), 0);
    EXPECT_EQ(event.GetPlaybackState(), 0);

    CVlmAudio2Bus& bus = NAudio2Null::GetNullBus();
    bus.SetVolume(0.5f);
    EXPECT_FLOAT_EQ(bus.GetVolume(), 1.0f);
    EXPECT_FALSE(bus.IsPaused());
    EXPECT_FALSE(bus.IsMuted());
    EXPECT_FLOAT_EQ(NAudio2Null::GetNullVca().GetVolume(), 1.0f);
    EXPECT_EQ(NAudio2Null::GetNullBank().GetLoadingState(), 0);
}

TEST(NullAudioBackEndTest, EveryReportedPathIsANullPath)
{
    struct Case
    {
        const char* name;
        void (*fill)(CString&);
        const char* path;
    };
    const Case cases[] = {
        {"event", [](CString& p) { NAudio2Null::GetNullEventInfo().GetPath(p); }, "event:/Null"},
        {"bus", [](CString& p) { NAudio2Null::GetNullBus().GetPath(p); }, "bus:/Null"},
        {"vca", [](CString& p) { NAudio2Null::GetNullVca().GetPath(p); }, "vca:/Null"},
    };
    for (const Case& c : cases)
    {
        // Starting from other text shows that GetPath replaces the string and does not append to
        // it.
        CString path = "previous text";
        c.fill(path);
        EXPECT_EQ(path, c.path) << c.name;
    }

    CVlmArray<CString> bankPaths;
    NAudio2Null::GetNullBank().GetEventPaths(bankPaths);
    NAudio2Null::GetNullBank().GetBusPaths(bankPaths);
    EXPECT_TRUE(bankPaths.IsEmpty());
}

// An event of a playing back end, recording what is done to it.
struct CRecordingEvent : NAudio2Null::CNullEvent
{
    explicit CRecordingEvent(std::vector<std::string>& calls) : calls(calls) {}
    void Start() override { calls.push_back("start"); }
    // Only records the call. The event is a member of its description, so releasing must not
    // delete it.
    void Release() override { calls.push_back("release"); }
    // Refers to the list owned by the description, so that create, start and release land in one
    // sequence.
    std::vector<std::string>& calls;
};

// A description that notes each request for an instance and hands out its own member event, or
// null when makesInstance is off. Its list is read after PlayAudioEvent to check the order of
// calls.
struct CRecordingEventInfo : NAudio2Null::CNullEventInfo
{
    CVlmAudio2Event* CreateInstance() override
    {
        calls.push_back("create");
        return makesInstance ? &event : nullptr;
    }
    std::vector<std::string> calls;
    bool makesInstance = true;
    // Bound to this object's own list, so a copied description would leave its event writing to
    // the original's list.
    CRecordingEvent event{calls};
};

TEST(PlayAudioEventTest, StartsANewInstanceAndReleasesIt)
{
    CRecordingEventInfo info;
    PlayAudioEvent(&info);
    EXPECT_EQ(info.calls, (std::vector<std::string>{"create", "start", "release"}));

    CRecordingEventInfo noInstance;
    noInstance.makesInstance = false;
    PlayAudioEvent(&noInstance);
    // With null returned, the sequence has to end after the request; a start or release would go
    // through a null pointer.
    EXPECT_EQ(noInstance.calls, std::vector<std::string>{"create"});
}

TEST(PlayAudioEventTest, NullDescriptionsAndNoDescriptionPlayNothing)
{
    // These two calls have no expectation: returning normally is the check.
    PlayAudioEvent(nullptr);
    PlayAudioEvent(&NAudio2Null::GetNullEventInfo());

    // A description whose instance is the shared null event is neither started nor released.
    struct CHandsOutNullEvent : NAudio2Null::CNullEventInfo
    {
        CVlmAudio2Event* CreateInstance() override
        {
            ++created;
            return &NAudio2Null::GetNullEvent();
        }
        int created = 0;
    } info;
    PlayAudioEvent(&info);
    // This description is not the shared null one, so it does get asked for an instance; the count
    // proves that the call went that far.
    EXPECT_EQ(info.created, 1);
}

// Looks the command up by name and runs its callback directly. A name that is not registered
// yields a failed result carrying that name, so the caller's expectations fail with a readable
// text instead of calling through null.
SConsoleCommandResult RunCommand(const char* name, const ConsoleArguments& arguments)
{
    const SConsoleCommand* command = CConsoleCommandRegistry::GetInstance().Find(name);
    if (command == nullptr)
        return {false, CString("missing command ") + name};
    return command->callback(arguments);
}

TEST_F(AudioContextTest, ConsoleCommandsAreRegisteredWithHelpAndArgumentNames)
{
    RegisterAudioConsoleCommands(); // a second registration replaces the first in place
    struct Case
    {
        const char* name;
        const char* help;
        std::vector<const char*> arguments;
    };
    const Case cases[] = {
        {"audio.list_events", "List audio event", {}},
        {"audio.play_event", "Play audio event", {"Audio event"}},
        {"audio.set_parameter", "Set global audio parameter", {"Name", "Value"}},
        {"audio.cpu_info", "Shows current cpu usage", {}},
    };
    for (const Case& c : cases)
    {
        const SConsoleCommand* command = CConsoleCommandRegistry::GetInstance().Find(c.name);
        ASSERT_NE(command, nullptr) << c.name;
        EXPECT_EQ(command->help, c.help) << c.name;
        // Equal counts are a precondition of the loop below, which indexes both lists with the
        // same i.
        ASSERT_EQ(command->argumentCount, c.arguments.size()) << c.name;
        for (size_t i = 0; i < c.arguments.size(); ++i)
            EXPECT_EQ(command->argumentDescriptions[i], c.arguments[i]) << c.name;
    }
}

TEST_F(AudioContextTest, ConsoleCommandsAnswerByArgumentCount)
{
    struct Case
    {
        const char* name;
        ConsoleArguments arguments;
        bool success;
        const char* text;
    };
    // The argument count decides whether two of the commands succeed: audio.play_event wants
    // exactly one and audio.set_parameter exactly two. A value of "not a number" is still a
    // success. audio.cpu_info fails in both rounds.
    const Case cases[] = {
        {"audio.list_events", {}, true, ""},
        {"audio.play_event", {"event:/ui/click"}, true, ""},
        {"audio.play_event", {}, false, "Event argument is required."},
        {"audio.play_event", {"event:/a", "event:/b"}, false, "Event argument is required."},
        {"audio.set_parameter", {"Music", "0.5"}, true, ""},
        {"audio.set_parameter", {"Music", "not a number"}, true, ""},
        {"audio.set_parameter", {"Music"}, false, "Parameter name and value is required."},
        {"audio.set_parameter", {}, false, "Parameter name and value is required."},
        {"audio.set_parameter", {"a", "1", "2"}, false, "Parameter name and value is required."},
        {"audio.cpu_info", {}, false, "Unsupported"},
    };
    // The answers are the same with no context and with the null context.
    for (bool withContext : {false, true})
    {
        // The first round runs without a context, as SetUp left it; the second adds one, which
        // TearDown removes.
        if (withContext)
            CreateAudioContext(SVlmAudio2Config{});
        for (const Case& c : cases)
        {
            const SConsoleCommandResult result = RunCommand(c.name, c.arguments);
            EXPECT_EQ(result.success, c.success) << c.name << " with " << c.arguments.size() << " arguments";
            EXPECT_EQ(result.output, c.text) << c.name << " with " << c.arguments.size() << " arguments";
        }
    }
    EXPECT_TRUE(GetAudioEventPaths().IsEmpty());
}

} // namespace
