// VornWrapper: the one object through which the engine uses the platform-services library, its
// account state, its listeners (IVornWrapperListener) and the library's result callbacks.
#pragma once

#include "platform/vorn_api/vorn_api.h"
#include "vlm_core/vlm_string.h"

#include <cstdint>
#include <memory>
#include <vector>

// Gives the engine a single process-wide entry point to an asynchronous account and social
// library. Requests go in through the member functions of one shared object, and results come back
// through static functions whose context pointer leads to that object again. From there news
// reaches the engine through listener objects, whose notifications mirror the callbacks' result,
// list and status types. Login state, the user's email, the own profile and the library handle are
// held in the shared object and read through plain getters. GetInstance comes first, because the
// constructor is private, and Initialise supplies the handle.
class CVornFileStorageClient;

// A social profile as the engine keeps it.
struct SVornSocialProfile
{
    // CString members start empty by their own constructor and need no initialiser, while the
    // plain bools below would be indeterminate without theirs.
    CString text1;
    CString text2;
    CString text3;
    bool flag1 = false;
    bool flag2 = false;

    static SVornSocialProfile FromLibrary(const VORN_SocialProfile& profile);
};

// Every notification does nothing unless a listener overrides it.
class IVornWrapperListener
{
public:
    // Overrides must match these signatures exactly. A mismatch declares a new function and the
    // empty body here still runs, so mark them override and let the compiler catch it.
    virtual void OnAccountCreated(const VORN_Result&) {}
    virtual void OnLoginResult(const VORN_Result&) {}
    // 0: logged out, 1: went offline.
    virtual void OnLoggedOut(int) {}
    virtual void OnAccountDetails(const VORN_Result&) {}
    virtual void OnAccountConnections(bool, const CString&) {}
    virtual void OnSpareNoticeA(bool, const CString&) {}
    virtual void OnSteamDisconnected(bool, const CString&) {}
    virtual void OnSocialProfileSaved(bool, const CString&) {}
    virtual void OnSocialProfileRetrieved(bool, const CString&) {}
    virtual void OnSpareNoticeB(bool, const CString&) {}
    virtual void OnSocialConnected(const VORN_Result&) {}
    virtual void OnRoomJoined(const VORN_Result&) {}
    virtual void OnFriendAdded(const VORN_Result&) {}
    virtual void OnFriendRemoved(const VORN_Result&) {}
    // The pointer carries no length of its own: read only as many entries as the int says, and
    // none when it is 0.
    virtual void OnFriendsList(const VORN_Result&, const VORN_Friend*, int) {}
    virtual void OnFriendRequests(const VORN_Result&, const VORN_FriendRequest*, int) {}
    // The profile comes as a pointer, unlike the result reference, so an override has to check it
    // for null before reading.
    virtual void OnProfileQuery(const VORN_Result&, const VORN_SocialProfile*) {}
    virtual void OnFriendRequestAnswered(const VORN_Result&) {}
    virtual void OnPresence(const VORN_Presence&) {}
    virtual void OnSocialStatus(const VORN_SocialStatus&) {}
    virtual void OnMessage(const VORN_Message&) {}
    virtual void OnFriendListUpdate(const VORN_FriendListUpdate&) {}
    // Being virtual, it lets a listener be deleted through this interface. It does not unregister
    // the object, so call RemoveListener before a listener dies.
    virtual ~IVornWrapperListener() = default;
};

enum EVornState : int
{
    // Numbering starts at 1, so a zeroed int matches none of these states.
    VORN_STATE_OFFLINE = 1,
    VORN_STATE_AWAITING_LOGIN = 2,
    VORN_STATE_LOGGED_IN = 3,
};

// Retries of a failed social connect before the listeners hear of the failure.
constexpr int kVornSocialConnectRetries = 3;
constexpr const char* kVornFileStorageFolder = "vorn_filestorage";

// The account form of VORN_AccountCreate: 22 text fields and a final 4-byte field.
constexpr std::size_t kVornAccountFieldSize = 256;
// 22 * 256 = 5632 bytes of text, plus 4, makes 5636; the final field therefore starts at offset
// 5632.
constexpr std::size_t kVornAccountRecordSize = 22 * kVornAccountFieldSize + 4;
// This and the next two are byte offsets into the record, not field indexes: 2560 / 256 = 10, so
// the birth date is the eleventh text field.
constexpr std::size_t kVornAccountEmail = 0;
constexpr std::size_t kVornAccountPassword = 256;
constexpr std::size_t kVornAccountBirthDate = 2560;

class VornWrapper
{
public:
    // Made on first use with the initial state and never destroyed.
    static VornWrapper& GetInstance();

    // Starts the library with the parameter block and returns its handle.
    VORN_Handle Initialise(const std::uint8_t (&parameters)[kVornParameterBlockSize]);

    void AddListener(IVornWrapperListener* listener);
    bool RemoveListener(IVornWrapperListener* listener);

    bool LogIn(const CString& email, const CString& password);
    bool LogInWithAuthToken(const CString& token);
    void CreateAccount(const CString& email, const CString& password);
    void Logout();
    bool CreateOrUpdateSocialProfile(const CString& name);
    // Starts the social connect with its retries reset.
    void ConnectSocial();

    int GetState() const { return m_state; }
    bool IsSteamConnected() const { return m_steamConnected; }
    bool HasSocialProfile() const { return m_hasSocialProfile; }
    bool IsSandbox() const { return m_sandbox; }
    bool IsSocialListening() const { return m_socialListening; }
    int GetSocialConnectRetries() const { return m_socialConnectRetries; }
    VORN_Handle GetHandle() const { return m_handle; }
    // Ownership stays with the wrapper, so callers must not delete the pointer; it is null while
    // no client has been created.
    CVornFileStorageClient* GetFileStorageClient() const { return m_fileStorageClient.get(); }
    const CString& GetUserEmail() const { return m_userEmail; }
    const SVornSocialProfile& GetOwnSocialProfile() const { return m_ownSocialProfile; }

    // The library's callbacks; context is the wrapper, and a null context does nothing.
    static void OnLoginCallback(VORN_Handle, void* context, const VORN_Result* result);
    static void OnAccountCreatedCallback(VORN_Handle, void* context, const VORN_Result* result);
    static void OnOnlineCheckCallback(VORN_Handle, void* context, const VORN_Result* result);
    // Argument order varies between callbacks: here and in OnFriendsListCallback the list precedes
    // the result, while OnFriendRequestsCallback takes the result first.
    static void OnConnectionsCallback(VORN_Handle, void* context, const VORN_AccountConnection* list,
                                      int count, const VORN_Result* result);
    static void OnSteamUnlinkCallback(VORN_Handle, void* context, const VORN_Result* result);
    static void OnProfileSavedCallback(VORN_Handle, void* context, const VORN_Result* result);
    static void OnProfileRetrievedCallback(VORN_Handle, void* context, const VORN_Result* result,
                                           const VORN_SocialProfile* profile);
    static void OnAccountDetailsCallback(VORN_Handle, void* context, const VORN_Result* result);
    static void OnSocialConnectCallback(VORN_Handle, void* context, const VORN_Result* result);
    // The four status and message callbacks from here return int, unlike the void ones around
    // them; the signatures have to fit the library's function pointer types.
    static int OnSocialStatusCallback(VORN_Handle, void* context, const VORN_SocialStatus* status);
    static int OnPresenceCallback(VORN_Handle, void* context, const VORN_Presence* presence);
    static int OnMessageCallback(VORN_Handle, void* context, const VORN_Message* message);
    static int OnFriendListUpdateCallback(VORN_Handle, void* context, const VORN_FriendListUpdate* update);
    static void OnRoomJoinedCallback(VORN_Handle, void* context, const VORN_Result* result);
    static void OnFriendAddedCallback(VORN_Handle, void* context, const VORN_Result* result);
    static void OnFriendRemovedCallback(VORN_Handle, void* context, const VORN_Result* result);
    static void OnFriendRequestAnsweredCallback(VORN_Handle, void* context, const VORN_Result* result);
    static void OnFriendsListCallback(VORN_Handle, void* context, const VORN_Friend* list, int count,
                                      const VORN_Result* result);
    static void OnFriendRequestsCallback(VORN_Handle, void* context, const VORN_Result* result,
                                         const VORN_FriendRequest* list, int count);
    static void OnProfileQueryCallback(VORN_Handle, void* context, const VORN_Result* result,
                                       const VORN_SocialProfile* profile);

private:
    VornWrapper();
    // Declared here and defined elsewhere because the unique_ptr member needs the complete
    // CVornFileStorageClient to delete it, and this header only forward-declares that class.
    ~VornWrapper();

    template <typename Notify>
    void NotifyListeners(Notify notify);
    void RequestAccountFollowUps();

    int m_state = VORN_STATE_OFFLINE;
    bool m_steamConnected = false;
    // Starts true, unlike the other flags, so HasSocialProfile answers true until something clears
    // it.
    bool m_hasSocialProfile = true;
    bool m_sandbox = false;
    bool m_socialListening = false;
    int m_socialConnectRetries = 0;
    VORN_Handle m_handle = 0;
    std::unique_ptr<CVornFileStorageClient> m_fileStorageClient;
    CString m_userEmail;
    SVornSocialProfile m_ownSocialProfile;
    // Raw pointers that the vector does not own: each listener has to outlive its registration.
    std::vector<IVornWrapperListener*> m_listeners;
};

// The result's text, empty when it has none.
CString VornResultText(const VORN_Result* result);
