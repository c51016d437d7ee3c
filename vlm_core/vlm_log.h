// The engine log: the global log call and its macros, channel names, the logger family (null and
// filter loggers) with channel routes, and stream-style log statements.
#pragma once

#include "vlm_core/vlm_string.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <optional>
#include <ostream>
#include <sstream>

// The place of a log statement, usually a constant next to it (see VLM_LOG).
struct SLogLocation
{
    // Full path of the source file as the build knew it.
    const char* file;
    std::int32_t line;
    std::uint32_t channel;
};

// Errors: written to the error log and echoed to the debugger.
constexpr std::uint32_t LOG_CHANNEL_ERROR = 4096;
// Debug and progress messages: dropped once the filter logger is installed.
constexpr std::uint32_t LOG_CHANNEL_DEBUG = 8192;
// The hardware report and a few input messages: the system log.
constexpr std::uint32_t LOG_CHANNEL_SYSTEM = 3;
constexpr std::uint32_t LOG_CHANNEL_RANDOM = 5;
constexpr std::uint32_t LOG_CHANNEL_TEXT_WARNINGS = 8;

// Room of the shared message buffer of WriteLogMessage; a message keeps at most
// kLogMessageBufferSize - 2 bytes of its own, then a line feed and the terminator.
constexpr std::size_t kLogMessageBufferSize = 8192;

// The global log call: formats printf-style, appends one line feed and hands the message to the
// current logger. Serialised on the one recursive log mutex. A format the formatter rejects is
// logged as the format itself.
void WriteLogMessage(const SLogLocation* location, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Log statements with their source place. The channel must be a constant.
#define VLM_LOG(channel, ...)                                                                                \
    do                                                                                                       \
    {                                                                                                        \
        static constexpr SLogLocation vlmLogLocation = {__FILE__, __LINE__, (channel)};                      \
        WriteLogMessage(&vlmLogLocation, __VA_ARGS__);                                                       \
    } while (0)
#define VLM_LOG_ERROR(...) VLM_LOG(LOG_CHANNEL_ERROR, __VA_ARGS__)
#define VLM_LOG_DEBUG(...) VLM_LOG(LOG_CHANNEL_DEBUG, __VA_ARGS__)

enum ELoggerType : int
{
    LOGGER_TYPE_FILE = 1,
    LOGGER_TYPE_FILTER = 2,
    LOGGER_TYPE_NULL = 3,
};

class CLogger
{
public:
    CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;
    // Takes the logger out of every route and out of the current-logger slot (DetachLogger).
    virtual ~CLogger();

    virtual void Write(std::uint32_t channel, const CString& file, std::int32_t line,
                       const CString& text) = 0;
    virtual void Flush() = 0;
    virtual int GetType() const = 0;
    // Messages counted for a channel; 0 unless the kind of logger keeps such counts.
    virtual std::uint32_t GetMessageCount(std::uint32_t channel) const;

    void SetEditor(const char* editor);
    void SetEditorPostfix(const char* postfix);
    void SetOpenFileFormat(const char* format);

    // The command line that opens a file at a line in the external editor. file is passed on as
    // given (callers quote the full path).
    CString BuildEditorCommand(const CString& file, std::int32_t line) const;

    // Messages this logger received through routes and log streams.
    std::uint32_t GetReceivedCount() const { return m_messageCount.load(); }
    void CountMessage() { m_messageCount.fetch_add(1); }

private:
    CString m_editor;
    std::optional<CString> m_editorPostfix;
    std::optional<CString> m_openFileFormat;
    std::atomic<std::uint32_t> m_messageCount{0};
};

// The logger used until start-up installs another: echoes every message to the debugger output.
class CNullLogger : public CLogger
{
public:
    void Write(std::uint32_t channel, const CString& file, std::int32_t line, const CString& text) override;
    void Flush() override {}
    int GetType() const override { return LOGGER_TYPE_NULL; }
};

// Routes each message by its channel to the logger given by AddLogRoute; messages on channels
// without a route are dropped. The routes live in one process-wide table, which the destruction
// of a filter logger frees.
class CFilterLogger : public CLogger
{
public:
    ~CFilterLogger() override;

    void Write(std::uint32_t channel, const CString& file, std::int32_t line, const CString& text) override;
    // Flushes the logger of every route, in table order.
    void Flush() override;
    int GetType() const override { return LOGGER_TYPE_FILTER; }
    // The received count of the logger routed for the channel; 0 without a route.
    std::uint32_t GetMessageCount(std::uint32_t channel) const override;
};

struct SLogRoute
{
    std::uint32_t channel;
    // Not owned; DetachLogger takes the route away when the logger goes.
    CLogger* logger;
    bool echoToDebugger;
};

// Routes a channel to a child logger and returns the route. A channel that already has a route
// gets the new logger and keeps its first echo flag.
SLogRoute* AddLogRoute(std::uint32_t channel, CLogger* logger, bool echoToDebugger);

// Removes every route to the logger and, when it is the current logger, uninstalls it, so that
// nothing logged afterwards reaches it. ~CLogger does this; a logger whose own destruction may
// log (closing a file logs its failures) calls it first thing in its destructor, before its
// members go.
void DetachLogger(const CLogger* logger);

// The current logger; a CNullLogger is made and installed when there is none.
CLogger* GetLogger();

// Installs a new current logger and deletes the previous one. Installing null only deletes the
// current logger (the next log call makes a CNullLogger again).
void SetLogger(CLogger* logger);

// A display name for a channel, registered by static initialisers.
class CLogChannel
{
public:
    CLogChannel(std::uint32_t channel, const char* name);
    CLogChannel(const CLogChannel&) = delete;
    CLogChannel& operator=(const CLogChannel&) = delete;
    // Unregisters the name, so a late message does not read a freed one.
    ~CLogChannel();

    std::uint32_t GetChannel() const { return m_channel; }
    const CString& GetName() const { return m_name; }

private:
    std::uint32_t m_channel;
    CString m_name;
};

// The registered name of a channel, or null.
const char* GetLogChannelName(std::uint32_t channel);

// A stream-style log statement: text streamed into it is handed to its logger as one message
// when the statement ends (the stream is destroyed). No line feed is added and the log mutex is
// not taken; statements end with std::endl for a line end.
class CLogStream : public std::ostringstream
{
public:
    CLogStream(CLogger* logger, const char* file, std::int32_t line, std::uint32_t channel);
    CLogStream(const CLogStream&) = delete;
    CLogStream& operator=(const CLogStream&) = delete;
    ~CLogStream() override;

    // Texts and numbers. The members take named streams only; a one-line statement on the
    // temporary from BeginLogStream reaches them through the standard rvalue insertion.
    template <typename T>
    CLogStream& operator<<(const T& value) &
    {
        static_cast<std::ostream&>(*this) << value;
        return *this;
    }
    // Written up to its first NUL, like a byte string.
    CLogStream& operator<<(const CString& text) &;
    // Manipulators, on named and temporary streams alike.
    CLogStream& operator<<(std::ostream& (*manipulator)(std::ostream&));
    CLogStream& operator<<(std::ios_base& (*manipulator)(std::ios_base&));

private:
    CLogger* m_logger;
    const char* m_file;
    std::int32_t m_line;
    std::uint32_t m_channel;
};

// A log statement on the current logger (made first when there is none).
CLogStream BeginLogStream(const char* file, std::int32_t line, std::uint32_t channel);

#define VLM_LOG_STREAM(channel) BeginLogStream(__FILE__, __LINE__, (channel))
