// CFileLogger, the logger that writes lines into a file of the virtual file system, the start-up
// set of log files, and opening a file of the virtual file system in the editor.
#pragma once

#include "vlm_core/virtualfilesystem.h"
#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_spin_lock.h"
#include "vlm_core/vlm_string.h"

#include <cstdint>

enum EFileLoggerOptions : std::uint32_t
{
    FILE_LOGGER_FLUSH_EVERY_LINE = 1,
    FILE_LOGGER_WRITE_TIME = 2,
    FILE_LOGGER_WRITE_PLACE = 4,
};

class CFileLogger : public CLogger
{
public:
    // Opens the file for writing (an existing one is truncated).
    CFileLogger(const char* path, std::uint32_t options);
    ~CFileLogger() override;

    // One line: "[hh:mm:ss][file:line]: " as the options ask (only when the source file is
    // named), then the text, with every line feed written as carriage return and line feed.
    void Write(unsigned channel, const CString& file, int line, const CString& text) override;
    void Flush() override;
    int GetType() const override { return 1; }

    bool IsOpen() const { return m_file && m_file->IsOpen(); }

private:
    CVfsFile* m_file;
    std::uint32_t m_options;
    TSpinLockWord m_lock{0};
};

// The file loggers the program's set-up makes: error.log gets the error channel (echoed to the
// debugger), system.log channel 3 and random.log channel 5.
struct SStartupLoggers
{
    CFileLogger* errorLogger = nullptr;
    CFileLogger* systemLogger = nullptr;
    CFileLogger* randomLogger = nullptr;
};

// Creates the filter logger and the three file loggers in the user folder, routes their channels
// and installs the filter logger as the current logger.
void CreateStartupLoggers(SStartupLoggers& loggers);
// Removes the file loggers' routes and deletes them; the filter logger stays installed.
void DestroyStartupLoggers(SStartupLoggers& loggers);

// Starts the editor command of the current logger on a file of the virtual file system at a line.
void OpenFileInEditor(const CString& path, int line);
