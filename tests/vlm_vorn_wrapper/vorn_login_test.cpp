/*
 * Exercises the login flow against a scripted library: answers are queued under a function's name,
 * VORN_RunCallbacks or Pump delivers them, and the recorded calls show what was asked. An account
 * call with no queued answer fails as "offline", which several tests use as their failure case.
 * The tests cover the login file and its encryption, the order in which sources of credentials are
 * tried, account creation, the launcher session and the console commands. The login instance and
 * the wrapper are shared objects, so tests detach their local delegates and undo state that would
 * reach the next test.
 */
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_vorn_wrapper/vorn_script_fixture.h"
#include "vlm_core/base32.h"
#include "vlm_core/console_command.h"
#include "vlm_vorn_wrapper/encryption/string_encryption.h"
#include "vlm_vorn_wrapper/vorn_login.h"
#include "vlm_vorn_wrapper/vorn_login_auto_create_account.h"
#include "vlm_vorn_wrapper/vorn_login_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Reduces a login answer to whether it succeeded and a logout to its reason, both in order of
// arrival.
struct CRecordingDelegate : IVornLoginDelegate
{
    void OnLogin(const VORN_Result& result) override { logins.push_back(result.success == 1); }
    void OnLogout(int reason) override { logouts.push_back(reason); }

    std::vector<bool> logins;
    std::vector<int> logouts;
};

// Flattens the recorded login calls into one list, each as its name followed by its arguments. The
// grouping is by function in the order of the loop, not by time: an e-mail login made after a
// token login still comes first in the list.
std::vector<std::string> LoginCallArguments()
{
    std::vector<std::string> arguments;
    for (const char* name : {"VORN_AccountLogIn", "VORN_AccountLogInWithAuthToken", "VORN_AccountCreate"})
        for (const SVornScriptCall& call : VornScript_CallsOf(name))
        {
            arguments.push_back(call.name);
            arguments.insert(arguments.end(), call.arguments.begin(), call.arguments.end());
        }
    return arguments;
}

// An unknown command is reported with EXPECT, as ASSERT cannot be used in a function that returns
// a value, and a default result is handed back instead of calling through null. The callers create
// the CVornLogin instance first.
SConsoleCommandResult RunCommand(const char* name, const ConsoleArguments& arguments)
{
    const SConsoleCommand* command = CConsoleCommandRegistry::GetInstance().Find(name);
    EXPECT_NE(command, nullptr) << name;
    return command ? command->callback(arguments) : SConsoleCommandResult{};
}

class VornLoginTest : public VornScriptTest
{
protected:
    // Goes through the real writer, so the file is in the current encrypted form. The assertion on
    // failure leaves this helper, not the test.
    void SaveDetails(const char* email, const char* password)
    {
        CVORNLoginDetails details;
        details.userEmail = email;
        details.password = password;
        ASSERT_TRUE(SaveLoginDetails(details));
    }

    void WriteSession(const std::string& json) { config.Write("Velmora/launcher/session", json); }

    bool LoginFileExists() const { return std::filesystem::exists(user.path + "/vlm_login.txt"); }
};

// The password between the quotes of the login file's password statement.
CString StoredPassword(const std::string& file)
{
    // Matches the writer's exact layout, without spaces around the equals sign; a file spaced
    // differently gives an empty result.
    const std::string key = "password=\"";
    const std::size_t at = file.find(key);
    if (at == std::string::npos)
        return CString();
    const std::size_t from = at + key.size();
    // Without a closing quote the length becomes very large and substr cuts it off at the end of
    // the file.
    return CString(file.substr(from, file.find('"', from) - from));
}

// Decrypts apart from LoadLoginDetails, so a fault shared by saving and loading cannot hide
// itself. The context is wiped as soon as the text is out.
CString Decrypted(const CString& stored)
{
    SStringEncryptionContext context;
    EXPECT_TRUE(InitStringEncryptionContext(context));
    const CString text = DecryptString(context, stored);
    WipeStringEncryptionContext(context);
    return text;
}

TEST_F(VornLoginTest, TheLoginFileKeepsTheFirstAtSignAsDoubleColonAndTheEncryptedPassword)
{
    SaveDetails("a@b@c", "pw");
    const std::string file = user.Read("vlm_login.txt");
    const CString stored = StoredPassword(file);
    // The expected text reuses the password taken from the file, so this line pins the layout
    // alone; the two checks below it cover the password's form and content.
    EXPECT_EQ(file, "user=\"a::b@c\"\r\npassword=\"" + stored + "\"\r\n");
    EXPECT_FALSE(IsFirstBlockOnlyForm(stored));
    EXPECT_EQ(Decrypted(stored), "pw");

    CVORNLoginDetails loaded;
    ASSERT_TRUE(LoadLoginDetails(loaded));
    EXPECT_EQ(loaded.userEmail, "a@b@c");
    EXPECT_EQ(loaded.password, "pw");
    EXPECT_EQ(user.Read("vlm_login.txt"), file) << "a file of the current form is only read";
}

// No run of six bytes of the password, nor of its Base32, stands anywhere in the file.
TEST_F(VornLoginTest, TheLoginFileKeepsNoRunOfALongPassword)
{
    const std::string password = "Correct horse battery staple: forty long";
    ASSERT_EQ(password.size(), 40u);
    SaveDetails("a@b", password.c_str());
    const std::string file = user.Read("vlm_login.txt");
    // Base32 turns five bytes into eight characters, so 40 bytes fill exactly 64 with no
    // remainder.
    std::vector<char> base32(password.size() / 5 * 8);
    Base32Encode(base32.data(), reinterpret_cast<const unsigned char*>(password.data()),
                 static_cast<int>(password.size()));
    const std::string printable(base32.begin(), base32.end());
    // The Base32 form is searched too, because the file holds the password in that alphabet. With
    // only the first 16 of 40 bytes enciphered, the other 24 would show up as the same characters
    // as in the plain password's Base32. The windows of six number 35 for the password and 59 for
    // its Base32.
    for (const std::string& secret : {password, printable})
        for (std::size_t i = 0; i + 6 <= secret.size(); ++i)
            EXPECT_EQ(file.find(secret.substr(i, 6)), std::string::npos) << secret.substr(i, 6);
}

// A file of earlier builds, whose password was enciphered in its first block only.
TEST_F(VornLoginTest, AnEarlierLoginFileStillLogsInAndIsRewrittenInTheCurrentForm)
{
    const std::string password = "a forty-character password, long enough!";
    // Three blocks of 16 bytes: the 40 characters and 8 zero bytes of padding.
    std::vector<std::uint8_t> bytes(48, 0);
    std::memcpy(bytes.data(), password.data(), password.size());
    SStringEncryptionContext context;
    ASSERT_TRUE(InitStringEncryptionContext(context));
    // A single call enciphers the first 16 bytes and leaves the other 32 as they are, which is
    // what marks the earlier form.
    Aes256EncryptBlock(context.keyState, bytes.data());
    WipeStringEncryptionContext(context);
    // 48 bytes round up to ten groups of five, at eight characters each.
    std::vector<char> printable(80);
    Base32Encode(printable.data(), bytes.data(), static_cast<int>(bytes.size()));
    const std::string old(printable.begin(), printable.end());
    user.Write("vlm_login.txt", "user=\"a::b\"\r\npassword=\"" + old + "\"\r\n");

    CVornLogin& login = CVornLogin::GetInstance();
    // With no options given and no session file written, the login file is the source that
    // remains.
    SetCommandLine({});
    VornScript_Queue("VORN_AccountLogIn", Success());
    login.Login();
    EXPECT_EQ(login.GetLoginMethod(), VORN_LOGIN_FILE);
    EXPECT_EQ(LoginCallArguments(), (std::vector<std::string>{"VORN_AccountLogIn", "a@b", password}));
    Pump();
    EXPECT_EQ(wrapper.GetState(), VORN_STATE_LOGGED_IN);

    // By now the file has been rewritten, so the password is taken from it afresh and checked for
    // form and content.
    const CString stored = StoredPassword(user.Read("vlm_login.txt"));
    EXPECT_FALSE(IsFirstBlockOnlyForm(stored)) << stored;
    EXPECT_EQ(Decrypted(stored), password.c_str());
    EXPECT_EQ(user.Read("vlm_login.txt").find(password.substr(16, 4)), std::string::npos);
}

TEST_F(VornLoginTest, LoadingIgnoresOtherKeysAndFailsWithoutAFile)
{
    CVORNLoginDetails details;
    EXPECT_FALSE(LoadLoginDetails(details));
    // Besides the unknown keys, one of them with a block for its value, the password is not valid
    // stored text. Loading still succeeds and delivers the e-mail, so a caller cannot take a true
    // result to mean that a password is there.
    user.Write("vlm_login.txt", "version = 3\nextra = { a = b }\nuser = \"p::q\"\npassword = \"short\"\n");
    ASSERT_TRUE(LoadLoginDetails(details));
    EXPECT_EQ(details.userEmail, "p@q");
    // A password that does not decode is empty.
    EXPECT_EQ(details.password, "");
}

TEST_F(VornLoginTest, SavingWhereTheWriteFolderRefusesLogsAndFails)
{
    // A folder of that name makes opening the file for writing fail.
    std::filesystem::create_directory(user.path + "/vlm_login.txt");
    CLogCapture log;
    CVORNLoginDetails details;
    details.userEmail = "a@b";
    EXPECT_FALSE(SaveLoginDetails(details));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "[VORN Login] Could not write vlm_login.txt"));
}

TEST_F(VornLoginTest, AnExplicitLogoutDeletesTheLoginFileAndGoingOfflineKeepsIt)
{
    CVornLogin& login = CVornLogin::GetInstance();
    CRecordingDelegate delegate;
    login.AddDelegate(&delegate);
    // Added twice on purpose: the lists checked at the end hold one entry per event, so a repeated
    // add has to have no effect.
    login.AddDelegate(&delegate);
    SaveDetails("a@b", "pw");

    MakeLoggedIn();
    const VORN_Result offline{"gone", 0, nullptr};
    // A failed online check drops the session with reason 1 but leaves the credentials for the
    // next start.
    VornWrapper::OnOnlineCheckCallback(handle, &wrapper, &offline);
    EXPECT_TRUE(LoginFileExists());

    // The session was just dropped, so it takes a second login before there is anything to log out
    // of.
    MakeLoggedIn();
    wrapper.Logout();
    EXPECT_FALSE(LoginFileExists());
    // Reason 1 is from the failed online check and 0 from the explicit logout, which is the one
    // that deletes the file.
    EXPECT_EQ(delegate.logouts, (std::vector<int>{1, 0}));
    EXPECT_EQ(delegate.logins, (std::vector<bool>{true, true}));
    // The delegate lives on this test's stack, so it has to be detached before the test returns.
    login.RemoveDelegate(&delegate);
}

// Pins the order of the sources: the launcher token option, the user and password options, the
// session file, then the login file. Higher rows also supply lower sources, to show that those are
// passed over.
TEST_F(VornLoginTest, LoginTakesTheFirstSourceThatHasCredentials)
{
    struct Case
    {
        std::initializer_list<const char*> options;
        // Null means that no session file is written, an empty string that an empty one is.
        const char* session;
        bool loginFile;
        // In the layout of LoginCallArguments: the function's name, then its arguments.
        std::vector<std::string> calls;
        int method;
    };
    // A user without a password is no command line login and falls through to the session file. A
    // session whose token is the number 7 still counts as a source and logs in with an empty
    // token, whereas an empty session file is passed over for the login file. Creating an account
    // leaves the method at none.
    const Case cases[] = {
        {{"-vlm-launcher-session-token=tok", "-vlmuser=a@b", "-vlmpass=pw"},
         "{\"token\":\"s\"}",
         true,
         {"VORN_AccountLogInWithAuthToken", "tok"},
         VORN_LOGIN_LAUNCHER},
        {{"-vlmuser=a@b", "-vlmpass=pw"},
         "{\"token\":\"s\"}",
         true,
         {"VORN_AccountLogIn", "a@b", "pw"},
         VORN_LOGIN_COMMAND_LINE},
        {{"-vlmuser=a@b", "-vlmpass=pw", "-vlm_create_account"},
         nullptr,
         true,
         {"VORN_AccountCreate", "a@b", "pw", "1991-07-08"},
         VORN_LOGIN_NONE},
        {{"-vlmuser=a@b"},
         "{\"token\":\"s\"}",
         true,
         {"VORN_AccountLogInWithAuthToken", "s"},
         VORN_LOGIN_LAUNCHER},
        {{}, "{\"token\":7}", false, {"VORN_AccountLogInWithAuthToken", ""}, VORN_LOGIN_LAUNCHER},
        {{}, "", true, {"VORN_AccountLogIn", "saved@b", "spw"}, VORN_LOGIN_FILE},
        {{}, nullptr, false, {}, VORN_LOGIN_NONE},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(index++);
        SetCommandLine(c.options);
        // Clears what the row before left behind, so that each row sees just the files it asks
        // for.
        std::filesystem::remove_all(config.path + "/Velmora");
        if (c.session)
            WriteSession(c.session);
        std::filesystem::remove(user.path + "/vlm_login.txt");
        if (c.loginFile)
            SaveDetails("saved@b", "spw");
        // Drops the calls recorded for the row before, so the list below holds this row's alone.
        VornScript_Reset();

        CVornLogin& login = CVornLogin::GetInstance();
        login.Login();
        EXPECT_EQ(LoginCallArguments(), c.calls);
        EXPECT_EQ(login.GetLoginMethod(), c.method);
        // Four entries occur only for an account creation: name, e-mail, password and date. A
        // token login has two and an e-mail login three.
        EXPECT_EQ(login.GetAccountCreator() != nullptr, c.calls.size() == 4);
        // The next row needs a login instance without a method or creator, and a wrapper that no
        // longer awaits an answer, or its login would be refused.
        CVornLogin::DestroyInstance();
        MakeOffline();
    }
}

TEST_F(VornLoginTest, ASecondLoginWhileOneIsAwaitedIsRefused)
{
    SetCommandLine({"-vlmuser=a@b", "-vlmpass=pw"});
    CVornLogin& login = CVornLogin::GetInstance();
    login.Login();
    CLogCapture log;
    // No callbacks have run in between, so the first login is still awaited. The refusal comes
    // before the library is asked, and the count of calls stays at one.
    login.Login();
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR,
                             "[VORN Login] Attempted to login to VORN while already awaiting a callback."));
    EXPECT_EQ(VornScript_CallsOf("VORN_AccountLogIn").size(), 1u);
}

TEST_F(VornLoginTest, AFailedTokenLoginFallsBackToTheLoginFileAndAFailedEmailLoginDoesNot)
{
    SaveDetails("saved@b", "spw");
    CVornLogin& login = CVornLogin::GetInstance();
    CRecordingDelegate delegate;
    login.AddDelegate(&delegate);

    SetCommandLine({"-vlm-launcher-session-token=tok"});
    login.Login();
    CLogCapture log;
    // Delivers the token's failure. The fallback starts while that failure is handled, so its own
    // answer waits for the next pass.
    VORN_RunCallbacks(handle);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "[VORN Login] Login Failed: offline"));
    // Grouped by function: the e-mail login is listed first although the token login was made
    // before it.
    EXPECT_EQ(LoginCallArguments(), (std::vector<std::string>{"VORN_AccountLogIn", "saved@b", "spw",
                                                              "VORN_AccountLogInWithAuthToken", "tok"}));
    EXPECT_EQ(login.GetLoginMethod(), VORN_LOGIN_FILE);
    EXPECT_EQ(wrapper.GetState(), VORN_STATE_AWAITING_LOGIN);
    // The login file's own failure ends the attempts.
    VORN_RunCallbacks(handle);
    EXPECT_EQ(login.GetLoginMethod(), VORN_LOGIN_NONE);
    // The delegate hears of both failures; the fallback does not hide the first one.
    EXPECT_EQ(delegate.logins, (std::vector<bool>{false, false}));

    // The login file from above still exists, so the single call recorded below shows that a
    // failed e-mail login does not turn to it.
    VornScript_Reset();
    SetCommandLine({"-vlmuser=a@b", "-vlmpass=pw"});
    login.Login();
    Pump();
    EXPECT_EQ(LoginCallArguments(), (std::vector<std::string>{"VORN_AccountLogIn", "a@b", "pw"}));
    EXPECT_EQ(login.GetLoginMethod(), VORN_LOGIN_NONE);
    login.RemoveDelegate(&delegate);
}

TEST_F(VornLoginTest, ScriptedSuccessLogsInAndClearsTheMethod)
{
    VornScript_Queue("VORN_AccountLogInWithAuthToken", Success());
    SetCommandLine({"-vlm-launcher-session-token=tok"});
    CVornLogin& login = CVornLogin::GetInstance();
    CLogCapture log;
    login.Login();
    VORN_RunCallbacks(handle);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "[VORN Login] Login Succeeded"));
    EXPECT_EQ(wrapper.GetState(), VORN_STATE_LOGGED_IN);
    // The method describes an attempt under way and goes back to none on success as well as on
    // final failure.
    EXPECT_EQ(login.GetLoginMethod(), VORN_LOGIN_NONE);
}

TEST_F(VornLoginTest, AFailedCreationStillLogsInAndAMissingProfileIsCreatedFromTheEmail)
{
    SetCommandLine({"-vlmuser=x@y", "-vlmpass=pw", "-vlm_create_account"});
    // VORN_AccountCreate gets no answer queued, so it fails as offline while the steps after it
    // succeed.
    VornScript_Queue("VORN_AccountLogIn", Success());
    VornScript_Queue("VORN_SocialProfileRetrieve", Failure("profile-does-not-exists"));
    VornScript_Queue("VORN_SocialProfileCreate", Success());
    CVornLogin& login = CVornLogin::GetInstance();
    CLogCapture log;
    login.Login();
    CVornLoginAutoCreateAccount* creator = login.GetAccountCreator();
    ASSERT_NE(creator, nullptr);
    EXPECT_EQ(creator->GetStep(), VORN_CREATE_CREATING_ACCOUNT);

    // The creation's failure moves the creator on to logging in with the same credentials, so an
    // account that exists already can still be used.
    VORN_RunCallbacks(handle);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "[Vorn Login] Account Creation Callback, Failure, offline"));
    EXPECT_EQ(creator->GetStep(), VORN_CREATE_LOGGING_IN);
    EXPECT_EQ(LoginCallArguments(),
              (std::vector<std::string>{"VORN_AccountLogIn", "x@y", "pw", "VORN_AccountCreate", "x@y", "pw",
                                        "1991-07-08"}));
    // Each pass delivers one answer and starts the next request: this one finishes the login, the
    // following one reports the missing profile.
    VORN_RunCallbacks(handle);
    EXPECT_EQ(creator->GetStep(), VORN_CREATE_LOGGED_IN);
    VORN_RunCallbacks(handle);
    EXPECT_EQ(creator->GetStep(), VORN_CREATE_CREATING_PROFILE);
    const std::vector<SVornScriptCall> created = VornScript_CallsOf("VORN_SocialProfileCreate");
    ASSERT_EQ(created.size(), 1u);
    // The profile name is the part of the e-mail before the at sign, so x@y gives x.
    EXPECT_EQ(created[0].arguments, std::vector<std::string>{"x"});
    Pump();
    EXPECT_EQ(creator->GetStep(), VORN_CREATE_DONE);
}

TEST_F(VornLoginTest, ACreatorIgnoresNoticesOfOtherSteps)
{
    // Stands alone, outside any CVornLogin, and waits for the answer to the creation from the
    // start.
    CVornLoginAutoCreateAccount creator("x", "pw");
    const VORN_Result success{nullptr, 1, nullptr};
    // None of these three notices belongs to the creation step, so none may move it, not even the
    // successful ones.
    creator.OnLoginResult(success);
    creator.OnSocialProfileRetrieved(false, "");
    creator.OnSocialProfileSaved(true, "");
    EXPECT_EQ(creator.GetStep(), VORN_CREATE_CREATING_ACCOUNT);
    creator.OnAccountCreated(success);
    // The creator is not told directly here; it learns of the login through the wrapper, which
    // takes it to the logged-in step.
    MakeLoggedIn();
    EXPECT_EQ(creator.GetStep(), VORN_CREATE_LOGGED_IN);
    // An e-mail without an at sign is the whole profile name.
    creator.OnSocialProfileRetrieved(false, "missing");
    // The error text chooses the request: "missing" leads to an update, while
    // "profile-does-not-exists" in the test above led to a creation.
    const std::vector<SVornScriptCall> updated = VornScript_CallsOf("VORN_SocialProfileUpdate");
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0].arguments, std::vector<std::string>{"x"});
    creator.OnSocialProfileSaved(false, "no");
    EXPECT_EQ(creator.GetStep(), VORN_CREATE_PROFILE_FAILED);
}

TEST(LauncherSessionTest, KeysMatchInAnyCaseAndOnlyStringsCount)
{
    struct Case
    {
        const char* json;
        const char* userId;
        const char* nameSpace;
        const char* token;
        const char* timestamp;
        const char* trustLevel;
    };
    // A value of the wrong type leaves its own field empty, and the trust level has to be an
    // object with a name rather than a plain string. Broken JSON yields nothing at all: the
    // cut-off row has a complete token, which is dropped all the same. An array at the top level
    // and an empty text give an empty session too.
    const Case cases[] = {
        {R"({"UserId":"u","NAMESPACE":"n","Token":"t","timestamp":"9","TrustLevel":{"Name":"high"}})", "u",
         "n", "t", "9", "high"},
        {R"({"userid":1,"token":5,"trustLevel":"high"})", "", "", "", "", ""},
        {R"({"token":"t",)", "", "", "", "", ""},
        {R"(["token","t"])", "", "", "", "", ""},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases)
    {
        const SLauncherSession session = ParseLauncherSession(c.json);
        EXPECT_EQ(session.userId, c.userId) << c.json;
        EXPECT_EQ(session.nameSpace, c.nameSpace) << c.json;
        EXPECT_EQ(session.token, c.token) << c.json;
        EXPECT_EQ(session.timestamp, c.timestamp) << c.json;
        EXPECT_EQ(session.trustLevel, c.trustLevel) << c.json;
    }
}

TEST_F(VornLoginTest, TheSessionFileNeedsAConfigurationFolder)
{
    CString path;
    ASSERT_TRUE(GetLauncherSessionPath(path));
    EXPECT_EQ(path, config.path + "/Velmora/launcher/session");
    {
        // Null unsets the variable, and the path then falls back to .config under the home folder.
        ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", "/home/player");
        ASSERT_TRUE(GetLauncherSessionPath(path));
        EXPECT_EQ(path, "/home/player/.config/Velmora/launcher/session");
    }
    // With both variables unset no path can be formed, so the login gives up before it calls the
    // library.
    ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
    ScopedEnv noHome("HOME", nullptr);
    CLogCapture log;
    EXPECT_FALSE(CVornLogin::GetInstance().LoginWithLauncherSession());
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Could not get session folder"));
    EXPECT_TRUE(LoginCallArguments().empty());
}

TEST_F(VornLoginTest, AnEmptySessionFileOrARefusedTokenLoginIsNoLogin)
{
    CVornLogin& login = CVornLogin::GetInstance();
    WriteSession("");
    EXPECT_FALSE(login.LoginWithLauncherSession());
    WriteSession("{\"token\":\"t\"}");
    // Leaves the wrapper awaiting an answer. The session now has a good token, but the wrapper
    // refuses a second login, and that refusal has to come back as false.
    ASSERT_TRUE(wrapper.LogIn("a@b", "pw"));
    EXPECT_FALSE(login.LoginWithLauncherSession());
}

TEST_F(VornLoginTest, TheLoginCommandNeedsBothArguments)
{
    CVornLogin::GetInstance();
    MakeLoggedIn();
    const SConsoleCommandResult result = RunCommand("vorn_account_login", {"a@b"});
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.output, "Command requires both a username and password.");
    // The arguments are checked before the session is touched, so a mistyped command does not log
    // the player out.
    EXPECT_EQ(wrapper.GetState(), VORN_STATE_LOGGED_IN);
}

TEST_F(VornLoginTest, ASuccessfulConsoleLoginSavesTheLoginFile)
{
    CVornLogin::GetInstance();
    VornScript_Queue("VORN_AccountLogIn", Success());
    // The command runs the callbacks itself until the login is answered, so its result is final
    // when it returns and no Pump is needed.
    const SConsoleCommandResult result = RunCommand("vorn_account_login", {"a@b", "pw"});
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.output, "You are now logged in!");
    CVORNLoginDetails details;
    ASSERT_TRUE(LoadLoginDetails(details));
    EXPECT_EQ(details.userEmail, "a@b");
    EXPECT_EQ(details.password, "pw");
    // Well within the limit: the answer came on the first pass.
    EXPECT_EQ(g_vornTestMilliseconds, 5);

    // Counts as an explicit logout, so the file saved a moment ago is deleted.
    const SConsoleCommandResult logout = RunCommand("vorn_account_logout", {});
    EXPECT_TRUE(logout.success);
    EXPECT_EQ(logout.output, "Account logged out.");
    EXPECT_FALSE(LoginFileExists());
}

// The earlier login succeeds while the command waits; the typed credentials never logged in.
TEST_F(VornLoginTest, AConsoleLoginRefusedWhileAnotherIsAwaitedSavesNothing)
{
    CVornLogin::GetInstance();
    // This success goes to the login of first@b below, not to the console's.
    VornScript_Queue("VORN_AccountLogIn", Success());
    ASSERT_TRUE(wrapper.LogIn("first@b", "first"));
    CLogCapture log;
    const SConsoleCommandResult result = RunCommand("vorn_account_login", {"typed@b", "typed"});
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.output, "Login failed (or is taking too long to finish).");
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "while already awaiting a login callback"));
    // The state alone would pass for success. The single recorded call shows that the typed
    // credentials never reached the library, so saving them would store an unverified password.
    EXPECT_EQ(wrapper.GetState(), VORN_STATE_LOGGED_IN);
    EXPECT_EQ(VornScript_CallsOf("VORN_AccountLogIn").size(), 1u);
    EXPECT_FALSE(LoginFileExists());
}

TEST_F(VornLoginTest, AConsoleLoginWithoutAnAnswerGivesUpAfterTenSeconds)
{
    CVornLogin::GetInstance();
    // A held call is never answered, neither with success nor with the usual offline failure, so
    // the wait can end only at its limit.
    VornScript_Hold("VORN_AccountLogIn");
    CLogCapture log;
    const SConsoleCommandResult result = RunCommand("vorn_account_login", {"a@b", "pw"});
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.output, "Login failed (or is taking too long to finish).");
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "CVornLogin::WaitForLogin() failed after 10.000000 seconds"));
    EXPECT_FALSE(LoginFileExists());
}

TEST_F(VornLoginTest, TheStatusCommandNamesTheState)
{
    CVornLogin::GetInstance();
    EXPECT_EQ(RunCommand("vorn_account_status", {}).output,
              "VORN Session State\n - Session State: Offline\n - User Email: \n - Servers: Sandbox\n"
              " - SteamConnected? No\n");

    ASSERT_TRUE(wrapper.LogIn("a@b", "pw"));
    EXPECT_NE(RunCommand("vorn_account_status", {}).output.find("Session State: Awaiting Login Callback\n"),
              CString::npos);

    MakeLoggedIn();
    const VORN_AccountDetails details{"a@b"};
    const VORN_Result detailsResult{nullptr, 1, &details};
    // The e-mail in the status comes from the account details answer, not from the address typed
    // at login.
    VornWrapper::OnAccountDetailsCallback(handle, &wrapper, &detailsResult);
    // An entry for steam in the connection list is what turns SteamConnected to Yes.
    const VORN_AccountConnection steam[] = {{1, "steam", "s"}};
    const VORN_Result success{nullptr, 1, nullptr};
    VornWrapper::OnConnectionsCallback(handle, &wrapper, steam, 1, &success);
    std::uint8_t block[kVornParameterBlockSize] = {};
    // The fixture's library instance is closed before the wrapper starts its own. The new handle
    // goes into the fixture's member, so later uses do not touch the closed one. The login state,
    // e-mail and connections are kept through the change, while the servers now read Live instead
    // of Sandbox.
    VORN_Shutdown(handle);
    handle = wrapper.Initialise(block);
    const SConsoleCommandResult result = RunCommand("vorn_account_status", {});
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.output, "VORN Session State\n - Session State: Logged In\n - User Email: a@b\n"
                             " - Servers: Live\n - SteamConnected? Yes\n");
    EXPECT_STREQ(GetVornStateName(0), "Unknown");
    EXPECT_STREQ(GetVornStateName(7), "Offline");
    // The wrapper outlives the test: unlink Steam again.
    VornWrapper::OnConnectionsCallback(handle, &wrapper, nullptr, 0, &success);
}
} // namespace
