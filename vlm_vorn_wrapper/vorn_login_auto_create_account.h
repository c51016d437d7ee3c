// CVornLoginAutoCreateAccount: creates an account, logs into it whatever the creation's outcome,
// and gives it a social profile when it has none.
#pragma once

#include "vlm_vorn_wrapper/vorn_wrapper.h"

enum EVornCreateAccountStep : int
{
    VORN_CREATE_IDLE = 0,
    VORN_CREATE_CREATING_ACCOUNT = 1,
    VORN_CREATE_LOGGING_IN = 2,
    VORN_CREATE_LOGIN_FAILED = 3,
    VORN_CREATE_LOGGED_IN = 4,
    VORN_CREATE_CREATING_PROFILE = 5,
    VORN_CREATE_PROFILE_FAILED = 6,
    VORN_CREATE_DONE = 7,
};

class CVornLoginAutoCreateAccount : public IVornWrapperListener
{
public:
    // Starts the account's creation.
    CVornLoginAutoCreateAccount(const CString& email, const CString& password);
    ~CVornLoginAutoCreateAccount() override;
    CVornLoginAutoCreateAccount(const CVornLoginAutoCreateAccount&) = delete;
    CVornLoginAutoCreateAccount& operator=(const CVornLoginAutoCreateAccount&) = delete;

    int GetStep() const { return m_step; }

    // Each acts only in the step it belongs to.
    void OnAccountCreated(const VORN_Result& result) override;
    void OnLoginResult(const VORN_Result& result) override;
    void OnSocialProfileSaved(bool success, const CString& text) override;
    void OnSocialProfileRetrieved(bool success, const CString& text) override;

private:
    CString m_email;
    CString m_password;
    int m_step = VORN_CREATE_IDLE;
};
