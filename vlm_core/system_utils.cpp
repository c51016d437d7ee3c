/*
 * Handles path text and folder creation, with a few text conversions alongside. The functions
 * share no state: each works on its arguments and hands back a new text, a flag or a filled
 * structure. Folder creation grows a prefix from the front of the path and makes one folder for
 * each step, while path resolution joins two texts, splits them into pieces, edits the list and
 * joins it again.
 */
#include "vlm_core/system_utils.h"

#include "platform/file_system.h"
#include "platform/local_time.h"
#include "vlm_core/convert_utf.h"
#include "vlm_core/vlm_log.h"

#include <cstring>

namespace
{
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

CString WithNativeSeparators(const CString& path)
{
    CString native = path;
    for (char& c : native)
        if (IsSeparator(c))
            c = kNativePathSeparator;
    return native;
}

} // namespace

bool IsAbsolutePath(const char* path)
{
    if (!path || path[0] == '\0')
        return false;
    if (IsSeparator(path[0]))
        return true;
    // The first byte is known not to be the terminator, so path[1] can be read; path[2] is read
    // only once path[1] is ':'. "C:" therefore ends at its terminator and is not absolute.
    return path[1] == ':' && IsSeparator(path[2]);
}

bool CreateNativeDirectory(const CString& path)
{
    const EDirectoryResult result = CreateSingleDirectory(WithNativeSeparators(path));
    return result == DIRECTORY_CREATED || result == DIRECTORY_ALREADY_EXISTS;
}

// "/a/b/f.txt" splits into "", "a", "b" and "f.txt": the prefix starts as "/a" and only "/a/b" is
// created. The relative "a/b/f.txt" creates "a", then "a/b". Parents must come first because each
// call makes a single folder; a failure ends the walk and leaves the folders already made.
bool CreateDirectoryRecursive(const CString& path)
{
    CString slashed = path;
    slashed.ReplaceBackslashes();
    std::vector<CString> pieces = slashed.Split('/');

    CString prefix;
    size_t first = 0;
    if (!pieces.empty() && IsAbsolutePath(path.c_str()))
    {
        if (pieces[0].empty())
        {
            prefix = "/";
            first = 1;
        }
        if (first < pieces.size())
        {
            prefix += pieces[first];
            ++first;
        }
    }
    // The last piece is a file name (or empty after a trailing separator) and is not created.
    for (size_t i = first; i + 1 < pieces.size(); ++i)
    {
        // The check keeps a doubled separator in the input from doubling in the prefix, and a
        // relative path from gaining a leading slash.
        if (!prefix.empty() && prefix.back() != '/')
            prefix += '/';
        prefix += pieces[i];
        if (!CreateNativeDirectory(prefix))
            return false;
    }
    return true;
}

std::u16string Utf8ToUtf16(const CString& text)
{
    // UTF-16 never needs more units than UTF-8 has bytes.
    std::u16string out(text.size(), u'\0');
    const UTF8* source = reinterpret_cast<const UTF8*>(text.data());
    UTF16* target = reinterpret_cast<UTF16*>(out.data());
    if (ConvertUTF8toUTF16(source, source + text.size(), target, target + out.size()) != CONVERSION_OK)
    {
        VLM_LOG_ERROR("Failed to convert %s from utf8 to utf16.", text.c_str());
        return std::u16string();
    }
    // The text was sized for the worst case, so it is cut to the units written, relying on the
    // converter having moved target past the last one. A two-byte character leaves one unit of the
    // two reserved.
    out.resize(target - reinterpret_cast<UTF16*>(out.data()));
    return out;
}

void GetCurrentLocalTime(std::tm& out)
{
    GetLocalTimeNow(out);
}

CString JoinStrings(const std::vector<CString>& parts, const CString& separator)
{
    CString joined;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i > 0)
            joined += separator;
        joined += parts[i];
    }
    return joined;
}

CString GetFileName(const CString& path)
{
    size_t end = path.size();
    while (end > 0 && IsSeparator(path[end - 1]))
        --end;
    const CString trimmed = path.substr(0, end);
    // The backslash is searched for only when there is no slash at all, so "a/b\c" gives "b\c". A
    // path of separators alone was trimmed to nothing and gives an empty name.
    size_t separator = trimmed.rfind('/');
    if (separator == CString::npos)
        separator = trimmed.rfind('\\');
    return separator == CString::npos ? trimmed : CString(trimmed.substr(separator + 1));
}

CString GetExtension(const CString& name)
{
    const size_t dot = name.rfind('.');
    return dot == CString::npos ? CString() : CString(name.substr(dot + 1));
}

CString JoinPath(const CString& first, const CString& second)
{
    // Only slashes are trimmed here, not backslashes. An empty first part still gets the slash, so
    // "" and "b" give "/b".
    size_t end = first.size();
    while (end > 0 && first[end - 1] == '/')
        --end;
    size_t begin = 0;
    while (begin < second.size() && second[begin] == '/')
        ++begin;
    return CString(first.substr(0, end) + "/" + second.substr(begin));
}

CString NormalizePath(const CString& base, const CString& relative)
{
    if (base.empty() || relative.empty())
        return CString();
    if (IsAbsolutePath(relative.c_str()))
        return relative;
    const CString separator(1, kNativePathSeparator);
    std::vector<CString> pieces = WithNativeSeparators(JoinPath(base, relative)).SplitByString(separator);
    // The first piece (the drive, or empty before a leading separator) is never examined.
    for (int i = 1; i < static_cast<int>(pieces.size()); ++i)
    {
        // With "/a/b" and "../c" the pieces are "", "a", "b", "..", "c". At i = 3 both "b" and
        // ".." go, i drops to 1 and the loop goes on at 2 with "c", giving "/a/c".
        if (pieces[i] == "..")
        {
            pieces.erase(pieces.begin() + (i - 1), pieces.begin() + (i + 1));
            i = std::max(i - 2, 0);
        }
        else if (pieces[i] == "." || pieces[i].empty())
        {
            pieces.erase(pieces.begin() + i);
            --i;
        }
    }
    return JoinStrings(pieces, separator);
}

bool EndsWith(const char* text, const char* suffix)
{
    // The lengths are compared first because the subtraction is unsigned and would wrap for a
    // longer suffix. An empty suffix matches every text; neither argument may be null.
    const size_t textLength = std::strlen(text);
    const size_t suffixLength = std::strlen(suffix);
    return suffixLength <= textLength &&
           std::memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}
