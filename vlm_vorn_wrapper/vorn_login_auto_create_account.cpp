/*
 * Takes one new account through creation, login and social profile, one wrapper notice at a time.
 * The constructor sends the first request; each notice is dropped unless m_step is the step it
 * answers, and otherwise moves m_step on and, where more is to do, sends the next request. The
 * failed steps and the done step are ends that no notice here leaves.
 */
#include "vlm_vorn_wrapper/vorn_login_auto_create_account.h"

#include "vlm_core/vlm_log.h"

namespace
{
const char* Outcome(bool success)
{
    return success ? "Success" : "Failure";
}
} // namespace

CVornLoginAutoCreateAccount::CVornLoginAutoCreateAccount(const CString& email, const CString& password)
    : m_email(email), m_password(password)
{
    VLM_LOG_DEBUG("[Vorn Login] Creating account!");
    VornWrapper& wrapper = VornWrapper::GetInstance();
    // Listening and the step come before the request, because OnAccountCreated drops an answer
    // that finds any other step.
    wrapper.AddListener(this);
    m_step = VORN_CREATE_CREATING_ACCOUNT;
    wrapper.CreateAccount(m_email, m_password);
}

CVornLoginAutoCreateAccount::~CVornLoginAutoCreateAccount()
{
    // The wrapper keeps a plain pointer, which must not outlive this object.
    VornWrapper::GetInstance().RemoveListener(this);
}

void CVornLoginAutoCreateAccount::OnAccountCreated(const VORN_Result& result)
{
    if (m_step != VORN_CREATE_CREATING_ACCOUNT)
        return;
    VLM_LOG_DEBUG("[Vorn Login] Account Creation Callback, %s, %s", Outcome(result.success == 1),
                  VornResultText(&result).c_str());
    VLM_LOG_DEBUG("[Vorn Login] Logging into account");
    // An account that exists already logs in as well.
    m_step = VORN_CREATE_LOGGING_IN;
    VornWrapper::GetInstance().LogIn(m_email, m_password);
}

void CVornLoginAutoCreateAccount::OnLoginResult(const VORN_Result& result)
{
    if (m_step != VORN_CREATE_LOGGING_IN)
        return;
    const bool success = result.success == 1;
    VLM_LOG_DEBUG("[VORN Login] Account Login Callback, %s, %s", Outcome(success),
                  VornResultText(&result).c_str());
    m_step = success ? VORN_CREATE_LOGGED_IN : VORN_CREATE_LOGIN_FAILED;
}

void CVornLoginAutoCreateAccount::OnSocialProfileRetrieved(bool success, const CString& text)
{
    if (m_step != VORN_CREATE_LOGGED_IN)
        return;
    VLM_LOG_DEBUG("[VORN Login] Update Social Callback, %s, %s", Outcome(success), text.c_str());
    if (success)
    {
        m_step = VORN_CREATE_DONE;
        return;
    }
    // Any failed retrieval gets here, not just a missing profile; the wrapper chooses between
    // create and update. The name is the e-mail up to its first at sign, so "player@host" gives
    // "player".
    const CString name = m_email.substr(0, m_email.find('@'));
    VLM_LOG_DEBUG("[VORN Login] Creating Social Profile");
    m_step = VORN_CREATE_CREATING_PROFILE;
    VornWrapper::GetInstance().CreateOrUpdateSocialProfile(name);
}

void CVornLoginAutoCreateAccount::OnSocialProfileSaved(bool success, const CString& text)
{
    if (m_step != VORN_CREATE_CREATING_PROFILE)
        return;
    VLM_LOG_DEBUG("[VORN Login] Create Social Callback, %s, %s", Outcome(success), text.c_str());
    m_step = success ? VORN_CREATE_DONE : VORN_CREATE_PROFILE_FAILED;
}
