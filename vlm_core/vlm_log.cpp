/*
 * Delivers log messages to one replaceable current logger and, when that is a filter logger, on to
 * child loggers chosen by channel. WriteLogMessage formats into a shared buffer, copies the text
 * and calls the logger's Write; CFilterLogger::Write looks up the channel's route, forwards the
 * message and may echo it to the debugger output. A log stream collects its text and delivers it
 * from its destructor. One recursive mutex guards the current logger, the routes and the buffer;
 * it has to be recursive because loggers are called, and deleted, while it is held and take it
 * again themselves.
 */
#include "vlm_core/vlm_log.h"

#include "platform/debug_output.h"
#include "vlm_core/thread/vlm_thread.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
constexpr std::size_t kNullLoggerPrefixSize = 256;
// Also the size of AppendPiece's stack buffer, so no piece can be longer than this.
constexpr std::size_t kEchoPieceSize = 512;
constexpr const char* kDefaultEditor = "notepad";

// A table keyed by channel: a fixed array of bucket heads with singly linked nodes, a new node at
// the head of its bucket. Entries are pointers the table does not own.
template <typename T>
class CChannelTable
{
public:
    static constexpr std::uint32_t kBucketCount = 511;

    CChannelTable(const CChannelTable&) = delete;
    CChannelTable& operator=(const CChannelTable&) = delete;
    CChannelTable() = default;
    ~CChannelTable()
    {
        RemoveIf([](T*) { return true; });
    }

    T* Find(std::uint32_t channel) const
    {
        for (const SNode* node = m_buckets[channel % kBucketCount]; node != nullptr; node = node->next)
        {
            // Different channels can share a bucket, so the channel itself is compared: 4096 % 511
            // is 8, the bucket of channel 8.
            if (ChannelOf(*node->entry) == channel)
            {
                return node->entry;
            }
        }
        return nullptr;
    }

    // Does not look for an existing entry. A second one for the same channel hides the first from
    // Find until it is removed.
    void AddFront(T* entry)
    {
        SNode*& head = m_buckets[ChannelOf(*entry) % kBucketCount];
        head = new SNode{entry, head};
        ++m_count;
    }

    // Unlinks every entry for which remove(entry) is true; remove may free the entry.
    template <typename F>
    void RemoveIf(F remove)
    {
        for (SNode*& head : m_buckets)
        {
            // link points at the pointer that leads to the current node, be it the bucket head or
            // a next field, so removing the first node needs no special case.
            SNode** link = &head;
            while (*link != nullptr)
            {
                SNode* node = *link;
                if (remove(node->entry))
                {
                    *link = node->next;
                    delete node;
                    --m_count;
                }
                else
                {
                    link = &node->next;
                }
            }
        }
    }

    // visit must not remove entries from the table, because the node's next pointer is read after
    // visit returns.
    template <typename F>
    void ForEach(F visit) const
    {
        for (const SNode* head : m_buckets)
        {
            for (const SNode* node = head; node != nullptr; node = node->next)
            {
                visit(node->entry);
            }
        }
    }

private:
    struct SNode
    {
        T* entry;
        SNode* next;
    };

    // One overload for each entry type lets the same table code read the channel of a route or of
    // a channel name.
    static std::uint32_t ChannelOf(const SLogRoute& route) { return route.channel; }
    static std::uint32_t ChannelOf(const CLogChannel& channel) { return channel.GetChannel(); }

    std::uint32_t m_count = 0;
    SNode* m_buckets[kBucketCount] = {};
};

typedef CChannelTable<SLogRoute> CRouteTable;
typedef CChannelTable<CLogChannel> CChannelNameTable;

// Made on first use and never destroyed, so that statements running during static destruction
// still find a working mutex and name table.
std::recursive_mutex& LogMutex()
{
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}

CChannelNameTable& ChannelNames()
{
    static CChannelNameTable* table = new CChannelNameTable;
    return *table;
}

// The rest of the state is guarded by the log mutex.
CLogger* g_currentLogger = nullptr;
// One table for all filter loggers; null until the first AddLogRoute and again after
// FreeRoutesLocked.
CRouteTable* g_routes = nullptr;
char g_messageBuffer[kLogMessageBufferSize];

// The caller holds the log mutex. A null logger made here belongs to the current-logger slot, and
// SetLogger deletes it when another is installed.
CLogger* GetLoggerLocked()
{
    if (g_currentLogger == nullptr)
    {
        g_currentLogger = new CNullLogger;
    }
    return g_currentLogger;
}

SLogRoute* FindRouteLocked(std::uint32_t channel)
{
    return g_routes != nullptr ? g_routes->Find(channel) : nullptr;
}

void FreeRoutesLocked()
{
    if (g_routes == nullptr)
    {
        return;
    }
    // The table deletes only its nodes, so the routes are deleted through the callback. The
    // loggers they point to are left alone.
    g_routes->RemoveIf(
        [](SLogRoute* route)
        {
            delete route;
            return true;
        });
    delete g_routes;
    g_routes = nullptr;
}

// Appends printf-style text cut at pieceSize - 1 bytes, as a fixed formatting buffer would.
void AppendPiece(std::string& out, std::size_t pieceSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void AppendPiece(std::string& out, std::size_t pieceSize, const char* format, ...)
{
    char buffer[kEchoPieceSize];
    pieceSize = std::min(pieceSize, sizeof(buffer));
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, pieceSize, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had, so the append is limited to what
    // was stored: a 300-byte prefix with a pieceSize of 256 adds 255 bytes. A formatting error is
    // negative and adds nothing.
    if (n > 0)
    {
        out.append(buffer, std::min(static_cast<std::size_t>(n), pieceSize - 1));
    }
}

// The names the program gives its channels.
const CLogChannel g_channelNames[] = {
    {0, "Kernel Debug"},
    {1, "Kernel Coarse"},
    {2, "Kernel Fine"},
    {3, "Kernel Release"},
    {4, "Metaserver"},
    {5, "Random"},
    {6, "Random02"},
    {8, "Text Warnings"},
    {9, "Profiler Log"},
    {257, "System Debug"},
    {258, "System Coarse"},
    {260, "Clock Debug"},
    {261, "Clock Coarse"},
    {262, "Clock Fine"},
    {263, "System Interface"},
    {769, "Messaging debug"},
    {770, "Sent commands debug"},
    {771, "Received commands debug"},
    {772, "Executed commands debug"},
    {774, "Application debug"},
    {LOG_CHANNEL_ERROR, "Karvane Error"},
    {LOG_CHANNEL_DEBUG, "Karvane Debug"},
};
} // namespace

void WriteLogMessage(const SLogLocation* location, const char* format, ...)
{
    static constexpr SLogLocation kNoLocation = {"", 0, LOG_CHANNEL_ERROR};
    if (location == nullptr)
    {
        location = &kNoLocation;
    }
    if (format == nullptr)
    {
        format = "";
    }
    // Held until the logger's Write returns, which protects the shared buffer and keeps SetLogger
    // on another thread from deleting the logger in use.
    std::lock_guard<std::recursive_mutex> lock(LogMutex());
    CLogger* logger = GetLoggerLocked();

    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(g_messageBuffer, kLogMessageBufferSize, format, args);
    va_end(args);

    const char* message = format;
    if (n >= 0)
    {
        // The line feed and the terminator always fit: a longer text keeps its first
        // kLogMessageBufferSize - 2 bytes.
        const std::size_t end = std::min(static_cast<std::size_t>(n), kLogMessageBufferSize - 2);
        // A 3-byte text gets its line feed at index 3, over the terminator; a 10000-byte text gets
        // it at 8190, with the terminator in the buffer's last byte, 8191.
        g_messageBuffer[end] = '\n';
        g_messageBuffer[end + 1] = '\0';
        message = g_messageBuffer;
    }
    // The text is copied out of the shared buffer before the logger runs, so a logger that logs
    // from inside Write cannot overwrite the message it is writing.
    const CString text(message);
    const CString file(location->file != nullptr ? location->file : "");
    logger->Write(location->channel, file, location->line, text);
}

// The lock covers only the lookup. The pointer must not be used after a SetLogger call that
// replaces this logger, since that deletes it.
CLogger* GetLogger()
{
    std::lock_guard<std::recursive_mutex> lock(LogMutex());
    return GetLoggerLocked();
}

// Takes ownership, so the logger must have been created with new.
void SetLogger(CLogger* logger)
{
    // The old logger is deleted under the lock, so no log call can be inside it meanwhile.
    std::lock_guard<std::recursive_mutex> lock(LogMutex());
    CLogger* previous = g_currentLogger;
    // The slot changes before the deletion, so anything the old logger logs while it is destroyed
    // goes to its successor, and its DetachLogger call does not clear the new entry.
    g_currentLogger = logger;
    if (previous != logger)
    {
        delete previous;
    }
}

// The returned route stays owned by the table and is gone once its logger is detached or a filter
// logger is destroyed.
SLogRoute* AddLogRoute(std::uint32_t channel, CLogger* logger, bool echoToDebugger)
{
    std::lock_guard<std::recursive_mutex> lock(LogMutex());
    if (g_routes == nullptr)
    {
        g_routes = new CRouteTable;
    }
    if (SLogRoute* route = g_routes->Find(channel))
    {
        route->logger = logger;
        return route;
    }
    SLogRoute* route = new SLogRoute{channel, logger, echoToDebugger};
    g_routes->AddFront(route);
    return route;
}

// Only compares the address and never calls into the logger, which allows the call from ~CLogger,
// when the derived part no longer exists.
void DetachLogger(const CLogger* logger)
{
    std::lock_guard<std::recursive_mutex> lock(LogMutex());
    if (g_routes != nullptr)
    {
        g_routes->RemoveIf(
            [logger](SLogRoute* route)
            {
                if (route->logger != logger)
                {
                    return false;
                }
                delete route;
                return true;
            });
    }
    // Clears the slot without deleting, because the logger is normally being destroyed by its
    // owner already.
    if (g_currentLogger == logger)
    {
        g_currentLogger = nullptr;
    }
}

CLogger::CLogger() : m_editor(kDefaultEditor)
{
}

CLogger::~CLogger()
{
    // A derived destructor may have detached the logger already; this call then finds nothing to
    // remove.
    DetachLogger(this);
}

std::uint32_t CLogger::GetMessageCount(std::uint32_t) const
{
    return 0;
}

void CLogger::SetEditor(const char* editor)
{
    m_editor = editor != nullptr ? editor : "";
}

void CLogger::SetEditorPostfix(const char* postfix)
{
    m_editorPostfix = CString(postfix != nullptr ? postfix : "");
}

// Once this is called, even with null, BuildEditorCommand uses only the format and ignores editor
// and postfix; an empty format gives an empty command.
void CLogger::SetOpenFileFormat(const char* format)
{
    m_openFileFormat = CString(format != nullptr ? format : "");
}

CString CLogger::BuildEditorCommand(const CString& file, std::int32_t line) const
{
    if (m_openFileFormat)
    {
        CString command = *m_openFileFormat;
        command.ReplaceAll("{FILE}", file.c_str());
        // Only -1, a missing line, becomes 1; other values are inserted as they are.
        command.ReplaceAll("{LINE}", std::to_string(line == -1 ? 1 : line).c_str());
        command.ReplaceAll("{COLUMN}", "1");
        return command;
    }
    CString command("\"");
    command.append(m_editor).append("\" ").append(file);
    if (m_editorPostfix && line >= 0)
    {
        const std::size_t dollar = m_editorPostfix->find('$');
        if (dollar != CString::npos)
        {
            command.append(*m_editorPostfix, 0, dollar);
            command.append(std::to_string(line));
            command.append(*m_editorPostfix, dollar + 1, CString::npos);
        }
    }
    return command;
}

void CNullLogger::Write(std::uint32_t, const CString& file, std::int32_t line, const CString& text)
{
    std::string out;
    // Only the prefix is limited in length; the message text follows uncut.
    AppendPiece(out, kNullLoggerPrefixSize, "[%s:%d] ", file.c_str(), line);
    out.append(text);
    WriteDebugOutput(out.c_str());
}

CFilterLogger::~CFilterLogger()
{
    std::lock_guard<std::recursive_mutex> lock(LogMutex());
    DetachLogger(this);
    // Frees the table for every filter logger, not just this one. Routes for a replacement must
    // therefore be added after the old filter logger has been destroyed.
    FreeRoutesLocked();
}

void CFilterLogger::Write(std::uint32_t channel, const CString& file, std::int32_t line, const CString& text)
{
    // Routes may go while the program runs (DetachLogger), so the lookup and the call into the
    // routed logger stay under the log mutex, also for log streams that do not hold it yet.
    std::lock_guard<std::recursive_mutex> lock(LogMutex());
    SLogRoute* route = FindRouteLocked(channel);
    if (route == nullptr || route->logger == nullptr)
    {
        return;
    }
    // Both values are taken from the route before Write, because the child may log or change
    // routes on this thread, and the route could be freed by the time Write returns.
    CLogger* logger = route->logger;
    const bool echo = route->echoToDebugger;
    logger->Write(channel, file, line, text);
    logger->CountMessage();
    if (!echo)
    {
        return;
    }
    std::string out;
    AppendPiece(out, kEchoPieceSize, "%s(%d): ", file.c_str(), line);
    // A channel without a name just lacks that bracket. For channel 5 the echo reads like
    // a.cpp(12): [Random][thread name] text.
    if (const char* name = GetLogChannelName(channel))
    {
        AppendPiece(out, kEchoPieceSize, "[%s]", name);
    }
    AppendPiece(out, kEchoPieceSize, "[%s] ", GetCurrentThreadName());
    out.append(text);
    WriteDebugOutput(out.c_str());
}

void CFilterLogger::Flush()
{
    std::lock_guard<std::recursive_mutex> lock(LogMutex());
    if (g_routes == nullptr)
    {
        return;
    }
    // A logger that serves several channels is flushed once for each of its routes. Its Flush must
    // not remove routes, since the table is being walked.
    g_routes->ForEach(
        [](SLogRoute* route)
        {
            if (route->logger != nullptr)
            {
                route->logger->Flush();
            }
        });
}

std::uint32_t CFilterLogger::GetMessageCount(std::uint32_t channel) const
{
    std::lock_guard<std::recursive_mutex> lock(LogMutex());
    const SLogRoute* route = FindRouteLocked(channel);
    // This is the child's total over everything it received, so two channels routed to one logger
    // both report the same sum.
    return route != nullptr && route->logger != nullptr ? route->logger->GetReceivedCount() : 0;
}

CLogChannel::CLogChannel(std::uint32_t channel, const char* name)
    : m_channel(channel), m_name(name != nullptr ? name : "")
{
    // The table keeps this address, so the object has to stay where it is until its destructor
    // unregisters it.
    ChannelNames().AddFront(this);
}

CLogChannel::~CLogChannel()
{
    // Matches by address rather than by channel, so another name registered for the same channel
    // stays and can be found again.
    ChannelNames().RemoveIf([this](CLogChannel* entry) { return entry == this; });
}

// The pointer refers to the string inside the CLogChannel object and is valid only as long as that
// object lives.
const char* GetLogChannelName(std::uint32_t channel)
{
    const CLogChannel* entry = ChannelNames().Find(channel);
    return entry != nullptr ? entry->GetName().c_str() : nullptr;
}

// Keeps the file pointer without copying the text, so the name must outlive the stream, as a
// __FILE__ literal does.
CLogStream::CLogStream(CLogger* logger, const char* file, std::int32_t line, std::uint32_t channel)
    : m_logger(logger), m_file(file), m_line(line), m_channel(channel)
{
}

CLogStream::~CLogStream()
{
    if (m_logger == nullptr)
    {
        return;
    }
    // Counts on the stream's own logger. If that is a filter logger, its Write counts the message
    // separately on the routed child.
    m_logger->CountMessage();
    // The ostringstream base is still alive while this destructor body runs, so its text can be
    // read here. Going through c_str() ends the message at its first NUL.
    const std::string collected = str();
    const CString text(collected.c_str());
    m_logger->Write(m_channel, CString(m_file != nullptr ? m_file : ""), m_line, text);
}

CLogStream& CLogStream::operator<<(const CString& text) &
{
    // The cast selects the standard inserter for C strings instead of this class's own operators.
    static_cast<std::ostream&>(*this) << text.c_str();
    return *this;
}

// std::endl is itself a template, so the general operator<< cannot deduce a type for it; this
// exact signature lets it be chosen.
CLogStream& CLogStream::operator<<(std::ostream& (*manipulator)(std::ostream&))
{
    manipulator(*this);
    return *this;
}

CLogStream& CLogStream::operator<<(std::ios_base& (*manipulator)(std::ios_base&))
{
    manipulator(*this);
    return *this;
}

// The logger is fixed when the statement begins but used when the stream is destroyed, so the
// stream must end before SetLogger replaces that logger.
CLogStream BeginLogStream(const char* file, std::int32_t line, std::uint32_t channel)
{
    return CLogStream(GetLogger(), file, line, channel);
}
