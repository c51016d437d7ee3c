/*
 * Reads the paths file statement by statement and files each value under the token id of its key,
 * in a table the whole process shares. A statement that cannot be used is logged or passed over
 * and the loop goes on to the next, up to the end of input. For a repeated key the first stored
 * path stays.
 */
#include "vlm_core/vlm_paths.h"

#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_log.h"

#include <cstdio>

namespace
{
// The room of the missing-path message; a longer one is cut.
constexpr int kMissingPathMessageSize = 1024;

TTokenPathTable g_pathTable;
} // namespace

TTokenPathTable& GetPathTable()
{
    return g_pathTable;
}

void ReadPathsSettings()
{
    if (!VfsFileExists(kPathsFileName))
    {
        VLM_LOG_ERROR("Could not find \"%s\". Files will fail to load.", kPathsFileName);
        return;
    }
    CTextLexer lexer{CString(kPathsFileName)};
    CReader reader(lexer);
    for (;;)
    {
        // Peeking shows the end of input before a statement is begun, so the loop stops without
        // trying to read one from nothing.
        reader.PeekToken();
        if (lexer.GetCurrentToken().m_Id == TOKEN_END_OF_INPUT)
            break;
        // A key without a value must not take the value of the statement before it.
        reader.m_ValueToken = CToken();
        if (!reader.ReadNextStatement())
            continue;
        const CToken& key = reader.m_KeyToken;
        // Words that are no keyword share one general token id, so they cannot serve as table
        // keys: two different ones would collide.
        if (key.m_Id == TOKEN_NUMBER || key.m_Id == TOKEN_STRING)
        {
            VLM_LOG_ERROR("unrecognized token [%s]. Make sure to only used compile-time tokens",
                          key.GetText());
            if (reader.m_ValueToken.m_Id == TOKEN_OPEN_BRACE)
                reader.SkipBlock();
            continue;
        }
        if (reader.m_ValueToken.m_Id == TOKEN_OPEN_BRACE)
        {
            // Its statements would otherwise be read as entries of their own.
            reader.SkipBlock();
            VLM_LOG_ERROR("The path for \"%s\" is a block, not a path:%s", key.GetText(),
                          reader.GetLocationText().c_str());
            continue;
        }
        const std::uint32_t id = static_cast<std::uint32_t>(key.m_Id);
        if (g_pathTable.Find(id) != g_pathTable.End())
        {
            VLM_LOG_ERROR("Path for \"%s\" defined multiple times: %s", GetTokenText(key.m_Id).c_str(),
                          reader.GetLocationText().c_str());
            continue;
        }
        const CString path = reader.m_ValueToken.GetText();
        // An empty path is not stored, so a later statement with the same key is still taken and
        // not reported as a duplicate.
        if (path.empty())
            continue;
        // Stored before the existence check: a path that does not exist is logged but still ends
        // up in the table.
        g_pathTable.Insert(id, path);
        if (!VfsFileExists(path))
        {
            char message[kMissingPathMessageSize];
            std::snprintf(message, sizeof(message),
                          "paths.settings contains a path that does not exist! [%s = %s]", key.GetText(),
                          path.c_str());
            // Passed as an argument, not as the format, so a percent sign in a path is printed as
            // it stands.
            VLM_LOG_ERROR("%s", message);
        }
    }
}
