/*
 * Collects the items of a braced list into the caller's array: ReadStringListValue checks for the
 * opening brace, then ReadStringList takes items until the closing brace or the end of input.
 */
#include "vlm_core/parser/string_list_reader.h"

#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"

void ReadStringList(CReader& reader, CVlmArray<CString>& list)
{
    CLexer& lexer = reader.GetLexer();
    for (;;)
    {
        reader.PeekToken();
        const int peeked = lexer.GetCurrentToken().m_Id;
        // The token is taken before the end test, so the closing brace is consumed too.
        reader.NextToken();
        // A missing "}" is not an error here: the caller's statement loop finds the end as well.
        if (peeked == TOKEN_CLOSE_BRACE || peeked == TOKEN_END_OF_INPUT)
            return;
        reader.TakeCurrentTokenAsValue();
        CString item;
        reader.ReadString(item);
        list.Add(item);
    }
}

void ReadStringListValue(CReader& reader, CVlmArray<CString>& list)
{
    if (reader.GetLexer().GetCurrentToken().m_Id != TOKEN_OPEN_BRACE)
    {
        reader.ReportUnexpectedToken();
        return;
    }
    ReadStringList(reader, list);
}
