// The engine's file interface and its two files: a file of the virtual file system and a file
// over a byte array in memory.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

#include <cstdint>

struct SVfsFileHandle;

// Receives one block of ForEachBlock.
using TFileBlockCallback = void (*)(void* context, const void* data, int size);

class CFile
{
public:
    CFile(const CString& name, int textMode, int mode) : m_textMode(textMode), m_mode(mode), m_name(name) {}
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // The next byte, -1 at the end.
    virtual signed char GetChar() = 0;
    virtual void UngetChar();
    virtual bool ReadAll(CVlmArray<char>& out) = 0;
    virtual bool Open(int textMode, int mode) = 0;
    virtual bool Read(void* buffer, int count) = 0;
    virtual bool ReservedOperation(int value) = 0;
    virtual void WriteString(const char* text) = 0;
    // Least significant byte first.
    virtual void WriteInt32(std::uint32_t value) = 0;
    virtual void WriteByte(std::uint8_t value) = 0;
    virtual void Write(const void* buffer, int count) = 0;
    virtual bool IsGood() const = 0;
    virtual int SetTextMode(int textMode);
    virtual bool SetPosition(int position);
    virtual void SeekToEnd();
    virtual bool Rewind();
    virtual bool Flush();
    virtual std::int64_t GetPosition() const = 0;
    virtual int GetSize() const = 0;
    virtual int GetReservedValue() const;
    virtual std::uint32_t GetChecksum(int length);
    // Hands the bytes from start to end (negative: the size) to the callback in blocks.
    virtual bool ForEachBlock(int start, int end, TFileBlockCallback callback, void* context);
    virtual std::int64_t GetLastModifiedTime() const;

    int GetLine() const { return m_line; }
    int GetTextMode() const { return m_textMode; }
    int GetMode() const { return m_mode; }
    const CString& GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }

protected:
    // Line counting and push-back shared by every GetChar: true with the pushed-back byte in out
    // when one was pending.
    bool TakePendingChar(signed char& out);
    void StoreLastChar(unsigned char c) { m_lastChar = c; }
    void ResetForOpen(int textMode, int mode);

private:
    int m_line = 1;
    unsigned char m_lastChar = 0;
    bool m_ungetPending = false;
    int m_textMode;
    int m_mode;
    CString m_name;
};

// A file of the virtual file system. Construction opens it and throws CFileException when it
// cannot; short reads and failed writes throw as well.
class CArchiveFile : public CFile
{
public:
    CArchiveFile(const CString& name, int textMode, int mode);
    ~CArchiveFile() override;

    signed char GetChar() override;
    // Reads from the current position to the length; a short read keeps what was read and fails.
    bool ReadAll(CVlmArray<char>& out) override;
    bool Open(int textMode, int mode) override;
    bool Read(void* buffer, int count) override;
    bool ReservedOperation(int) override { return true; }
    void WriteString(const char* text) override;
    void WriteInt32(std::uint32_t value) override;
    void WriteByte(std::uint8_t value) override;
    void Write(const void* buffer, int count) override;
    bool IsGood() const override;
    bool SetPosition(int position) override;
    void SeekToEnd() override;
    bool Rewind() override;
    bool Flush() override;
    std::int64_t GetPosition() const override;
    int GetSize() const override;
    std::uint32_t GetChecksum(int length) override;
    std::int64_t GetLastModifiedTime() const override;

    CString GetRealDirectory() const;

private:
    void WriteBytes(const void* buffer, std::int64_t count);

    SVfsFileHandle* m_handle = nullptr;
    bool m_error = false;
};

// A file over a byte array; never throws. Without an array it is empty and refuses writes.
class CMemoryFile : public CFile
{
public:
    CMemoryFile(CVlmArray<char>* array, int textMode, int mode, bool ownsArray);
    ~CMemoryFile() override;

    signed char GetChar() override;
    bool ReadAll(CVlmArray<char>& out) override;
    bool Open(int textMode, int mode) override;
    bool Read(void* buffer, int count) override;
    bool ReservedOperation(int) override { return true; }
    void WriteString(const char* text) override;
    void WriteInt32(std::uint32_t value) override;
    void WriteByte(std::uint8_t value) override;
    // Overwrites from the position and appends the rest.
    void Write(const void* buffer, int count) override;
    bool IsGood() const override;
    bool SetPosition(int position) override;
    void SeekToEnd() override;
    bool Rewind() override;
    std::int64_t GetPosition() const override { return m_position; }
    int GetSize() const override;
    std::uint32_t GetChecksum(int length) override;
    bool ForEachBlock(int start, int end, TFileBlockCallback callback, void* context) override;

    CVlmArray<char>* GetArray() const { return m_array; }
    // Room for a file of size bytes in one block, so that writing up to it never copies what is
    // written; large room is backed by huge pages where the system offers them.
    void Reserve(int size);

private:
    CVlmArray<char>* m_array;
    int m_position = 0;
    bool m_error = false;
    bool m_ownsArray;
};

// The checksum of the engine's files is two running sums over the bytes, each kept within 16 bits
// by subtracting 65535 when it passes 65535; the value is a * 65536 + b.
void AccumulateFileChecksum(const unsigned char* bytes, std::int64_t count, std::uint32_t& a,
                            std::uint32_t& b);
