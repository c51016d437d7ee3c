// Helpers of the vocabulary tests: statements read through the factory's property records as the
// .gui reader hands them on, and properties made as a reader would have made them.
#pragma once

#include "tests/vlm_core/gui_debug_data.h"
#include "tests/vlm_core/script_test_support.h"
#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/persistent.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/token.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_factory.h"

// Hands every statement of a block to the read function of its key's record; the results and the
// keys the registry lacks are kept.
class CRegistryStatementReader : public CPersistent
{
public:
    explicit CRegistryStatementReader(const CVlmGuiFactory& factory) : m_factory(factory) {}

    void ReadStatement(CReader& reader, int keyId) override
    {
        const SVlmGuiPropertyRegistration* record = m_factory.FindProperty(keyId);
        if (!record || record->read.empty())
        {
            unknownKeys.push_back(reader.m_KeyToken.GetText());
            reader.SkipValue();
            return;
        }
        CVlmPtr<SVlmGuiDebugData> debugData = MakeDebugData("gui/t.gui", reader.GetLexer().GetLine());
        results.push_back(
            record->read(description, reader, keyId, nullptr, record->mayRepeat, debugData.Get()));
    }

    SVlmGuiFileDesc description;
    std::vector<bool> results;
    std::vector<CString> unknownKeys;

private:
    const CVlmGuiFactory& m_factory;
};

inline void ReadStatements(const char* text, CRegistryStatementReader& holder)
{
    CScriptText script(text, "gui/t.gui");
    CTextLexer lexer(script.GetFile());
    CReader reader(lexer);
    holder.ReadBlock(reader);
}

// A property of the named token holding the value, from line 3 of gui/t.gui unless told otherwise.
template <typename T>
SVlmGuiProperty MakeGuiProperty(const char* name, const T& value,
                                CVlmPtr<SVlmGuiDebugData> debugData = MakeDebugData("gui/t.gui", 3))
{
    SVlmGuiProperty property;
    property.tokenId = LookupToken(name);
    property.value.Set(value);
    property.debugData = debugData;
    return property;
}
