// System utilities and path helpers: native folder creation, UTF-8 to UTF-16, local time and path text.
#pragma once

#include "vlm_core/vlm_string.h"

#include <ctime>
#include <string>
#include <vector>

// The separator written into native paths. The engine accepts slash and backslash on input; on
// this platform native paths keep slashes, since a backslash is an ordinary file-name byte here.
constexpr char kNativePathSeparator = '/';

// A slash or backslash first, or a drive letter, ':' and a separator ("C:/"). "C:" and "C:x" are not.
bool IsAbsolutePath(const char* path);

// Creates one native folder; true when it exists afterwards. Nothing is logged.
bool CreateNativeDirectory(const CString& path);
// Creates every missing folder of a path up to its last separator (the rest is a file name). The
// first component of an absolute path is taken as given and never created.
bool CreateDirectoryRecursive(const CString& path);

// UTF-16 form of UTF-8 text; empty (and logged) when the text is not valid UTF-8.
std::u16string Utf8ToUtf16(const CString& text);

void GetCurrentLocalTime(std::tm& out);

CString JoinStrings(const std::vector<CString>& parts, const CString& separator);
// The last component of a path, trailing separators ignored; a slash outranks a backslash.
CString GetFileName(const CString& path);
// Everything after the last '.', separators not considered.
CString GetExtension(const CString& name);
// The two parts joined by exactly one slash.
CString JoinPath(const CString& first, const CString& second);
// A relative path resolved against a base folder, "." and ".." applied, written with the native
// separator; an absolute relative path comes back unchanged; an empty input gives an empty text.
CString NormalizePath(const CString& base, const CString& relative);
bool EndsWith(const char* text, const char* suffix);
