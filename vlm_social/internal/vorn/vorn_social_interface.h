// CVornSocialInterface: the social interface over the platform-services library: it connects the
// chat service after login, keeps the friends, the open friend requests and the friends' presence,
// and hands every change to the social listeners. CreateVornSocialContext makes one in a context.
#pragma once

#include "vlm_social/social_context.h"
#include "vlm_vorn_wrapper/vorn_login.h"

#include <map>
#include <vector>

// The longest the social connect waits for the chat service.
constexpr double kVornSocialConnectSeconds = 5.0;

class CVornSocialInterface : public CSocialInterface, public IVornWrapperListener, public IVornLoginDelegate
{
public:
    CVornSocialInterface() = default;
    // Leaves the wrapper and the login driver if Shutdown did not.
    ~CVornSocialInterface() override;
    CVornSocialInterface(const CVornSocialInterface&) = delete;
    CVornSocialInterface& operator=(const CVornSocialInterface&) = delete;

    // Listens to the wrapper and the login driver.
    void Initialize() override;
    // Blocks until connected, at most kVornSocialConnectSeconds, running the library's results.
    void Connect() override;
    void Disconnect() override;
    // Stops listening to the wrapper and the login driver.
    void Shutdown() override;
    int GetConnectionStatus() override { return m_connectionStatus; }
    // Only while connected.
    void SetPresence(int presence) override;
    int GetPresence() override { return m_presence; }
    int GetFriendPresence(const CString& accountId) override;
    bool RequestFriendsList() override;
    const std::vector<SSocialFriend>& GetFriends() override { return m_friends; }
    bool RequestFriendRequests() override;
    const std::vector<SSocialFriendRequest>& GetFriendRequests() override { return m_friendRequests; }
    bool RespondToFriendRequest(const CString& accountId, bool accept) override;
    bool QueryProfile(const CString& text) override;
    bool RetrieveOwnProfile() override;
    bool SaveOwnProfile(const CString& name) override;
    const SSocialProfile& GetOwnProfile() override;
    const CString& GetAccountGuid() override;
    bool AddFriend(const CString& accountId) override;
    bool RemoveFriend(const CString& accountId) override;
    bool IsFriend(const CString& accountId) override;
    bool JoinRoom(const CString& room, const CString& nick) override;
    bool SendMessageToRoom(const CString& message, const CString& room) override;
    // The library takes the three texts first, third, second.
    bool SendPrivateMessageToRoom(const CString& text1, const CString& text2, const CString& text3) override;
    bool SendMessageToAccount(const CString& text1, const CString& text2) override;

    void OnLogin(const VORN_Result& result) override;
    void OnLogout(int reason) override;

    void OnSocialProfileRetrieved(bool success, const CString& text) override;
    void OnSocialProfileSaved(bool success, const CString& text) override;
    void OnSocialStatus(const VORN_SocialStatus& status) override;
    void OnFriendsList(const VORN_Result& result, const VORN_Friend* list, int count) override;
    void OnFriendRequests(const VORN_Result& result, const VORN_FriendRequest* list, int count) override;
    void OnFriendAdded(const VORN_Result& result) override;
    void OnFriendRemoved(const VORN_Result& result) override;
    void OnFriendRequestAnswered(const VORN_Result& result) override;
    void OnFriendListUpdate(const VORN_FriendListUpdate& update) override;
    void OnProfileQuery(const VORN_Result& result, const VORN_SocialProfile* profile) override;
    void OnPresence(const VORN_Presence& presence) override;
    void OnMessage(const VORN_Message& message) override;

private:
    void ConnectWhenDisconnected();
    void RaiseEvent(const CString& text1, const CString& text2, int type);

    VORN_Handle m_handle = 0;
    int m_connectionStatus = SOCIAL_DISCONNECTED;
    int m_presence = 1;
    std::vector<SSocialFriend> m_friends;
    std::vector<SSocialFriendRequest> m_friendRequests;
    std::map<CString, int> m_friendPresence;
    CString m_accountGuid;
};

// Registers the social commands unless they are, and gives the context a new Vorn interface,
// initialised; true.
bool CreateVornSocialContext(CSocialContext& context);
