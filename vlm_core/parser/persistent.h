// CPersistent: the interface of every object read from or written to a script file, and the shared
// statement loop and block writer.
#pragma once

#include "vlm_core/vlm_string.h"

class CReader;
class CWriter;

class CPersistent
{
public:
    virtual ~CPersistent() = default;
    // Writes the object as a braced block (through WriteBlockBody).
    virtual void WriteBlock(CWriter& writer);
    // Writes the object's statements; nothing by default.
    virtual void Write(CWriter& writer);
    // Reads the statements of a block; ReadPersistentBlock by default.
    virtual void ReadBlock(CReader& reader);
    // Handles one statement whose key, operator and value are in the reader; by default an unknown key.
    virtual void ReadStatement(CReader& reader, int keyId);
    virtual void SetSourceLocation(const CString& fileName, int firstLine, int lastLine);
    // Called when a block was read without errors, before SetSourceLocation.
    virtual void OnBlockRead();
    // Called at a "}" that would end the block; true when the object took it as a statement of its own.
    virtual bool ReadUnmatchedCloseBrace(CReader& reader);
};

// Reads statements into the object up to the block's "}" (consumed) or the end of input, printing the
// errors of each statement after it.
void ReadPersistentBlock(CReader& reader, CPersistent& object);
// Writes "{", the object's statements one level deeper, and "}"; no braces for a writer below depth 0.
void WriteBlockBody(CWriter& writer, CPersistent& object);
