/*
 * Writes log messages, stamped with time and source place, into files of the virtual file system,
 * and starts the editor on such a file. CreateStartupLoggers connects three file loggers to their
 * channels behind a filter logger, and DestroyStartupLoggers takes the three away again.
 */
#include "vlm_core/vlm_file_logger.h"

#include "platform/process.h"
#include "vlm_core/system_utils.h"

#include <cstdio>
#include <ctime>

namespace
{
// The place field is formatted into this much room, so a longer place is cut.
constexpr size_t kPlaceBufferSize = 256;
constexpr std::uint32_t kStartupLoggerOptions =
    FILE_LOGGER_FLUSH_EVERY_LINE | FILE_LOGGER_WRITE_TIME | FILE_LOGGER_WRITE_PLACE;
constexpr unsigned kErrorChannel = 4096;
constexpr unsigned kSystemChannel = 3;
constexpr unsigned kRandomChannel = 5;
} // namespace

CFileLogger::CFileLogger(const char* path, std::uint32_t options)
    : m_file(new CVfsFile(path, VFS_OPEN_WRITE)), m_options(options)
{
}

CFileLogger::~CFileLogger()
{
    delete m_file;
}

void CFileLogger::Write(unsigned, const CString& file, int line, const CString& text)
{
    if (text == "CALL_STACK")
        return;
    // The bare file name: the build passes whole source paths, with either kind of separator.
    const size_t separator = file.find_last_of("/\\");
    const CString name = separator == CString::npos ? file : CString(file.substr(separator + 1));

    CString entry;
    if (!name.empty())
    {
        if (m_options & FILE_LOGGER_WRITE_TIME)
        {
            std::tm now{};
            GetCurrentLocalTime(now);
            char time[16];
            std::snprintf(time, sizeof(time), "[%02d:%02d:%02d]", now.tm_hour, now.tm_min, now.tm_sec);
            entry += time;
        }
        if (m_options & FILE_LOGGER_WRITE_PLACE)
        {
            char place[kPlaceBufferSize];
            std::snprintf(place, sizeof(place), "[%s:%d]", name.c_str(), line);
            entry += place;
        }
        // Closes whichever stamps were written, as in "[12:30:05][a.cpp:42]: " with both options;
        // without a file name the text stands alone.
        if (m_options & (FILE_LOGGER_WRITE_TIME | FILE_LOGGER_WRITE_PLACE))
            entry += ": ";
    }
    entry += text;

    CString bytes;
    // Room for eight added carriage returns before the string has to grow. No line feed is added
    // at the end, so the text must bring its own.
    bytes.reserve(entry.size() + 8);
    for (char c : entry)
    {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }

    // The lock covers the write together with its flush, so entries from two threads do not mix;
    // the formatting above uses only locals and stays outside.
    CScopedSpinLock lock(m_lock);
    m_file->WriteString(bytes);
    if (m_options & FILE_LOGGER_FLUSH_EVERY_LINE)
        m_file->Flush();
}

void CFileLogger::Flush()
{
    CScopedSpinLock lock(m_lock);
    m_file->Flush();
}

void OpenFileInEditor(const CString& path, int line)
{
    if (path.empty())
        return;
    CString directory = GetVfsRealDirectory(path);
    // Without a real directory the path is taken to lie in the data directory mounted last.
    if (directory.empty())
        directory = GetLastMountedDataDirectory();
    const CString joined = directory + "/" + path;
    // The path is quoted for the editor; a quote inside it would end that and add arguments.
    if (joined.find('"') != CString::npos)
    {
        VLM_LOG_ERROR("Cannot open a file whose path holds a double quote in the editor: %s", joined.c_str());
        return;
    }
    const CString command = GetLogger()->BuildEditorCommand(CString("\"") + joined + "\"", line);
    LaunchCommandText(command);
}

void CreateStartupLoggers(SStartupLoggers& loggers)
{
    CFilterLogger* filter = new CFilterLogger();
    loggers.errorLogger = new CFileLogger("logs/error.log", kStartupLoggerOptions);
    loggers.systemLogger = new CFileLogger("logs/system.log", kStartupLoggerOptions);
    loggers.randomLogger = new CFileLogger("logs/random.log", kStartupLoggerOptions);
    AddLogRoute(kErrorChannel, loggers.errorLogger, true);
    AddLogRoute(kSystemChannel, loggers.systemLogger, false);
    AddLogRoute(kRandomChannel, loggers.randomLogger, false);
    // Installed last, when the routes are already in place for the first message. The filter is
    // not kept in the struct, so DestroyStartupLoggers cannot reach it there.
    SetLogger(filter);
}

void DestroyStartupLoggers(SStartupLoggers& loggers)
{
    // The routes go first, so a message logged late never reaches a deleted logger.
    for (CFileLogger** logger : {&loggers.errorLogger, &loggers.systemLogger, &loggers.randomLogger})
    {
        // Skips a logger that was not made or is already gone; as each pointer is cleared through
        // its address, a second call does nothing.
        if (!*logger)
            continue;
        DetachLogger(*logger);
        delete *logger;
        *logger = nullptr;
    }
}
