/*
 * Wraps the callback-based VORN library in one object. Requests go out with the wrapper as their
 * context; the static callbacks get it back from there, update the state kept here and then notify
 * the listeners. m_state records whether a login is awaited, and while it is, another login or a
 * logout is refused. A login's answer triggers requests for the profile, the connections and the
 * account details, whose callbacks fill the matching fields. Initialise comes first, since the
 * requests use the handle it stores.
 */
#include "vlm_vorn_wrapper/vorn_wrapper.h"

#include "vlm_core/console_command.h"
#include "vlm_core/vlm_log.h"
#include "vlm_vorn_wrapper/vorn_file_io.h"
#include "vlm_vorn_wrapper/vorn_filestorage_client.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* kDisconnectSteamCommand = "vorn_account_disconnect_steam";
constexpr const char* kSteamPlatform = "steam";
constexpr const char* kMissingProfileText = "profile-does-not-exists";
// The date of birth every created account is given.
constexpr const char* kAccountBirthDate = "1991-07-08";

// The library's callbacks are static and have no object of their own; the context is the wrapper
// pointer handed over with the request.
VornWrapper* WrapperOf(void* context)
{
    return static_cast<VornWrapper*>(context);
}

// Only the value 1 is a success; a missing result counts as a failure.
bool Succeeded(const VORN_Result* result)
{
    return result && result->success == 1;
}

SConsoleCommandResult DisconnectSteam(const ConsoleArguments&)
{
    VornWrapper& wrapper = VornWrapper::GetInstance();
    if (wrapper.GetHandle() != 0)
        VORN_AccountDisconnectAccountSteam(wrapper.GetHandle(), &wrapper, VornWrapper::OnSteamUnlinkCallback);
    // The text only announces the request. Its outcome arrives later in OnSteamUnlinkCallback.
    return {true, "Disconnecting steam account"};
}

void RegisterWrapperCommands()
{
    SConsoleCommandDesc desc;
    desc.name = kDisconnectSteamCommand;
    desc.help = "Disconnect Velmora account from Steam";
    desc.callback = DisconnectSteam;
    RegisterConsoleCommand(desc);
}

// Copies at most the field's room; the record is zeroed, so a shorter text stays terminated.
void CopyField(std::uint8_t* record, std::size_t offset, const CString& text)
{
    std::memcpy(record + offset, text.data(), std::min(text.size(), kVornAccountFieldSize));
}
} // namespace

// A missing result or a result without text gives an empty string, so callbacks can log and
// compare without checking first.
CString VornResultText(const VORN_Result* result)
{
    return result && result->text ? CString(result->text) : CString();
}

SVornSocialProfile SVornSocialProfile::FromLibrary(const VORN_SocialProfile& profile)
{
    // Null texts become empty ones, and a flag is true only for the value 1.
    SVornSocialProfile out;
    out.text1 = profile.name ? profile.name : "";
    out.text2 = profile.accountId ? profile.accountId : "";
    out.text3 = profile.status ? profile.status : "";
    out.flag1 = profile.online == 1;
    out.flag2 = profile.visible == 1;
    return out;
}

VornWrapper::VornWrapper() = default;
VornWrapper::~VornWrapper() = default;

VornWrapper& VornWrapper::GetInstance()
{
    // Never destroyed: the library may still call back while static objects go.
    static VornWrapper* instance = new VornWrapper;
    return *instance;
}

VORN_Handle VornWrapper::Initialise(const std::uint8_t (&parameters)[kVornParameterBlockSize])
{
    if (m_handle != 0)
        VLM_LOG_ERROR("VORN SDK Already Initialized!");
    else if (!CConsoleCommandRegistry::GetInstance().Find(kDisconnectSteamCommand))
        RegisterWrapperCommands();

    // Only a byte of exactly 1 turns the sandbox on.
    m_sandbox = parameters[kVornParameterSandbox] == 1;
    m_handle = VORN_Initialize(parameters);

    const VORN_FileIO io = GetVornFileIO();
    VORN_SetFileIO(m_handle, &io);
    const CString root = GetWriteFolderNativePath();
    VORN_SetRootPath(m_handle, root.c_str());
    VORN_SocialSetXMPPLogLevel(m_handle, 1);

    // Made after VORN_Initialize because it takes the handle. Assigning it destroys a client made
    // earlier.
    m_fileStorageClient = std::make_unique<CVornFileStorageClient>(m_handle, kVornFileStorageFolder);
    return m_handle;
}

void VornWrapper::AddListener(IVornWrapperListener* listener)
{
    // The pointer is not owned, and duplicates are not filtered: a listener added twice is
    // notified twice and has to be removed twice.
    m_listeners.push_back(listener);
}

bool VornWrapper::RemoveListener(IVornWrapperListener* listener)
{
    // Takes out the first matching entry only; false means that the listener was not in the list.
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it == m_listeners.end())
        return false;
    m_listeners.erase(it);
    return true;
}

template <typename Notify>
void VornWrapper::NotifyListeners(Notify notify)
{
    // Listeners are called in the order they were added. They must not add or remove listeners
    // during a notice, since that changes the vector this loop walks; sending new requests from a
    // notice is fine, as the account creator does.
    for (IVornWrapperListener* listener : m_listeners)
        notify(*listener);
}

bool VornWrapper::LogIn(const CString& email, const CString& password)
{
    // One login at a time: both kinds of login end in OnLoginCallback, which could not tell whose
    // answer it got. A login while logged in is let through.
    if (m_state == VORN_STATE_AWAITING_LOGIN)
    {
        VLM_LOG_ERROR("[VORN Wrapper] Attempted to login to VORN while already awaiting a login callback.");
        return false;
    }
    // Set before the call, so that the outcome stored by OnLoginCallback is not overwritten should
    // the answer come during the call.
    m_state = VORN_STATE_AWAITING_LOGIN;
    VORN_AccountLogIn(m_handle, email.c_str(), password.c_str(), this, OnLoginCallback);
    return true;
}

bool VornWrapper::LogInWithAuthToken(const CString& token)
{
    // Shares the awaiting state with LogIn, so a pending login of either kind blocks the other.
    if (m_state == VORN_STATE_AWAITING_LOGIN)
    {
        VLM_LOG_ERROR("[VORN Wrapper] Attempted to login to VORN while already awaiting a login callback.");
        return false;
    }
    m_state = VORN_STATE_AWAITING_LOGIN;
    VORN_AccountLogInWithAuthToken(m_handle, token.c_str(), this, OnLoginCallback);
    return true;
}

void VornWrapper::CreateAccount(const CString& email, const CString& password)
{
    // The library takes the account as one block with the texts at fixed offsets. Zeroing it first
    // ends each text that is shorter than its field.
    std::uint8_t record[kVornAccountRecordSize] = {};
    CopyField(record, kVornAccountEmail, email);
    CopyField(record, kVornAccountPassword, password);
    CopyField(record, kVornAccountBirthDate, kAccountBirthDate);
    VORN_AccountCreate(m_handle, record, this, OnAccountCreatedCallback);
    // The password must not outlive the call in this frame.
    volatile std::uint8_t* wipe = record;
    // The volatile pointer matters: the array is not read again, so plain stores could be
    // optimised away.
    for (std::size_t i = 0; i < sizeof(record); ++i)
        wipe[i] = 0;
}

void VornWrapper::Logout()
{
    // Going offline now would be undone by the awaited answer, which sets the state to logged in
    // on success.
    if (m_state == VORN_STATE_AWAITING_LOGIN)
    {
        VLM_LOG_ERROR(
            "[VORN Login] Attempted to logout while still awaiting login callback. Aborting logout.");
        return;
    }
    // Remembered before the state is overwritten, because only a real change from logged in is
    // announced.
    const bool wasLoggedIn = m_state == VORN_STATE_LOGGED_IN;
    m_state = VORN_STATE_OFFLINE;
    m_userEmail.clear();
    m_socialListening = false;
    // The next account is taken to have a profile until OnProfileRetrievedCallback learns that it
    // has none.
    m_hasSocialProfile = true;
    // Sent last, so listeners that look at the wrapper find it already offline and cleared. Reason
    // 0 marks a logout, as against 1 from the online check.
    if (wasLoggedIn)
        NotifyListeners([](IVornWrapperListener& listener) { listener.OnLoggedOut(0); });
}

bool VornWrapper::CreateOrUpdateSocialProfile(const CString& name)
{
    if (m_handle == 0)
        return false;
    // The flag is cleared when a retrieval reports a missing profile, so a caller who needs the
    // right choice has to wait for that answer first.
    if (m_hasSocialProfile)
        VORN_SocialProfileUpdate(m_handle, name.c_str(), this, OnProfileSavedCallback);
    else
        VORN_SocialProfileCreate(m_handle, name.c_str(), this, OnProfileSavedCallback);
    return true;
}

void VornWrapper::ConnectSocial()
{
    // Every connect asked for from outside gets the full number of retries; the retries themselves
    // call the library directly and keep the count.
    m_socialConnectRetries = 0;
    VORN_SocialConnect(m_handle, this, OnSocialConnectCallback);
}

void VornWrapper::RequestAccountFollowUps()
{
    if (m_handle == 0)
        return;
    // Each answer has its own callback and its own notice, so listeners must not take the login
    // notice as a sign that the profile, the connections or the e-mail are there.
    VORN_SocialProfileRetrieve(m_handle, this, OnProfileRetrievedCallback);
    VORN_AccountConnections(m_handle, this, OnConnectionsCallback);
    VORN_AccountGetDetails(m_handle, this, OnAccountDetailsCallback);
}

void VornWrapper::OnLoginCallback(VORN_Handle, void* context, const VORN_Result* result)
{
    VornWrapper* wrapper = WrapperOf(context);
    if (!wrapper || !result)
        return;
    // The state is settled before the listeners run, so one that starts another login from its
    // notice is not refused because of this one.
    wrapper->m_state = Succeeded(result) ? VORN_STATE_LOGGED_IN : VORN_STATE_OFFLINE;
    wrapper->NotifyListeners([result](IVornWrapperListener& listener) { listener.OnLoginResult(*result); });
    // Requested after the notices: CVornLoginAutoCreateAccount has to reach its logged-in step
    // first, or it would drop the profile answer that tells it to create a profile. The requests
    // go out after a failed login too.
    wrapper->RequestAccountFollowUps();
}

void VornWrapper::OnAccountCreatedCallback(VORN_Handle, void* context, const VORN_Result* result)
{
    VornWrapper* wrapper = WrapperOf(context);
    if (!wrapper || !result)
        return;
    // Creating an account leaves m_state alone; logging in is a separate request that a listener
    // has to make.
    wrapper->NotifyListeners([result](IVornWrapperListener& listener)
                             { listener.OnAccountCreated(*result); });
}

void VornWrapper::OnOnlineCheckCallback(VORN_Handle, void* context, const VORN_Result* result)
{
    VornWrapper* wrapper = WrapperOf(context);
    if (!wrapper)
        return;
    // Compared with the new state below, so that listeners hear of the loss once: a further failed
    // check finds the state offline already and stays silent.
    const bool wasLoggedIn = wrapper->m_state == VORN_STATE_LOGGED_IN;
    // A missing result counts as offline here, whereas OnLoginCallback ignores one.
    wrapper->m_state = Succeeded(result) ? VORN_STATE_LOGGED_IN : VORN_STATE_OFFLINE;
    if (wasLoggedIn && wrapper->m_state == VORN_STATE_OFFLINE)
    {
        wrapper->m_userEmail.clear();
        wrapper->NotifyListeners([](IVornWrapperListener& listener) { listener.OnLoggedOut(1); });
    }
}

void VornWrapper::OnConnectionsCallback(VORN_Handle, void* context, const VORN_AccountConnection* list,
                                        int count, const VORN_Result* result)
{
    VornWrapper* wrapper = WrapperOf(context);
    if (!wrapper)
        return;
    const bool success = Succeeded(result);
    // A failed query says nothing about the connections, so the last known value stays.
    if (success)
    {
        bool steam = false;
        // A null list counts as empty. The comparison is exact: a list holding "other" and "steam"
        // gives true, one holding only "Steam" gives false.
        for (int i = 0; list && i < count; ++i)
            steam = steam || (list[i].platform && std::strcmp(list[i].platform, kSteamPlatform) == 0);
        wrapper->m_steamConnected = steam;
    }
    const CString text = VornResultText(result);
    wrapper->NotifyListeners([&](IVornWrapperListener& listener)
                             { listener.OnAccountConnections(success, text); });
}

void VornWrapper::OnSteamUnlinkCallback(VORN_Handle, void* context, const VORN_Result* result)
{
    VornWrapper* wrapper = WrapperOf(context);
    if (!wrapper)
        return;
    const bool success = Succeeded(result);
    // Updated before the notice, so listeners can read the new value. A missing result counts as a
    // failure and gives true.
    wrapper->m_steamConnected = !success;
    const CString text = VornResultText(result);
    wrapper->NotifyListeners([&](IVornWrapperListener& listener)
                             { listener.OnSteamDisconnected(success, text); });
}

void VornWrapper::OnProfileSavedCallback(VORN_Handle, void* context, const VORN_Result* result)
{
    VornWrapper* wrapper = WrapperOf(context);
    if (!wrapper)
        return;
    const bool success = Succeeded(result);
    if (success)
    {
        // From here on CreateOrUpdateSocialProfile sends updates. The profile is fetched again
        // because the result of a save does not carry the stored record.
        wrapper->m_hasSocialProfile = true;
        if (wrapper->m_handle != 0)
            VORN_SocialProfileRetrieve(wrapper->m_handle, wrapper, OnProfileRetrievedCallback);
    }
    const CString text = VornResultText(result);
    wrapper->NotifyListeners([&](IVornWrapperListener& listener)
                             { listener.OnSocialProfileSaved(success, text); });
}

void VornWrapper::OnProfileRetrievedCallback(VORN_Handle, void* context, const VORN_Result* result,
                                             const VORN_SocialProfile* profile)
{
    VornWrapper* wrapper = WrapperOf(context);
    if (!wrapper)
        return;
    const CString text = VornResultText(result);
    // This exact text is the one sign that the account has no profile; other failures leave the
    // flag as it is. It is set before the notice, since the account creator answers that notice
    // with CreateOrUpdateSocialProfile, which reads it.
    if (text == kMissingProfileText)
        wrapper->m_hasSocialProfile = false;
    const bool success = Succeeded(result);
    // On a failure the profile from the last successful retrieval is kept.
    if (success && profile)
    {
        wrapper->m_ownSocialProfile = SVornSocialProfile::FromLibrary(*profile);
        VLM_LOG_DEBUG("Retrieved profile for %s (%s)", wrapper->m_ownSocialProfile.text1.c_str(),
                      wrapper->m_ownSocialProfile.text2.c_str());
    }
    wrapper->NotifyListeners([&](IVornWrapperListener& listener)
                             { listener.OnSocialProfileRetrieved(success, text); });
}

void VornWrapper::OnAccountDetailsCallback(VORN_Handle, void* context, const VORN_Result* result)
{
    VornWrapper* wrapper = WrapperOf(context);
    if (!wrapper || !result)
        return;
    // The data pointer is read as account details only after success is confirmed. In the other
    // cases the e-mail is emptied, so that of an earlier account does not linger.
    const VORN_AccountDetails* details = static_cast<const VORN_AccountDetails*>(result->data);
    wrapper->m_userEmail = Succeeded(result) && details && details->email ? details->email : "";
    wrapper->NotifyListeners([result](IVornWrapperListener& listener)
                             { listener.OnAccountDetails(*result); });
}

void VornWrapper::OnSocialConnectCallback(VORN_Handle, void* context, const VORN_Result* result)
{
    VornWrapper* wrapper = WrapperOf(context);
    if (!wrapper || !result)
        return;
    const CString text = VornResultText(result);
    if (!Succeeded(result))
    {
        VLM_LOG_DEBUG("[VornWrapper] SocialConnect Failed: %s", text.c_str());
        // With a limit of 3, up to four connects are made: the first and three retries.
        if (wrapper->m_socialConnectRetries < kVornSocialConnectRetries)
        {
            VLM_LOG_DEBUG("[VornWrapper] Retrying connection to social, attempt: %d/%d",
                          wrapper->m_socialConnectRetries + 1, kVornSocialConnectRetries);
            ++wrapper->m_socialConnectRetries;
            VORN_SocialConnect(wrapper->m_handle, wrapper, OnSocialConnectCallback);
            // Listeners are not told of a failure that is being retried; they get one notice, for
            // the success or for the last failure.
            return;
        }
    }
    else
    {
        VLM_LOG_DEBUG("[VornWrapper] SocialConnect Succeeded after %d tries: %s",
                      wrapper->m_socialConnectRetries + 1, text.c_str());
        // Another connect during the same login must not register the callbacks again. Logout
        // clears the flag, so the next successful connect registers them anew.
        if (!wrapper->m_socialListening)
        {
            VORN_SocialListenStatus(wrapper->m_handle, wrapper, OnSocialStatusCallback);
            VORN_SocialListenPresence(wrapper->m_handle, wrapper, OnPresenceCallback);
            VORN_SocialListenMessages(wrapper->m_handle, wrapper, OnMessageCallback);
            VORN_SocialListenFriendListUpdates(wrapper->m_handle, wrapper, OnFriendListUpdateCallback);
            wrapper->m_socialListening = true;
        }
    }
    wrapper->NotifyListeners([result](IVornWrapperListener& listener)
                             { listener.OnSocialConnected(*result); });
}

int VornWrapper::OnSocialStatusCallback(VORN_Handle, void* context, const VORN_SocialStatus* status)
{
    VornWrapper* wrapper = WrapperOf(context);
    if (!wrapper || !status)
        return 1;
    // A status of 1 or 2 does not change the login state itself; it makes the wrapper ask the
    // library, and OnOnlineCheckCallback decides. Without a login there is nothing to check.
    if ((status->status == 1 || status->status == 2) && wrapper->m_state == VORN_STATE_LOGGED_IN)
        VORN_AccountIsOnline(wrapper->m_handle, wrapper, OnOnlineCheckCallback);
    wrapper->NotifyListeners([status](IVornWrapperListener& listener) { listener.OnSocialStatus(*status); });
    return 1;
}

// The library's own records, passed on as they come.
#define VORN_FORWARD_LISTEN(Callback, Record, Notice)                                                        \
    int VornWrapper::Callback(VORN_Handle, void* context, const Record* record)                              \
    {                                                                                                        \
        VornWrapper* wrapper = WrapperOf(context);                                                           \
        if (wrapper && record)                                                                               \
            wrapper->NotifyListeners([record](IVornWrapperListener& listener)                                \
                                     { listener.Notice(*record); });                                         \
        return 1;                                                                                            \
    }
// Each line defines one static callback from its name, its record type and the listener method
// that receives the record. The callback returns 1 even when the context or the record is null and
// nothing is passed on.
VORN_FORWARD_LISTEN(OnPresenceCallback, VORN_Presence, OnPresence)
VORN_FORWARD_LISTEN(OnMessageCallback, VORN_Message, OnMessage)
VORN_FORWARD_LISTEN(OnFriendListUpdateCallback, VORN_FriendListUpdate, OnFriendListUpdate)
#undef VORN_FORWARD_LISTEN

#define VORN_FORWARD_RESULT(Callback, Notice)                                                                \
    void VornWrapper::Callback(VORN_Handle, void* context, const VORN_Result* result)                        \
    {                                                                                                        \
        VornWrapper* wrapper = WrapperOf(context);                                                           \
        if (wrapper && result)                                                                               \
            wrapper->NotifyListeners([result](IVornWrapperListener& listener)                                \
                                     { listener.Notice(*result); });                                         \
    }
VORN_FORWARD_RESULT(OnRoomJoinedCallback, OnRoomJoined)
VORN_FORWARD_RESULT(OnFriendAddedCallback, OnFriendAdded)
VORN_FORWARD_RESULT(OnFriendRemovedCallback, OnFriendRemoved)
VORN_FORWARD_RESULT(OnFriendRequestAnsweredCallback, OnFriendRequestAnswered)
#undef VORN_FORWARD_RESULT

void VornWrapper::OnFriendsListCallback(VORN_Handle, void* context, const VORN_Friend* list, int count,
                                        const VORN_Result* result)
{
    // The list and count go on as received, so listeners have to look at the result before reading
    // them. The notice puts the result first, unlike the library's callback.
    VornWrapper* wrapper = WrapperOf(context);
    if (wrapper && result)
        wrapper->NotifyListeners([&](IVornWrapperListener& listener)
                                 { listener.OnFriendsList(*result, list, count); });
}

void VornWrapper::OnFriendRequestsCallback(VORN_Handle, void* context, const VORN_Result* result,
                                           const VORN_FriendRequest* list, int count)
{
    // The library passes the result before the list here, the reverse of OnFriendsListCallback, so
    // the two signatures cannot be swapped.
    VornWrapper* wrapper = WrapperOf(context);
    if (wrapper && result)
        wrapper->NotifyListeners([&](IVornWrapperListener& listener)
                                 { listener.OnFriendRequests(*result, list, count); });
}

void VornWrapper::OnProfileQueryCallback(VORN_Handle, void* context, const VORN_Result* result,
                                         const VORN_SocialProfile* profile)
{
    // Unlike OnProfileRetrievedCallback this leaves the wrapper's own profile and its flag
    // untouched. The profile pointer can be null, and listeners have to check it.
    VornWrapper* wrapper = WrapperOf(context);
    if (wrapper && result)
        wrapper->NotifyListeners([&](IVornWrapperListener& listener)
                                 { listener.OnProfileQuery(*result, profile); });
}
