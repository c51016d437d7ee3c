/*
 * Logs the account in from the first source available and tells the delegates how it went. Login
 * starts an attempt through the wrapper, whose answer comes back through OnLoginResult.
 * m_loginMethod remembers the source in between, because only a failed launcher login is followed
 * by a try with the saved details. The console login command uses the same single instance, but
 * waits for the answer and saves the credentials on success.
 */
#include "vlm_vorn_wrapper/vorn_login.h"

#include "platform/system_info.h"
#include "vlm_core/console_command.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_log.h"
#include "vlm_vorn_wrapper/vorn_login_auto_create_account.h"
#include "vlm_vorn_wrapper/vorn_login_files.h"
#include "vlm_vorn_wrapper/vorn_wait.h"

#include <algorithm>
#include <string>

namespace
{
constexpr const char* kLoginCommand = "vorn_account_login";
constexpr const char* kTokenOption = "vlm-launcher-session-token";
constexpr const char* kUserOption = "vlmuser";
constexpr const char* kPasswordOption = "vlmpass";
constexpr const char* kCreateAccountOption = "vlm_create_account";

CVornLogin* g_instance = nullptr;

bool CommandLineValue(const char* name, CString& value)
{
    return g_commandLine && g_commandLine->GetCommandLineValue(name, value);
}

bool CommandLineOption(const char* name)
{
    return g_commandLine && g_commandLine->HasCommandLineOption(name);
}

SConsoleCommandResult LoginCommand(const ConsoleArguments& arguments)
{
    if (arguments.size() < 2)
        return {false, "Command requires both a username and password."};
    // Fetched before the logout so that an instance exists and listens: OnLoggedOut is where an
    // earlier saved login is deleted.
    CVornLogin& login = CVornLogin::GetInstance();
    VornWrapper& wrapper = VornWrapper::GetInstance();
    wrapper.Logout();
    // A login refused because an earlier one is awaited must not save these credentials when that
    // earlier one succeeds.
    const bool started = wrapper.LogIn(arguments[0], arguments[1]);
    // LogIn only starts the attempt. This runs the callbacks until it is answered or the time is
    // up, so the state checked next reflects the outcome.
    login.WaitForLogin(kVornConsoleLoginSeconds);
    if (!started || wrapper.GetState() != VORN_STATE_LOGGED_IN)
        return {false, "Login failed (or is taking too long to finish)."};
    CVORNLoginDetails details;
    details.userEmail = arguments[0];
    details.password = arguments[1];
    SaveLoginDetails(details);
    return {true, "You are now logged in!"};
}

SConsoleCommandResult LogoutCommand(const ConsoleArguments&)
{
    // Called only to make sure an instance is listening; without one, nothing here would delete
    // the saved login.
    CVornLogin::GetInstance();
    VornWrapper::GetInstance().Logout();
    return {true, "Account logged out."};
}

SConsoleCommandResult StatusCommand(const ConsoleArguments&)
{
    const VornWrapper& wrapper = VornWrapper::GetInstance();
    CString output = "VORN Session State\n - Session State: ";
    output += GetVornStateName(wrapper.GetState());
    output += "\n - User Email: " + wrapper.GetUserEmail();
    output += "\n - Servers: ";
    output += wrapper.IsSandbox() ? "Sandbox" : "Live";
    output += "\n - SteamConnected? ";
    output += wrapper.IsSteamConnected() ? "Yes" : "No";
    output += "\n";
    return {true, output};
}

void RegisterLoginCommands()
{
    RegisterConsoleCommand(MakeConsoleCommandDesc(kLoginCommand, "Login to a VORN Account", LoginCommand,
                                                  {"email", "password"}));
    RegisterConsoleCommand(MakeConsoleCommandDesc(
        "vorn_account_logout", "Logout of the VORN Account and forget its saved login", LogoutCommand));
    RegisterConsoleCommand(MakeConsoleCommandDesc(
        "vorn_account_status", "Show whether you are currently logged into VORN or not.", StatusCommand));
}
} // namespace

const char* GetVornStateName(int state)
{
    switch (state)
    {
    case 0:
        return "Unknown";
    case VORN_STATE_AWAITING_LOGIN:
        return "Awaiting Login Callback";
    case VORN_STATE_LOGGED_IN:
        return "Logged In";
    default:
        return "Offline";
    }
}

CVornLogin::CVornLogin()
{
    // The three commands are registered together, so finding one stands for all, and an instance
    // created again does not register them twice.
    if (!CConsoleCommandRegistry::GetInstance().Find(kLoginCommand))
        RegisterLoginCommands();
    VornWrapper::GetInstance().AddListener(this);
    g_instance = this;
}

CVornLogin::~CVornLogin()
{
    VornWrapper::GetInstance().RemoveListener(this);
    if (g_instance == this)
        g_instance = nullptr;
}

CVornLogin& CVornLogin::GetInstance()
{
    // The constructor stores the new object in g_instance and the destructor clears it, so the
    // first call after DestroyInstance builds a fresh one.
    if (!g_instance)
        new CVornLogin;
    return *g_instance;
}

bool CVornLogin::HasInstance()
{
    return g_instance != nullptr;
}

void CVornLogin::DestroyInstance()
{
    delete g_instance;
}

void CVornLogin::Login()
{
    VornWrapper& wrapper = VornWrapper::GetInstance();
    if (wrapper.GetState() == VORN_STATE_AWAITING_LOGIN || wrapper.GetState() == VORN_STATE_LOGGED_IN)
    {
        VLM_LOG_ERROR("[VORN Login] Attempted to login to VORN while already awaiting a callback.");
        return;
    }
    CString token;
    CString user;
    CString password;
    // The order sets the priority: session token, user and password, the launcher's session file,
    // then the saved login. A user given without a password falls through to the last two.
    if (CommandLineValue(kTokenOption, token))
    {
        wrapper.LogInWithAuthToken(token);
        m_loginMethod = VORN_LOGIN_LAUNCHER;
    }
    else if (CommandLineValue(kUserOption, user) && CommandLineValue(kPasswordOption, password))
    {
        if (!CommandLineOption(kCreateAccountOption))
        {
            wrapper.LogIn(user, password);
            m_loginMethod = VORN_LOGIN_COMMAND_LINE;
        }
        else
        {
            // The old creator leaves the wrapper's listeners before the new one starts.
            m_accountCreator.reset();
            m_accountCreator = std::make_unique<CVornLoginAutoCreateAccount>(user, password);
        }
    }
    else if (LoginWithLauncherSession())
        m_loginMethod = VORN_LOGIN_LAUNCHER;
    else if (LoginWithSavedDetails())
        m_loginMethod = VORN_LOGIN_FILE;
}

void CVornLogin::WaitForLogin(double seconds)
{
    VornWrapper& wrapper = VornWrapper::GetInstance();
    const double elapsed =
        RunVornCallbacksWhile(wrapper.GetHandle(), seconds,
                              [&wrapper]() { return wrapper.GetState() == VORN_STATE_AWAITING_LOGIN; });
    // Success and failure both leave the awaiting state, so only a timeout is logged. The attempt
    // is not cancelled, and its result can still arrive when callbacks run again.
    if (wrapper.GetState() == VORN_STATE_AWAITING_LOGIN)
        VLM_LOG_ERROR("CVornLogin::WaitForLogin() failed after %f seconds", elapsed);
}

bool CVornLogin::LoginWithLauncherSession()
{
    CString path;
    if (!GetLauncherSessionPath(path))
        return false;
    std::string text;
    if (!ReadSystemTextFile(path.c_str(), text) || text.empty())
        return false;
    const SLauncherSession session = ParseLauncherSession(CString(text));
    // A token the wrapper refuses gives false, like a missing or empty file, and Login goes on to
    // the saved details.
    return VornWrapper::GetInstance().LogInWithAuthToken(session.token);
}

bool CVornLogin::LoginWithSavedDetails()
{
    CVORNLoginDetails details;
    if (!LoadLoginDetails(details))
        return false;
    // True means that saved details were found and tried, not that the login succeeded.
    VornWrapper::GetInstance().LogIn(details.userEmail, details.password);
    return true;
}

void CVornLogin::AddDelegate(IVornLoginDelegate* delegate)
{
    // A delegate is kept once however often it is added, and it is not owned. OnLogin and OnLogout
    // are called while looping over this vector, so neither may add or remove delegates.
    if (std::find(m_delegates.begin(), m_delegates.end(), delegate) == m_delegates.end())
        m_delegates.push_back(delegate);
}

void CVornLogin::RemoveDelegate(IVornLoginDelegate* delegate)
{
    auto it = std::find(m_delegates.begin(), m_delegates.end(), delegate);
    if (it != m_delegates.end())
        m_delegates.erase(it);
}

// The fallback happens at most once per launcher login: when that fails, the method becomes
// VORN_LOGIN_FILE, and a failure of the saved login then finds that value and ends at
// VORN_LOGIN_NONE.
void CVornLogin::OnLoginResult(const VORN_Result& result)
{
    if (result.success == 1)
    {
        VLM_LOG_DEBUG("[VORN Login] Login Succeeded");
        m_loginMethod = VORN_LOGIN_NONE;
    }
    else
    {
        VLM_LOG_DEBUG("[VORN Login] Login Failed: %s", VornResultText(&result).c_str());
        // Only a launcher login falls back, to the login file a console login left.
        if (m_loginMethod == VORN_LOGIN_LAUNCHER && LoginWithSavedDetails())
            m_loginMethod = VORN_LOGIN_FILE;
        else
            m_loginMethod = VORN_LOGIN_NONE;
    }
    // Delegates hear each result, so a failed launcher login is reported even while the saved
    // login is being tried.
    for (IVornLoginDelegate* delegate : m_delegates)
        delegate->OnLogin(result);
}

void CVornLogin::OnLoggedOut(int reason)
{
    // An explicit logout forgets the saved login; going offline keeps it for the next start.
    if (reason == 0)
        DeleteLoginDetails();
    for (IVornLoginDelegate* delegate : m_delegates)
        delegate->OnLogout(reason);
}
