// The files a login reads: the login file vlm_login.txt in the write folder (CVORNLoginDetails) and
// the launcher's session file (SLauncherSession).
#pragma once

#include "vlm_core/parser/persistent.h"
#include "vlm_core/vlm_string.h"

constexpr const char* kVornLoginFileName = "vlm_login.txt";

// The e-mail with its first at sign written as "::", and the password enciphered.
class CVORNLoginDetails : public CPersistent
{
public:
    void Write(CWriter& writer) override;
    void ReadStatement(CReader& reader, int keyId) override;

    CString userEmail;
    CString password;
    // Set by reading a password stored in the earlier, first-block-only form.
    bool passwordInEarlierForm = false;
};

// Writes vlm_login.txt; false (logged) when the write folder refuses it.
bool SaveLoginDetails(CVORNLoginDetails& details);
// Reads vlm_login.txt; false when there is none. A password of the earlier form is rewritten in
// the current one, so the file keeps no readable part of it.
bool LoadLoginDetails(CVORNLoginDetails& details);
// Removes vlm_login.txt when it exists.
void DeleteLoginDetails();

// The launcher's session; a missing key or one whose value is no string leaves its text empty.
struct SLauncherSession
{
    CString userId;
    CString nameSpace;
    CString token;
    CString timestamp;
    CString trustLevel;
};

// Keys match without regard to case; text that is no JSON leaves every field empty.
SLauncherSession ParseLauncherSession(const CString& json);

// The session file under the user's configuration folder; false, with the error "Could not get
// session folder", when there is none.
bool GetLauncherSessionPath(CString& path);
