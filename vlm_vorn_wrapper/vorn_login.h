// CVornLogin: the login of the player's account from the best source at hand (launcher token,
// command-line e-mail and password, launcher session file, login file) with its one fallback, its
// login delegates (IVornLoginDelegate) and the vorn_account_* console commands.
#pragma once

#include "vlm_vorn_wrapper/vorn_wrapper.h"

#include <memory>
#include <vector>

class CVornLoginAutoCreateAccount;

class IVornLoginDelegate
{
public:
    virtual void OnLogin(const VORN_Result& result) = 0;
    // 0: logged out, 1: went offline.
    virtual void OnLogout(int) {}

protected:
    ~IVornLoginDelegate() = default;
};

// Where the awaited login came from.
enum EVornLoginMethod : int
{
    VORN_LOGIN_NONE = 0,
    VORN_LOGIN_COMMAND_LINE = 1,
    VORN_LOGIN_FILE = 3,
    VORN_LOGIN_LAUNCHER = 4,
};

// The limit of the console login's wait.
constexpr double kVornConsoleLoginSeconds = 10.0;

class CVornLogin : public IVornWrapperListener
{
public:
    // Registers the console commands unless they are, and listens to the wrapper.
    CVornLogin();
    ~CVornLogin() override;
    CVornLogin(const CVornLogin&) = delete;
    CVornLogin& operator=(const CVornLogin&) = delete;

    // The driver made last and not yet destroyed; made when there is none.
    static CVornLogin& GetInstance();
    static bool HasInstance();
    // Destroys the driver GetInstance would return, if any.
    static void DestroyInstance();

    // The start-up login from the first source that has credentials.
    void Login();
    // Runs the library's results while the login is awaited, at most the given seconds.
    void WaitForLogin(double seconds);
    bool LoginWithLauncherSession();
    bool LoginWithSavedDetails();

    void AddDelegate(IVornLoginDelegate* delegate);
    void RemoveDelegate(IVornLoginDelegate* delegate);

    int GetLoginMethod() const { return m_loginMethod; }
    CVornLoginAutoCreateAccount* GetAccountCreator() const { return m_accountCreator.get(); }

    void OnLoginResult(const VORN_Result& result) override;
    void OnLoggedOut(int reason) override;

private:
    int m_loginMethod = VORN_LOGIN_NONE;
    std::vector<IVornLoginDelegate*> m_delegates;
    std::unique_ptr<CVornLoginAutoCreateAccount> m_accountCreator;
};

// The text vorn_account_status shows for a wrapper state.
const char* GetVornStateName(int state);
