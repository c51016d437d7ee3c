// Files of the script text format as the platform-services layer writes them: whole files without
// an outer block in the write folder, and their statements, key = value, one per line.
#pragma once

#include "vlm_core/parser/persistent.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/parser/writer.h"
#include "vlm_core/vlm_string.h"

inline void WriteVornStatement(CWriter& writer, int keyId)
{
    writer.WriteIndent();
    writer.WriteToken(keyId);
    writer.WriteToken(TOKEN_EQUALS);
}

inline void WriteVornQuotedEntry(CWriter& writer, int keyId, const CString& text)
{
    WriteVornStatement(writer, keyId);
    writer.WriteQuotedString(text.c_str(), false);
    writer.WriteToken(TOKEN_NEWLINE);
}

inline void WriteVornBoolEntry(CWriter& writer, int keyId, bool value)
{
    WriteVornStatement(writer, keyId);
    writer.WriteBool(value);
    writer.WriteToken(TOKEN_NEWLINE);
}

// Writes the object's statements as the whole text file name in the write folder. False, with an
// error naming the file after the prefix, when the write folder refuses it.
bool WriteVornScriptFile(const char* name, CPersistent& object, const char* logPrefix);
