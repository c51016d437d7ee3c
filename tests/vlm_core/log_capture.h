// A logger for tests that keeps every message it is given, installed for the life of the object.
#pragma once

#include <mutex>
#include <vector>

#include "vlm_core/vlm_log.h"

class CLogCapture
{
public:
    struct SMessage
    {
        std::uint32_t channel;
        CString text;
    };

    CLogCapture() : m_Logger(new CCaptureLogger) { SetLogger(m_Logger); }
    ~CLogCapture() { SetLogger(nullptr); }

    std::vector<SMessage> GetMessages() const
    {
        std::lock_guard<std::mutex> lock(m_Logger->mutex);
        return m_Logger->messages;
    }

    // Whether some message on the channel contains the text.
    bool Contains(std::uint32_t channel, const char* text) const
    {
        for (const SMessage& message : GetMessages())
            if (message.channel == channel && message.text.find(text) != CString::npos)
                return true;
        return false;
    }

    // How many messages on the channel contain the text.
    int Count(std::uint32_t channel, const char* text) const
    {
        int count = 0;
        for (const SMessage& message : GetMessages())
            count += message.channel == channel && message.text.find(text) != CString::npos;
        return count;
    }

private:
    struct CCaptureLogger : CLogger
    {
        void Write(std::uint32_t channel, const CString&, std::int32_t, const CString& text) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            messages.push_back({channel, text});
        }
        void Flush() override {}
        int GetType() const override { return LOGGER_TYPE_NULL; }

        mutable std::mutex mutex;
        std::vector<SMessage> messages;
    };

    CCaptureLogger* m_Logger;
};
