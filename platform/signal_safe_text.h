// Texts and files for code that runs while the process is crashing: the crashed code may hold the
// allocator's lock or a stream's, so nothing here allocates, takes a lock or goes through stdio.
// Every call is a plain loop over caller-owned memory or a bare system call.
#pragma once

#include <cstddef>
#include <cstdint>

// Appends to a fixed buffer it does not own, always keeping it terminated; a text that does not fit
// marks the whole as overflowed, so a cut path or line is never taken for a whole one.
class CFixedText
{
public:
    CFixedText(char* buffer, size_t capacity);

    CFixedText& Append(const char* text);
    CFixedText& Append(const char* text, size_t length);
    CFixedText& Append(char c);
    // The number in the base (10 or 16, upper-case digits unless lower is set), padded on the left
    // with zeros to at least width digits.
    CFixedText& AppendNumber(uint64_t value, int width = 0, int base = 10, bool lower = false);
    CFixedText& AppendSigned(int64_t value);
    // The text, padded on the right with blanks to at least width characters.
    CFixedText& AppendPadded(const char* text, int width);
    // Every run of slashes from the given position on becomes one slash.
    void CollapseSlashes(size_t from = 0);
    void Clear();

    const char* c_str() const { return m_data; }
    size_t size() const { return m_size; }
    bool Overflowed() const { return m_overflowed; }

private:
    char* m_data;
    size_t m_capacity;
    size_t m_size = 0;
    bool m_overflowed = false;
};

// A CFixedText over storage of its own.
template <size_t N>
class CFixedTextBuffer : public CFixedText
{
public:
    CFixedTextBuffer() : CFixedText(m_storage, N) {}

private:
    char m_storage[N];
};

// Writes all bytes, going on after interruptions; false when the file takes no more.
bool WriteWhole(int file, const char* data, size_t size);
// Writes the text with every line feed as carriage return and line feed, as the crash files are
// read on every platform.
bool WriteTextMode(int file, const char* text, size_t size);
bool WriteTextMode(int file, const char* text);

// Makes the folder and its missing parents, each with the mode (less the process's mask); a folder
// that exists counts as made.
bool MakeFolders(const char* path, unsigned mode = 0777);

// Holds a few descriptors from now on, for a crash of a process that has run out of them.
void ReserveCrashDescriptors();
// Gives them back, for the crash's own files; nothing when none are held.
void ReleaseCrashDescriptors();
