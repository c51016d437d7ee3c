// Test helper: installs a logger that keeps every message, and puts the default logger back after.
#pragma once

#include "vlm_core/vlm_log.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Lives for the length of a test: the constructor installs the logger and the destructor puts the
// default back while the mutex and the message list still exist. Copying is barred because the
// logger refers to this one object.
class CCapturedLog
{
public:
    struct SMessage
    {
        std::uint32_t channel;
        std::string text;
    };

    CCapturedLog() : m_logger(new CCaptureLogger(*this)) { SetLogger(m_logger); }
    ~CCapturedLog() { SetLogger(nullptr); }
    CCapturedLog(const CCapturedLog&) = delete;
    CCapturedLog& operator=(const CCapturedLog&) = delete;

    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // logging.
    std::vector<SMessage> Messages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    // How many messages on the channel contain the text.
    int Count(std::uint32_t channel, const std::string& text)
    {
        int n = 0;
        // Searches a snapshot, without holding the lock. An empty text matches every message on
        // the channel.
        for (const SMessage& m : Messages())
            n += m.channel == channel && m.text.find(text) != std::string::npos;
        return n;
    }

private:
    class CCaptureLogger : public CLogger
    {
    public:
        explicit CCaptureLogger(CCapturedLog& owner) : m_owner(owner) {}
        void Write(std::uint32_t channel, const CString&, std::int32_t, const CString& text) override
        {
            // Uses the owner's mutex, the same one Messages() takes.
            std::lock_guard<std::mutex> lock(m_owner.m_mutex);
            m_owner.m_messages.push_back({channel, text});
        }
        void Flush() override {}
        int GetType() const override { return 0; }

    private:
        CCapturedLog& m_owner;
    };

    std::mutex m_mutex;
    std::vector<SMessage> m_messages;
    CCaptureLogger* m_logger;
};
