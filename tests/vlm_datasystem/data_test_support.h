// Test helpers of the data system: an installed factory per test and the logged error lines.
#pragma once

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_localize/localization_test_support.h"
#include "vlm_datasystem/vlm_data_factory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The messages of the error channel without their line feeds.
inline std::vector<std::string> ErrorLines(const CLogCapture& log)
{
    return LoggedLines(log, LOG_CHANNEL_ERROR);
}

// A factory made from the pending registrations and installed as the global one for the test.
class DataFactoryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The test registrations' own duplicates are reported on every merge; the factory tests
        // check them, the others need not see them.
        const CLogCapture mergeMessages;
        m_Factory = new CVlmDataFactory;
        SetDataFactory(m_Factory);
    }
    void TearDown() override
    {
        SetDataFactory(nullptr);
        delete m_Factory;
    }

    const CVlmDataFactory& Factory() const { return *m_Factory; }

    bool Build(const char* text, SVlmDataStatement& statement, bool endsInFunction = true) const
    {
        return m_Factory->BuildStatement(text, static_cast<int>(std::strlen(text)), statement,
                                         endsInFunction);
    }

    CVlmDataFactory* m_Factory = nullptr;
};
