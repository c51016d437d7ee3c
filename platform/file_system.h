// Native folders: the user's documents folder, folder creation, full path names and attributes.
#pragma once

#include <cstdint>
#include <string>

// Results of folder creation, with the error numbers the engine's callers test for.
enum EDirectoryResult : int
{
    DIRECTORY_CREATED = 0,
    DIRECTORY_ACCESS_DENIED = 5,
    DIRECTORY_PATH_NOT_FOUND = 3,
    DIRECTORY_INVALID_NAME = 123,
    DIRECTORY_ALREADY_EXISTS = 183,
    DIRECTORY_OTHER_ERROR = 1,
};

// Attribute bits of GetFileAttributes.
constexpr std::uint32_t FILE_ATTRIBUTES_DIRECTORY = 0x10;
constexpr std::uint32_t FILE_ATTRIBUTES_NORMAL = 0x80;
constexpr std::uint32_t FILE_ATTRIBUTES_INVALID = 0xFFFFFFFFu;

// The user's documents folder: XDG_DOCUMENTS_DIR from the environment or from the user-dirs file
// of the configuration folder, else "Documents" in the home folder. No separator at the end.
// False when no home folder is known. The folder need not exist.
bool GetDocumentsFolder(std::string& out);

// The user's configuration folder: XDG_CONFIG_HOME when it is an absolute path, else ".config" in
// the folder HOME names. False when neither is set. The folder need not exist.
bool GetConfigFolder(std::string& out);

// A folder of the user's alone named after the name: below XDG_RUNTIME_DIR, else as name-<user
// id> below the system's temporary folder (TMPDIR, else /tmp). Made with mode 0700 when missing; one
// found there counts only when it is a real folder of this user that nobody else may enter. Empty
// when neither place gives one.
std::string GetPrivateRuntimeFolder(const std::string& name);

// Creates one folder; its parent must exist.
EDirectoryResult CreateSingleDirectory(const std::string& path);

// Creates a folder with every missing level above it; DIRECTORY_ALREADY_EXISTS when it was there.
EDirectoryResult CreateDirectoryTree(const std::string& path);

// The absolute form of a path: a relative one is taken from the current folder, and "." and ".."
// components and doubled separators are resolved by text, without following links. A trailing
// separator stays. Empty when the current folder cannot be read or the path is empty.
std::string GetFullPathName(const std::string& path);

// FILE_ATTRIBUTES_DIRECTORY for a folder, FILE_ATTRIBUTES_NORMAL for anything else that exists,
// FILE_ATTRIBUTES_INVALID when nothing is there.
std::uint32_t GetFileAttributes(const std::string& path);

// Clears a file's read-only state (FILE_ATTRIBUTES_NORMAL): its owner may write it. False when it
// does not exist or its mode cannot be changed.
bool SetFileAttributesNormal(const std::string& path);

// Moves source onto target in one step, replacing a file that is there: anyone opening target
// finds either the old or the new file, never part of one. False (errno in message) on failure.
bool ReplaceFileAtomically(const std::string& source, const std::string& target, std::string& message);
