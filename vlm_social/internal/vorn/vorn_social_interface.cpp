/*
 * Carries social requests from the program to the Vorn library and turns the library's answers
 * into stored state and listener notifications. Most requests hand the library a static callback
 * of the wrapper, with the wrapper as its context, and return at once; results come back through
 * the listener methods at the end. Initialize has to come first: it registers this object and
 * fetches the handle, and while that is 0 the guarded requests return false. The connection status
 * changes only in OnSocialStatus, so Connect runs library callbacks while it waits for it. Small
 * converters translate between the library's numbers and the interface's.
 */
#include "vlm_social/internal/vorn/vorn_social_interface.h"

#include "vlm_core/vlm_log.h"
#include "vlm_vorn_wrapper/vorn_wait.h"

namespace
{
// The library counts presence from 0, the interface from 1; what the interface cannot name is sent
// as the library's 2.
constexpr int kDefaultLibraryPresence = 2;
// Valid library values are 0 to 4, which the interface shows as 1 to 5.
constexpr int kLibraryPresenceCount = 5;

// Maps 1, 2, 4 and 5 to one less. 3 has no case of its own because the default already gives its
// 2; 0 or 9 also end there.
int ToLibraryPresence(int presence)
{
    switch (presence)
    {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 3;
    case 5:
        return 4;
    default:
        return kDefaultLibraryPresence;
    }
}

// 0 becomes 1 and 4 becomes 5; -1 or 5 is out of range and gives 0. The round trip is not exact
// for the unknown value: 0 is sent as 2, which reads back as 3.
int FromLibraryPresence(int presence)
{
    return presence >= 0 && presence < kLibraryPresenceCount ? presence + 1 : 0;
}

int FromLibraryDirection(int direction)
{
    switch (direction)
    {
    case 0:
        return SOCIAL_REQUEST_SENT;
    case 1:
        return SOCIAL_REQUEST_RECEIVED;
    default:
        return SOCIAL_REQUEST_UNKNOWN;
    }
}

// Shifts 0, 1 and 2 to 1, 2 and 3, leaving 0 for a kind outside that range.
int FromLibraryMessageKind(int kind)
{
    return kind >= 0 && kind <= 2 ? kind + 1 : 0;
}

const char* StatusName(int status)
{
    switch (status)
    {
    case SOCIAL_CONNECTED:
        return "Connected";
    case SOCIAL_DISCONNECTED:
        return "Disconnected";
    case SOCIAL_CONNECTION_FAILED:
        return "Failed";
    default:
        return "Unknown";
    }
}

// Taking the array by reference keeps its full size in sizeof, and strnlen stops there, so a field
// filled to the last byte without a terminator is not read past its end.
CString FieldText(const char (&field)[kVornSocialTextSize])
{
    return CString(field, strnlen(field, sizeof(field)));
}

// A null pointer from the library becomes an empty text, so callers need no check of their own.
CString TextOf(const char* text)
{
    return text ? CString(text) : CString();
}
} // namespace

// After an explicit Shutdown this runs it a second time, so whatever is added there must bear
// being repeated.
CVornSocialInterface::~CVornSocialInterface()
{
    Shutdown();
}

void CVornSocialInterface::Initialize()
{
    VornWrapper& wrapper = VornWrapper::GetInstance();
    wrapper.AddListener(this);
    CVornLogin::GetInstance().AddDelegate(this);
    m_handle = wrapper.GetHandle();
}

// The wait ends early only on the connected status. A failed or disconnected report leaves the
// condition true, so the loop goes on towards the time limit.
void CVornSocialInterface::Connect()
{
    VLM_LOG_DEBUG("CVornSocialInterface::Connect()");
    VornWrapper::GetInstance().ConnectSocial();
    const double elapsed = RunVornCallbacksWhile(m_handle, kVornSocialConnectSeconds,
                                                 [this]() { return m_connectionStatus != SOCIAL_CONNECTED; });
    if (m_connectionStatus != SOCIAL_CONNECTED)
        VLM_LOG_ERROR("CVornSocialInterface::Connect() failed after %f seconds", elapsed);
}

// Only asks the library. m_connectionStatus keeps its value until OnSocialStatus reports the
// change.
void CVornSocialInterface::Disconnect()
{
    VORN_SocialDisconnect(m_handle);
}

void CVornSocialInterface::Shutdown()
{
    VornWrapper::GetInstance().RemoveListener(this);
    // The check keeps GetInstance from being called when no login driver exists.
    if (CVornLogin::HasInstance())
        CVornLogin::GetInstance().RemoveDelegate(this);
}

// Remembers the interface's number, not the one sent: after SetPresence(9) the library has 2 and
// GetPresence gives 9. A refused call leaves the old value.
void CVornSocialInterface::SetPresence(int presence)
{
    if (m_connectionStatus != SOCIAL_CONNECTED)
    {
        VLM_LOG_ERROR("Attempted to change social user status while social system is not connected.");
        return;
    }
    VORN_SocialSetPresence(m_handle, "", ToLibraryPresence(presence));
    m_presence = presence;
}

// Answers from the last presence report for the account. Using find rather than operator[] keeps a
// lookup from adding an entry.
int CVornSocialInterface::GetFriendPresence(const CString& accountId)
{
    auto it = m_friendPresence.find(accountId);
    return it == m_friendPresence.end() ? kSocialPresenceUnknown : it->second;
}

// True means only that the request went out. GetFriends keeps giving the previous list until
// OnFriendsList replaces it.
bool CVornSocialInterface::RequestFriendsList()
{
    if (m_handle == 0)
        return false;
    VORN_SocialGetFriendsList(m_handle, &VornWrapper::GetInstance(), VornWrapper::OnFriendsListCallback);
    return true;
}

bool CVornSocialInterface::RequestFriendRequests()
{
    if (m_handle == 0)
        return false;
    VORN_SocialGetOpenFriendRequests(m_handle, &VornWrapper::GetInstance(),
                                     VornWrapper::OnFriendRequestsCallback);
    return true;
}

bool CVornSocialInterface::RespondToFriendRequest(const CString& accountId, bool accept)
{
    if (m_handle == 0)
        return false;
    VORN_SocialRespondToFriendRequest(m_handle, accountId.c_str(), accept ? 1 : 0,
                                      &VornWrapper::GetInstance(),
                                      VornWrapper::OnFriendRequestAnsweredCallback);
    return true;
}

bool CVornSocialInterface::QueryProfile(const CString& text)
{
    if (m_handle == 0)
        return false;
    VORN_SocialProfileQuery(m_handle, text.c_str(), &VornWrapper::GetInstance(),
                            VornWrapper::OnProfileQueryCallback);
    return true;
}

bool CVornSocialInterface::RetrieveOwnProfile()
{
    if (m_handle == 0)
        return false;
    VORN_SocialProfileRetrieve(m_handle, &VornWrapper::GetInstance(),
                               VornWrapper::OnProfileRetrievedCallback);
    return true;
}

bool CVornSocialInterface::SaveOwnProfile(const CString& name)
{
    return VornWrapper::GetInstance().CreateOrUpdateSocialProfile(name);
}

const SSocialProfile& CVornSocialInterface::GetOwnProfile()
{
    return VornWrapper::GetInstance().GetOwnSocialProfile();
}

// Asks the library on each call and keeps the last answer, so a failed query returns the earlier
// guid, or an empty one if none ever succeeded. The reference is to the member, whose text a later
// call may replace.
const CString& CVornSocialInterface::GetAccountGuid()
{
    char buffer[kVornGuidSize] = {};
    if (VORN_AccountGetGuid(m_handle, buffer))
        m_accountGuid = CString(buffer, strnlen(buffer, sizeof(buffer)));
    return m_accountGuid;
}

bool CVornSocialInterface::AddFriend(const CString& accountId)
{
    if (m_handle == 0)
        return false;
    VORN_SocialAddFriend(m_handle, accountId.c_str(), &VornWrapper::GetInstance(),
                         VornWrapper::OnFriendAddedCallback);
    return true;
}

bool CVornSocialInterface::RemoveFriend(const CString& accountId)
{
    if (m_handle == 0)
        return false;
    VORN_SocialRemoveFriend(m_handle, accountId.c_str(), &VornWrapper::GetInstance(),
                            VornWrapper::OnFriendRemovedCallback);
    return true;
}

// Searches the list from the last successful OnFriendsList. Adding or removing a friend does not
// edit that list, so a new one has to be requested before the answer changes.
bool CVornSocialInterface::IsFriend(const CString& accountId)
{
    for (const SSocialFriend& entry : m_friends)
        if (entry.accountId == accountId)
            return true;
    return false;
}

bool CVornSocialInterface::JoinRoom(const CString& room, const CString& nick)
{
    if (m_handle == 0)
        return false;
    VORN_SocialJoinRoom(m_handle, room.c_str(), nick.c_str(), &VornWrapper::GetInstance(),
                        VornWrapper::OnRoomJoinedCallback);
    return true;
}

// Passes no callback, so true says the message was handed over, not that it arrived.
bool CVornSocialInterface::SendMessageToRoom(const CString& message, const CString& room)
{
    if (m_handle == 0)
        return false;
    VORN_SocialSendMessageToRoom(m_handle, message.c_str(), room.c_str(), this, nullptr);
    return true;
}

bool CVornSocialInterface::SendPrivateMessageToRoom(const CString& text1, const CString& text2,
                                                    const CString& text3)
{
    if (m_handle == 0)
        return false;
    VORN_SocialSendPrivateMessageToRoom(m_handle, text1.c_str(), text3.c_str(), text2.c_str(), this, nullptr);
    return true;
}

bool CVornSocialInterface::SendMessageToAccount(const CString& text1, const CString& text2)
{
    if (m_handle == 0)
        return false;
    VORN_SocialSendMessageToAccountID(m_handle, text1.c_str(), text2.c_str(), this, nullptr);
    return true;
}

// Login and profile results can both lead here; the check spares a connected session another
// blocking wait. Connect runs library callbacks inside this call, so other handlers of this object
// may run before it returns.
void CVornSocialInterface::ConnectWhenDisconnected()
{
    if (m_connectionStatus != SOCIAL_CONNECTED)
        Connect();
}

void CVornSocialInterface::RaiseEvent(const CString& text1, const CString& text2, int type)
{
    const SSocialEvent event{text1, text2, type};
    NotifyListeners([&event](ISocialListener& listener) { listener.OnSocialEvent(event); });
}

void CVornSocialInterface::OnLogin(const VORN_Result& result)
{
    if (result.success == 1)
        ConnectWhenDisconnected();
}

void CVornSocialInterface::OnLogout(int)
{
    Disconnect();
}

// The connect comes before the notification, so listeners may hear of the new connection status
// first. The retrieval that OnSocialStatus starts on connecting does not loop, since the status is
// already connected when its result arrives.
void CVornSocialInterface::OnSocialProfileRetrieved(bool success, const CString& text)
{
    if (success)
        ConnectWhenDisconnected();
    NotifyListeners([&](ISocialListener& listener) { listener.OnProfileRetrieved(success, text); });
}

void CVornSocialInterface::OnSocialProfileSaved(bool success, const CString& text)
{
    if (success)
        ConnectWhenDisconnected();
    NotifyListeners([&](ISocialListener& listener) { listener.OnProfileSaved(success, text); });
}

void CVornSocialInterface::OnSocialStatus(const VORN_SocialStatus& status)
{
    const char* name = StatusName(status.status);
    VLM_LOG_DEBUG("OnSocialListenStatusCallback (New Status: %s)", name);
    // Relies on the connected and failed constants bounding the known statuses. Anything outside
    // that range is stored as disconnected, though the log line above calls it Unknown.
    m_connectionStatus = status.status >= SOCIAL_CONNECTED && status.status <= SOCIAL_CONNECTION_FAILED
                             ? status.status
                             : SOCIAL_DISCONNECTED;
    // The status has to be stored before this request, because the profile's result connects again
    // if it finds the session not connected.
    if (m_connectionStatus == SOCIAL_CONNECTED)
        RetrieveOwnProfile();
    // The copy gives each listener the same status, even if one of them causes a further change
    // during the round.
    const int stored = m_connectionStatus;
    NotifyListeners([stored](ISocialListener& listener) { listener.OnConnectionStatus(stored); });
}

// A failure keeps the old friends and raises no event. A success with a null list empties them,
// whatever the count says.
void CVornSocialInterface::OnFriendsList(const VORN_Result& result, const VORN_Friend* list, int count)
{
    const CString text = VornResultText(&result);
    if (result.success != 1)
    {
        VLM_LOG_ERROR("Failed to get friends list:\u00a0%s", text.c_str());
        return;
    }
    m_friends.clear();
    for (int i = 0; list && i < count; ++i)
        m_friends.push_back({FieldText(list[i].accountId), FieldText(list[i].name)});
    RaiseEvent(text, CString(), SOCIAL_EVENT_FRIENDS_LIST);
}

// Follows OnFriendsList: the stored requests are replaced as a whole on success and left alone on
// failure.
void CVornSocialInterface::OnFriendRequests(const VORN_Result& result, const VORN_FriendRequest* list,
                                            int count)
{
    const CString text = VornResultText(&result);
    if (result.success != 1)
    {
        VLM_LOG_ERROR("Failed to get friend requests:\u00a0%s", text.c_str());
        return;
    }
    m_friendRequests.clear();
    for (int i = 0; list && i < count; ++i)
        m_friendRequests.push_back(
            {FieldText(list[i].accountId), FieldText(list[i].name), FromLibraryDirection(list[i].direction)});
    RaiseEvent(text, CString(), SOCIAL_EVENT_FRIEND_REQUESTS);
}

// Raised for success and failure alike; the result's text is all the event carries of the outcome.
void CVornSocialInterface::OnFriendAdded(const VORN_Result& result)
{
    RaiseEvent(VornResultText(&result), CString(), SOCIAL_EVENT_FRIEND_ADDED);
}

void CVornSocialInterface::OnFriendRemoved(const VORN_Result& result)
{
    RaiseEvent(VornResultText(&result), CString(), SOCIAL_EVENT_FRIEND_REMOVED);
}

void CVornSocialInterface::OnFriendRequestAnswered(const VORN_Result& result)
{
    RaiseEvent(VornResultText(&result), CString(), SOCIAL_EVENT_FRIEND_REQUEST_ANSWERED);
}

// The text goes in the event's second place, where the result events fill the first. Kind 1 shares
// its event type with OnFriendRequestAnswered, so listeners can meet that type with either place
// filled.
void CVornSocialInterface::OnFriendListUpdate(const VORN_FriendListUpdate& update)
{
    // Only the two kinds the library names raise an event.
    if (update.kind == 0)
        RaiseEvent(CString(), TextOf(update.text), SOCIAL_EVENT_FRIEND_LIST_CHANGED);
    else if (update.kind == 1)
        RaiseEvent(CString(), TextOf(update.text), SOCIAL_EVENT_FRIEND_REQUEST_ANSWERED);
}

// Listeners are told in each case, with one profile at most. An empty list means a failure or a
// success without a profile; only the failure is logged.
void CVornSocialInterface::OnProfileQuery(const VORN_Result& result, const VORN_SocialProfile* profile)
{
    std::vector<SSocialProfile> profiles;
    if (result.success == 1 && profile)
        profiles.push_back(SVornSocialProfile::FromLibrary(*profile));
    else if (result.success != 1)
        VLM_LOG_ERROR("Failed to query profiles: %s", VornResultText(&result).c_str());
    NotifyListeners([&profiles](ISocialListener& listener) { listener.OnProfilesQueried(profiles); });
}

void CVornSocialInterface::OnPresence(const VORN_Presence& presence)
{
    SSocialPresence record;
    // The order matters: the account id must stay first, since texts[0] is the key into
    // m_friendPresence below.
    const char* texts[kSocialRecordTexts] = {presence.accountId, presence.text1, presence.text2,
                                             presence.text3, presence.text4};
    for (int i = 0; i < kSocialRecordTexts; ++i)
        record.texts[i] = TextOf(texts[i]);
    record.presence = FromLibraryPresence(presence.presence);
    // Stored before the listeners run, so one that calls GetFriendPresence sees the new value. A
    // presence the library numbers outside 0 to 4 is stored as 0.
    m_friendPresence[record.texts[0]] = record.presence;
    NotifyListeners([&record](ISocialListener& listener) { listener.OnPresenceChanged(record); });
}

void CVornSocialInterface::OnMessage(const VORN_Message& message)
{
    SSocialMessage record;
    record.kind = FromLibraryMessageKind(message.kind);
    for (int i = 0; i < kSocialRecordTexts; ++i)
        record.texts[i] = TextOf(message.texts[i]);
    VLM_LOG_DEBUG("[CHAT]\u00a0%s (%s): %s", record.texts[0].c_str(), record.texts[1].c_str(),
                  record.texts[3].c_str());
    NotifyListeners([&record](ISocialListener& listener) { listener.OnChatMessage(record); });
}

// The context gets the pointer and the kind before Initialize registers the object, so a callback
// that arrives from then on finds the context filled in.
bool CreateVornSocialContext(CSocialContext& context)
{
    RegisterSocialCommands();
    CVornSocialInterface* socialInterface = new CVornSocialInterface;
    context.socialInterface = socialInterface;
    context.kind = SOCIAL_CONTEXT_VORN;
    socialInterface->Initialize();
    return true;
}
