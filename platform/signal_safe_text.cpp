/*
 * Builds texts in caller-owned buffers and does file work through direct system calls. The
 * appending methods all end in Append(text, length), which alone cuts a text to the room left and
 * sets the overflow flag. WriteTextMode converts into a stack chunk and hands it to WriteWhole.
 * Spare descriptors sit in a global table, with one atomic flag telling whether they are held.
 */
#include "platform/signal_safe_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

CFixedText::CFixedText(char* buffer, size_t capacity) : m_data(buffer), m_capacity(capacity)
{
    if (m_capacity > 0)
        m_data[0] = 0;
}

CFixedText& CFixedText::Append(const char* text, size_t length)
{
    if (m_size + length + 1 > m_capacity)
    {
        m_overflowed = true;
        // One byte stays kept for the terminator: with capacity 8 and size 5, a text of 4 is cut
        // to 2.
        length = m_capacity > m_size + 1 ? m_capacity - m_size - 1 : 0;
    }
    memcpy(m_data + m_size, text, length);
    m_size += length;
    if (m_capacity > 0)
        m_data[m_size] = 0;
    return *this;
}

CFixedText& CFixedText::Append(const char* text)
{
    return text ? Append(text, strlen(text)) : *this;
}

CFixedText& CFixedText::Append(char c)
{
    return Append(&c, 1);
}

CFixedText& CFixedText::AppendNumber(uint64_t value, int width, int base, bool lower)
{
    const char* digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    char reversed[64];
    int count = 0;
    // Digits come out lowest first; testing after the first one lets zero give "0".
    do
    {
        reversed[count++] = digits[value % unsigned(base)];
        value /= unsigned(base);
    } while (value != 0);
    while (count < width && count < int(sizeof(reversed)))
        reversed[count++] = '0';
    char text[64];
    for (int i = 0; i < count; ++i)
        text[i] = reversed[count - 1 - i];
    return Append(text, size_t(count));
}

CFixedText& CFixedText::AppendSigned(int64_t value)
{
    if (value < 0)
    {
        Append('-');
        // Negating as unsigned also gives the lowest int64_t its magnitude, where signed negation
        // would overflow.
        return AppendNumber(uint64_t(0) - uint64_t(value));
    }
    return AppendNumber(uint64_t(value));
}

CFixedText& CFixedText::AppendPadded(const char* text, int width)
{
    const size_t length = text ? strlen(text) : 0;
    Append(text ? text : "", length);
    for (int i = int(length); i < width; ++i)
        Append(' ');
    return *this;
}

void CFixedText::CollapseSlashes(size_t from)
{
    size_t out = from;
    for (size_t i = from; i < m_size; ++i)
    {
        // Compares with the last character kept, even one before from: "a/" followed by "/b"
        // becomes "a/b" with from at 2.
        if (m_data[i] == '/' && out > 0 && m_data[out - 1] == '/')
            continue;
        m_data[out++] = m_data[i];
    }
    m_size = out;
    if (m_capacity > 0)
        m_data[m_size] = 0;
}

void CFixedText::Clear()
{
    m_size = 0;
    m_overflowed = false;
    if (m_capacity > 0)
        m_data[0] = 0;
}

bool WriteWhole(int file, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = write(file, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, since retrying could loop forever.
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

bool WriteTextMode(int file, const char* text, size_t size)
{
    char chunk[512];
    size_t used = 0;
    bool ok = true;
    for (size_t i = 0; i < size; ++i)
    {
        // Keeps room for two bytes, as a line feed becomes two.
        if (used + 2 > sizeof(chunk))
        {
            // The write comes before ok, so later chunks are still tried after a failure.
            ok = WriteWhole(file, chunk, used) && ok;
            used = 0;
        }
        if (text[i] == '\n')
            chunk[used++] = '\r';
        chunk[used++] = text[i];
    }
    return WriteWhole(file, chunk, used) && ok;
}

bool WriteTextMode(int file, const char* text)
{
    return WriteTextMode(file, text, strlen(text));
}

bool MakeFolders(const char* path, unsigned mode)
{
    char partial[4096];
    const size_t length = strlen(path);
    if (length == 0 || length >= sizeof(partial))
        return false;
    memcpy(partial, path, length + 1);
    // Starts at 1 so that a leading slash never yields an empty path, and runs to the terminator
    // so that the last folder is made too: "/a/b" makes "/a", then "/a/b".
    for (size_t i = 1; i <= length; ++i)
    {
        if (partial[i] != '/' && partial[i] != 0)
            continue;
        const char kept = partial[i];
        partial[i] = 0;
        if (mkdir(partial, mode_t(mode)) != 0 && errno != EEXIST)
            return false;
        partial[i] = kept;
    }
    return true;
}

namespace
{
// Enough for the files and pipes a crash has open at once (its helpers hold copies of these).
constexpr int kReservedCrashDescriptors = 8;
int g_reservedDescriptors[kReservedCrashDescriptors];
std::atomic<bool> g_descriptorsReserved{false};
} // namespace

void ReserveCrashDescriptors()
{
    if (g_descriptorsReserved.exchange(true))
        return;
    for (int& file : g_reservedDescriptors)
        file = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void ReleaseCrashDescriptors()
{
    // The exchange lets one caller alone close the descriptors; a second close could hit a number
    // already reused.
    if (!g_descriptorsReserved.exchange(false))
        return;
    for (int& file : g_reservedDescriptors)
    {
        if (file >= 0)
            close(file);
        file = -1;
    }
}
