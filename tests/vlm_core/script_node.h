// A small persistent object of the script-format tests: a name, numbers, a flag and child objects.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "tests/vlm_core/script_test_support.h"
#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/persistent.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/writer.h"

// The ReadBlock of the base feeds ReadStatement statement by statement and then reports the
// outcome through OnBlockRead and SetSourceLocation; WriteBlock leads to Write in the same way.
// Child objects recurse through these two calls.
class CScriptNode : public CPersistent
{
public:
    // Token ids that the lexer gives these key words ("name" reads as 27). They select the case
    // when reading and are written back through WriteToken, so they have to match the token table.
    static constexpr int kName = 27;
    static constexpr int kX = 32;
    static constexpr int kY = 33;
    static constexpr int kObject = 65;
    static constexpr int kDebug = 248;
    static constexpr int kColor = 86;

    CString m_Name;
    int32_t m_X = -1;
    float m_Y = 0.0f;
    bool m_Debug = false;
    float m_Color[4] = {0, 0, 0, 0};
    std::vector<std::unique_ptr<CScriptNode>> m_Children;

    // What reading saw: "key op value" per statement, and how the block ended.
    std::vector<CString> m_Statements;
    // Stays false when a statement of this object itself had an error; errors in a child do not
    // count.
    bool m_Completed = false;
    CString m_SourceFile;
    int m_FirstLine = 0;
    int m_LastLine = 0;

    void ReadStatement(CReader& reader, int keyId) override
    {
        // Recorded before the key is examined, so unknown keys show up too.
        m_Statements.push_back(CString(reader.m_KeyToken.GetText()) + " " + reader.m_OperatorToken.GetText() +
                               " " + reader.m_ValueToken.GetText());
        switch (keyId)
        {
        case kName:
            reader.ReadString(m_Name);
            break;
        case kX:
            reader.ReadInt(m_X);
            break;
        case kY:
            reader.ReadFloat(m_Y);
            break;
        case kDebug:
            reader.ReadBool(m_Debug);
            break;
        case kColor:
            reader.ReadColor(m_Color[0], m_Color[1], m_Color[2], m_Color[3]);
            break;
        case kObject:
            // 3 is the id of "{". Its token has been read already, so the child's ReadBlock starts
            // with the first statement inside.
            if (reader.m_ValueToken.m_Id == 3)
            {
                m_Children.push_back(std::make_unique<CScriptNode>());
                m_Children.back()->ReadBlock(reader);
            }
            else
            {
                reader.ReportUnexpectedToken();
            }
            break;
        default:
            // The base reports the unknown key and skips its value, including a whole block.
            CPersistent::ReadStatement(reader, keyId);
            break;
        }
    }

    // One line per object: its values, then its children indented.
    CString Dump(int depth = 0) const
    {
        char line[512];
        // The width argument pads an empty string to indent the line: depth 2 gives four blanks.
        snprintf(line, sizeof line, "%*sname=%s x=%d y=%g debug=%d color=%g,%g,%g,%g%s\n", depth * 2, "",
                 m_Name.c_str(), m_X, m_Y, m_Debug ? 1 : 0, m_Color[0], m_Color[1], m_Color[2], m_Color[3],
                 m_Completed ? "" : " (incomplete)");
        CString text = line;
        for (const auto& child : m_Children)
        {
            text += child->Dump(depth + 1);
        }
        return text;
    }

    void OnBlockRead() override { m_Completed = true; }

    void SetSourceLocation(const CString& fileName, int firstLine, int lastLine) override
    {
        m_SourceFile = fileName;
        m_FirstLine = firstLine;
        m_LastLine = lastLine;
    }

    void Write(CWriter& writer) override
    {
        // Writes one "key=value" line. Token 1 is "=", and the text of token 16 ends the line, in
        // text mode only.
        const auto statement = [&](int key, auto writeValue)
        {
            writer.WriteIndent();
            writer.WriteToken(key);
            writer.WriteToken(1);
            writeValue();
            if (!writer.IsBinary())
            {
                writer.GetFile().WriteString(GetTokenText(16).c_str());
            }
        };
        // Colour and the records of reading are not written, so they do not survive a round trip.
        statement(kName, [&] { writer.WriteQuotedString(m_Name.c_str(), false); });
        statement(kX, [&] { writer.WriteInt(m_X); });
        statement(kY, [&] { writer.WriteFloat(m_Y); });
        statement(kDebug, [&] { writer.WriteBool(m_Debug); });
        for (const auto& child : m_Children)
        {
            // No statement helper here, as WriteBlock writes the braces and the line end itself.
            writer.WriteIndent();
            writer.WriteToken(kObject);
            writer.WriteToken(1);
            child->WriteBlock(writer);
        }
    }
};

// Reads a whole script into the node, as every reader of a script file does.
inline void ReadScript(const CString& text, CScriptNode& node, const char* name = "test.txt")
{
    // Each object works on the one declared before it, so this order also gives the right order of
    // destruction. The text has no outer braces; the end of input closes the block.
    CScriptText script(text, name);
    CTextLexer lexer(script.GetFile());
    CReader reader(lexer);
    node.ReadBlock(reader);
}
