// The application object as the data system sees it: the global promote, Quit, Version and the
// version display, with and without an application object.
#include "karvanelib/application.h"

#include "vlm_applicationutils/console_window.h"

#include "tests/vlm_datasystem/data_test_support.h"
#include "vlm_core/tweakable.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Fixture for the tests of the application's data functions. They read one process-wide
// application pointer, which each test sets to an object on its own stack or leaves null.
class ApplicationDataTest : public DataFactoryTest
{
protected:
    void TearDown() override
    {
        // The test body has returned by now, so a pointer it left set refers to a destroyed stack
        // object; it is cleared before the base class tears down.
        SetApplication(nullptr);
        DataFactoryTest::TearDown();
    }

    // Builds and evaluates the statement without data contexts; false when either fails.
    bool Run(const char* text, CVlmDataValue& result)
    {
        SVlmDataStatement statement;
        if (!Build(text, statement))
            return false;
        // Evaluate works in an array the caller supplies, which is sized from the built statement
        // first.
        CVlmDataValueArray values;
        values.Resize(statement.GetValueCount());
        return statement.Evaluate({}, values, result);
    }

    CString Display()
    {
        CVlmDataValue result;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The fallback text keeps a result of the wrong type apart from a truly
        // empty one.
        EXPECT_TRUE(Run("GetGameVersionDisplay", result));
        const CString* text = result.Get<CString>();
        return text ? *text : CString("(no text)");
    }
};

TEST_F(ApplicationDataTest, WithoutAnApplicationEveryOperationFailsOrGivesTheEmptyText)
{
    const int32_t type = GetDataTypeId<CApplication>();
    const CVlmDataFactory::SPromote* promote = Factory().FindGlobalPromote("Application");
    ASSERT_NE(promote, nullptr);
    EXPECT_EQ(promote->constPromote(nullptr, {}), nullptr);
    EXPECT_EQ(promote->promote(nullptr, {}), nullptr);

    CVlmDataValue result;
    EXPECT_FALSE(Run("Application.Quit", result));
    EXPECT_FALSE(Run("Application.Version", result));
    // The functions themselves, as a caller holding a null receiver reaches them.
    const CVlmDataFactory::SFunction* quit = Factory().FindFunction(type, "Quit");
    const CVlmDataFactory::SFunction* version = Factory().FindFunction(type, "Version");
    ASSERT_TRUE(quit && quit->function);
    ASSERT_TRUE(version && version->constFunction);
    EXPECT_FALSE(quit->function(nullptr, result, {}));
    EXPECT_FALSE(version->constFunction(nullptr, result, {}));

    // Unlike Quit and Version, the display statement still evaluates successfully here: Display
    // itself expects Run to return true.
    EXPECT_EQ(Display(), "");
}

TEST_F(ApplicationDataTest, TheApplicationQuitsAndShowsItsVersion)
{
    CApplication application;
    application.checksum.m_Name = "game";
    application.checksum.m_Checksum = "0123456789";
    SetApplication(&application);

    // Of the ten checksum characters only the last four, 6789, are shown. A checksum of just four
    // characters, as set next, leaves the brackets empty.
    EXPECT_EQ(Display(), "game (6789)");
    application.checksum.m_Checksum = "1234";
    EXPECT_EQ(Display(), "game ()");

    CVlmDataValue result;
    ASSERT_TRUE(Run("Application.Version", result));
    const CChecksum* version = result.Get<CChecksum>();
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(*version == application.checksum);

    // The capture has to exist before Quit runs, or its log line would be missed.
    CLogCapture log;
    ASSERT_TRUE(Run("Application.Quit", result));
    EXPECT_TRUE(application.quitRequested);
    EXPECT_EQ(LoggedLines(log, LOG_CHANNEL_DEBUG), std::vector<std::string>{"Quit: Quit from inside game"});
}

TEST_F(ApplicationDataTest, TheModeFunctionsReadTheApplicationsFlagsAndFalseWithoutOne)
{
    struct Case
    {
        bool debug;
        bool release;
    };
    // Each flag is also set alone, so two functions that read each other's flag would fail.
    const Case cases[] = {{false, false}, {true, false}, {false, true}};
    for (const Case& c : cases)
    {
        CApplication application;
        application.debugMode = c.debug;
        application.releaseMode = c.release;
        SetApplication(&application);
        CVlmDataValue debug;
        CVlmDataValue release;
        ASSERT_TRUE(Run("InDebugMode", debug));
        ASSERT_TRUE(Run("InReleaseMode", release));
        EXPECT_EQ(*debug.Get<bool>(), c.debug);
        EXPECT_EQ(*release.Get<bool>(), c.release);
        // The object dies at the end of this pass. Clearing the pointer also sets up the check
        // after the loop, which needs no application.
        SetApplication(nullptr);
    }
    CVlmDataValue debug;
    // InDebugMode gives false without failing, so the selection takes its second text.
    ASSERT_TRUE(Run("Select_CString(InDebugMode, 'debug', 'other')", debug));
    EXPECT_EQ(*debug.Get<CString>(), "other");
}

TEST_F(ApplicationDataTest, ThePromoteHoldsBothVariantsAndTheTweakableIsRegisteredOnce)
{
    const CVlmDataFactory::SPromote* promote = Factory().FindGlobalPromote("Application");
    ASSERT_NE(promote, nullptr);
    EXPECT_NE(promote->constPromote, nullptr);
    EXPECT_NE(promote->promote, nullptr);
    EXPECT_EQ(promote->returnTypeId, GetDataTypeId<CApplication>());
    EXPECT_EQ(promote->argumentCount, 0);
    EXPECT_EQ(Factory().FindTypeByName("Application"), GetDataTypeId<CApplication>());
    EXPECT_NE(Factory().FindFunction(GetDataTypeId<CApplication>(), "AccessSelf"), nullptr);

    // Counted by name over the whole list: a missing registration gives 0 and a repeated one 2.
    int count = 0;
    for (const CTweakable* tweakable : GetTweakables())
        count += std::strcmp(tweakable->GetName().c_str(), "ApplicationUtils.Update") == 0;
    EXPECT_EQ(count, 1);
}
} // namespace
