/*
 * Reads and writes the stored login and reads the launcher's session. The login file is parsed one
 * statement at a time into CVORNLoginDetails, which turns the e-mail and password back into their
 * plain form; saving does the reverse through WriteVornScriptFile. Loading may save at once, to
 * replace a password stored in the earlier form. The session is taken from JSON text that the
 * caller supplies.
 */
#include "vlm_vorn_wrapper/vorn_login_files.h"

#include "platform/file_system.h"
#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_log.h"
#include "vlm_vorn_wrapper/encryption/string_encryption.h"
#include "vlm_vorn_wrapper/vorn_script_file.h"

#include <cjson/cJSON.h>

#include <string>

namespace
{
// Keywords of the login file.
constexpr int kTokenPassword = 222;
constexpr int kTokenUser = 226;

// An at sign would end the e-mail's text for readers of older files; the first one is kept as "::".
constexpr const char* kAtSign = "@";
constexpr const char* kStoredAtSign = "::";

constexpr const char* kSessionFolder = "/Velmora/launcher/session";

// Changes one occurrence at most: "a@b@c" becomes "a::b@c", and text without the pattern comes
// back as it was.
CString ReplaceFirst(CString text, const char* from, const char* to)
{
    const std::size_t at = text.find(from);
    if (at != CString::npos)
        text.replace(at, std::char_traits<char>::length(from), to);
    return text;
}

// Encrypts or decrypts with a key state that lives only for the call.
template <typename Cipher>
CString WithEncryptionContext(Cipher cipher, const CString& text)
{
    SStringEncryptionContext context;
    CString out;
    // When the context cannot be set up the result is empty text, and the context is wiped all the
    // same.
    if (InitStringEncryptionContext(context))
        out = cipher(context, text);
    WipeStringEncryptionContext(context);
    return out;
}

CString JsonText(const cJSON* object, const char* key)
{
    // cJSON answers a null object or a missing key with null, and cJSON_IsString(null) is false,
    // so both end as empty text.
    const cJSON* item = cJSON_GetObjectItem(object, key);
    return cJSON_IsString(item) && item->valuestring ? CString(item->valuestring) : CString();
}
} // namespace

void CVORNLoginDetails::Write(CWriter& writer)
{
    WriteVornQuotedEntry(writer, kTokenUser, ReplaceFirst(userEmail, kAtSign, kStoredAtSign));
    // If encryption fails, an empty entry is written, not the plain password.
    WriteVornQuotedEntry(writer, kTokenPassword, WithEncryptionContext(EncryptString, password));
}

void CVORNLoginDetails::ReadStatement(CReader& reader, int keyId)
{
    CString text;
    switch (keyId)
    {
    case kTokenUser:
        reader.ReadString(text);
        userEmail = ReplaceFirst(text, kStoredAtSign, kAtSign);
        break;
    case kTokenPassword:
        reader.ReadString(text);
        password = WithEncryptionContext(DecryptString, text);
        // A password that did not decrypt leaves the flag false, so LoadLoginDetails does not
        // overwrite the stored text with an empty one.
        passwordInEarlierForm = !password.empty() && IsFirstBlockOnlyForm(text);
        break;
    default:
        // The block of an unknown key is skipped whole, or its inner keys would be read as
        // statements of this file.
        if (reader.GetValueToken().m_Id == TOKEN_OPEN_BRACE)
            reader.SkipBlock();
        break;
    }
}

bool SaveLoginDetails(CVORNLoginDetails& details)
{
    return WriteVornScriptFile(kVornLoginFileName, details, "[VORN Login]");
}

bool LoadLoginDetails(CVORNLoginDetails& details)
{
    if (!VfsFileExists(kVornLoginFileName))
        return false;
    {
        // Closed before the file may be written again.
        CTextLexer lexer{CString(kVornLoginFileName)};
        CReader reader(lexer);
        details.ReadBlock(reader);
    }
    // If the rewrite fails, the flag stays set and the details still count as loaded.
    if (details.passwordInEarlierForm && SaveLoginDetails(details))
        details.passwordInEarlierForm = false;
    return true;
}

void DeleteLoginDetails()
{
    if (VfsFileExists(kVornLoginFileName))
        DeleteVfsFile(kVornLoginFileName);
}

SLauncherSession ParseLauncherSession(const CString& json)
{
    SLauncherSession session;
    cJSON* root = cJSON_ParseWithLength(json.data(), json.size());
    if (!root)
        return session;
    // cJSON_GetObjectItem compares keys without regard to case.
    session.userId = JsonText(root, "userid");
    session.nameSpace = JsonText(root, "namespace");
    session.token = JsonText(root, "token");
    session.timestamp = JsonText(root, "timestamp");
    // Without a trustLevel object the inner lookup gets null and the field stays empty.
    session.trustLevel = JsonText(cJSON_GetObjectItem(root, "trustLevel"), "name");
    // The tree owns the strings JsonText reads, so it is freed only after the last field is
    // filled.
    cJSON_Delete(root);
    return session;
}

bool GetLauncherSessionPath(CString& path)
{
    std::string folder;
    if (!GetConfigFolder(folder))
    {
        VLM_LOG_ERROR("Could not get session folder");
        return false;
    }
    // The constant brings its own leading slash: "/cfg" gives "/cfg/Velmora/launcher/session". On
    // failure path keeps its old value.
    path = CString(folder) + kSessionFolder;
    return true;
}
