// The script writer: statements, blocks and values in the indented text form or the binary token stream.
#pragma once

#include <cstdint>

class CFile;
class CToken;

class CWriter
{
public:
    // Text mode exactly when the file was opened in text mode. Depth -1 writes the outermost object's
    // statements without braces, which is how whole files are written.
    explicit CWriter(CFile& file, int depth = 0);
    virtual ~CWriter();

    CWriter(const CWriter&) = delete;
    CWriter& operator=(const CWriter&) = delete;

    void WriteIndent();
    void WriteToken(int id);
    void CloseBlock();
    static void WriteValueToken(const CToken& token, CFile& file);

    void WriteFloat(float value);
    void WriteInt(int32_t value);
    void WriteUint(uint32_t value);
    void WriteBool(bool value);
    // Raw writes the text unchanged in text mode: for text the caller formatted and for layout.
    void WriteQuotedString(const char* text, bool raw);

    CFile& GetFile() { return *m_File; }
    int GetDepth() const { return m_Depth; }
    void SetDepth(int depth) { m_Depth = depth; }
    bool IsBinary() const { return m_Binary; }
    void SetOwnsFile(bool owns) { m_OwnsFile = owns; }

private:
    void WriteU16(uint16_t value);
    void WriteU32(uint32_t value);

    CFile* m_File;
    int m_Depth;
    bool m_Binary;
    bool m_OwnsFile = false;
};
