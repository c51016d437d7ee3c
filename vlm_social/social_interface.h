// CSocialInterface: the engine's platform-neutral interface to friends, presence, profiles and chat
// rooms; ISocialListener and the records it hands over.
#pragma once

#include "vlm_core/vlm_string.h"
#include "vlm_vorn_wrapper/vorn_wrapper.h"

#include <vector>

// Connected is 0, so a status has to be compared with these names and not tested as true or false.
enum ESocialConnectionStatus : int
{
    SOCIAL_CONNECTED = 0,
    SOCIAL_DISCONNECTED = 1,
    SOCIAL_CONNECTION_FAILED = 2,
};

// Presence values run 1 to 5; an account whose presence is not known reports 5.
constexpr int kSocialPresenceUnknown = 5;

// A default SSocialEvent has type 0, which equals the friends-list value, so whoever fills the
// record must set the type.
enum ESocialEventType : int
{
    SOCIAL_EVENT_FRIENDS_LIST = 0,
    SOCIAL_EVENT_FRIEND_REQUESTS = 1,
    SOCIAL_EVENT_FRIEND_ADDED = 2,
    SOCIAL_EVENT_FRIEND_REMOVED = 3,
    SOCIAL_EVENT_FRIEND_LIST_CHANGED = 4,
    // Also a friend-list change of the second kind.
    SOCIAL_EVENT_FRIEND_REQUEST_ANSWERED = 5,
};

// Friend request directions.
enum ESocialRequestDirection : int
{
    SOCIAL_REQUEST_UNKNOWN = 0,
    SOCIAL_REQUEST_SENT = 1,
    SOCIAL_REQUEST_RECEIVED = 2,
};

struct SSocialFriend
{
    CString accountId;
    CString name;
};

struct SSocialFriendRequest
{
    CString accountId;
    CString name;
    // Stays unknown until the maker of the record sets a direction.
    int direction = SOCIAL_REQUEST_UNKNOWN;
};

struct SSocialEvent
{
    CString text1;
    CString text2;
    int type = 0;
};

// Sizes the text arrays of both SSocialPresence and SSocialMessage, so a change here alters both
// records.
constexpr int kSocialRecordTexts = 5;

// The account's text first.
struct SSocialPresence
{
    CString texts[kSocialRecordTexts];
    // The default 0 lies outside the range 1 to 5, so it differs from a reported presence, the
    // unknown one included.
    int presence = 0;
};

// Kinds 1 to 3; 0 for a kind the library does not name.
struct SSocialMessage
{
    int kind = 0;
    CString texts[kSocialRecordTexts];
};

using SSocialProfile = SVornSocialProfile;

// The handlers have empty bodies, so a listener overrides only those it needs.
class ISocialListener
{
public:
    virtual void OnConnectionStatus(int) {}
    virtual void OnPresenceChanged(const SSocialPresence&) {}
    virtual void OnChatMessage(const SSocialMessage&) {}
    virtual void OnSocialEvent(const SSocialEvent&) {}
    virtual void OnProfileRetrieved(bool, const CString&) {}
    virtual void OnProfileSaved(bool, const CString&) {}
    virtual void OnProfilesQueried(const std::vector<SSocialProfile>&) {}

protected:
    // Protected and not virtual: a listener cannot be deleted through this type, in keeping with
    // the interface not owning its listeners.
    ~ISocialListener() = default;
};

class CSocialInterface
{
public:
    // Must be virtual, because CSocialContext deletes its implementation through a pointer to this
    // class.
    virtual ~CSocialInterface() = default;

    virtual void Initialize() = 0;
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    virtual void Shutdown() = 0;
    virtual int GetConnectionStatus() = 0;
    virtual void SetPresence(int presence) = 0;
    virtual int GetPresence() = 0;
    virtual int GetFriendPresence(const CString& accountId) = 0;
    virtual bool RequestFriendsList() = 0;
    // Returns a reference, so an implementation has to keep the list alive after the call, and a
    // caller that needs a lasting snapshot has to copy it. The same goes for the other getters
    // that return references.
    virtual const std::vector<SSocialFriend>& GetFriends() = 0;
    virtual bool RequestFriendRequests() = 0;
    virtual const std::vector<SSocialFriendRequest>& GetFriendRequests() = 0;
    virtual bool RespondToFriendRequest(const CString& accountId, bool accept) = 0;
    virtual bool QueryProfile(const CString& text) = 0;
    virtual bool RetrieveOwnProfile() = 0;
    virtual bool SaveOwnProfile(const CString& name) = 0;
    virtual const SSocialProfile& GetOwnProfile() = 0;
    virtual const CString& GetAccountGuid() = 0;
    virtual bool AddFriend(const CString& accountId) = 0;
    virtual bool RemoveFriend(const CString& accountId) = 0;
    virtual bool IsFriend(const CString& accountId) = 0;
    virtual bool JoinRoom(const CString& room, const CString& nick) = 0;
    // The message comes before the room, while JoinRoom takes the room first. Both are strings, so
    // the compiler does not notice when they are swapped.
    virtual bool SendMessageToRoom(const CString& message, const CString& room) = 0;
    virtual bool SendPrivateMessageToRoom(const CString& text1, const CString& text2,
                                          const CString& text3) = 0;
    virtual bool SendMessageToAccount(const CString& text1, const CString& text2) = 0;

    // Listeners are called in the order they were added; they are not owned.
    void AddListener(ISocialListener* listener);
    // To be called before a listener is destroyed, since only its raw pointer is kept here.
    void RemoveListener(ISocialListener* listener);

protected:
    // Takes any callable that accepts an ISocialListener reference, so one loop serves all the
    // handlers; an implementation passes a lambda that calls the handler it wants.
    template <typename Notify>
    void NotifyListeners(Notify notify)
    {
        // A handler must not add or remove listeners on this interface while the loop runs,
        // because changing the vector can invalidate the iterators it walks with.
        for (ISocialListener* listener : m_listeners)
            notify(*listener);
    }

private:
    std::vector<ISocialListener*> m_listeners;
};
