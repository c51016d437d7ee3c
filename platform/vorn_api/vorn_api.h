// The platform-services library vorn_api as the engine imports it: handle, file-I/O table, result
// records, callbacks and the VORN_ calls of accounts, file storage, social functions and telemetry.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(VORN_API_BUILD)
#define VORN_API extern "C" __attribute__((visibility("default")))
#else
#define VORN_API extern "C"
#endif

// 0 is no library.
typedef std::uint32_t VORN_Handle;

// Room of the start-up parameter block and the offsets of its fields.
constexpr std::size_t kVornParameterBlockSize = 1816;
constexpr std::size_t kVornParameterApplicationName = 0;
constexpr std::size_t kVornParameterVersion = 256;
constexpr std::size_t kVornParameterUniverse = 1024;
constexpr std::size_t kVornParameterReserved = 1540;
constexpr std::size_t kVornParameterSandbox = 1544;
constexpr std::size_t kVornParameterEnabled = 1545;
constexpr std::size_t kVornParameterTimeout = 1548;

// The file functions through which the library reaches every file it reads or writes.
struct VORN_FileIO
{
    void* (*open)(const char* path, const char* mode);
    std::uint64_t (*read)(void* buffer, std::uint64_t size, std::uint64_t count, void* file);
    std::uint64_t (*write)(const void* data, std::uint64_t size, std::uint64_t count, void* file);
    int (*seek)(void* file, std::int64_t offset, int origin);
    std::int64_t (*tell)(void* file);
    int (*close)(void* file);
};

// The outcome of an asynchronous operation: the error text on failure (null when none), the
// success flag, then the operation's data.
struct VORN_Result
{
    const char* text;
    std::uint8_t success;
    // File read and save: the stored file's entity tag (const char*). Account details: a
    // VORN_AccountDetails.
    const void* data;
};

struct VORN_AccountDetails
{
    const char* email;
};

// One platform linked to the account.
struct VORN_AccountConnection
{
    std::int32_t id;
    const char* platform;
    const char* accountId;
};

// A social profile: three texts, then the two flags.
struct VORN_SocialProfile
{
    const char* name;
    const char* status;
    const char* accountId;
    std::uint8_t online;
    std::uint8_t visible;
};

// One file of the account's storage.
struct VORN_FileEntry
{
    const char* name;
    std::int64_t size;
    std::int64_t modified;
    const char* etag;
};

struct VORN_SocialStatus
{
    int status;
};

// Five texts with the presence value in the fourth word.
struct VORN_Presence
{
    const char* accountId;
    const char* text1;
    const char* text2;
    std::int32_t presence;
    const char* text3;
    const char* text4;
};

constexpr int kVornMessageTexts = 5;
struct VORN_Message
{
    std::int32_t kind;
    const char* texts[kVornMessageTexts];
};

struct VORN_FriendListUpdate
{
    std::int32_t kind;
    const char* text;
};

// Entries of the friends list and of the open friend requests: fixed text fields.
constexpr std::size_t kVornSocialTextSize = 256;
struct VORN_Friend
{
    char accountId[kVornSocialTextSize];
    char name[kVornSocialTextSize];
};
static_assert(sizeof(VORN_Friend) == 512);

struct VORN_FriendRequest
{
    char accountId[kVornSocialTextSize];
    char name[kVornSocialTextSize];
    // 0 sent to the account, 1 received from it.
    std::int32_t direction;
};
static_assert(sizeof(VORN_FriendRequest) == 516);

// Room of the buffer VORN_AccountGetGuid fills, its terminator included.
constexpr std::size_t kVornGuidSize = 64;

// One key/value pair of a telemetry event.
constexpr std::size_t kVornTelemetryTextSize = 128;
constexpr int kVornTelemetryMaxPairs = 12;
struct VORN_TelemetryPair
{
    char key[kVornTelemetryTextSize];
    char value[kVornTelemetryTextSize];
};

// Callbacks get the handle and the caller's context first. They run only inside
// VORN_RunCallbacks, on its thread.
typedef void (*VORN_ResultCallback)(VORN_Handle handle, void* context, const VORN_Result* result);
typedef void (*VORN_ConnectionsCallback)(VORN_Handle handle, void* context,
                                         const VORN_AccountConnection* list, int count,
                                         const VORN_Result* result);
typedef void (*VORN_ProfileCallback)(VORN_Handle handle, void* context, const VORN_Result* result,
                                     const VORN_SocialProfile* profile);
typedef void (*VORN_FileListCallback)(VORN_Handle handle, void* context, const VORN_FileEntry* entries,
                                      int count, const VORN_Result* result);
typedef void (*VORN_FriendsListCallback)(VORN_Handle handle, void* context, const VORN_Friend* list,
                                         int count, const VORN_Result* result);
typedef void (*VORN_FriendRequestsCallback)(VORN_Handle handle, void* context, const VORN_Result* result,
                                            const VORN_FriendRequest* list, int count);
// Listen callbacks answer 1 to keep listening.
typedef int (*VORN_StatusCallback)(VORN_Handle handle, void* context, const VORN_SocialStatus* status);
typedef int (*VORN_PresenceCallback)(VORN_Handle handle, void* context, const VORN_Presence* presence);
typedef int (*VORN_MessageCallback)(VORN_Handle handle, void* context, const VORN_Message* message);
typedef int (*VORN_FriendListUpdateCallback)(VORN_Handle handle, void* context,
                                             const VORN_FriendListUpdate* update);

VORN_API VORN_Handle VORN_Initialize(const void* parameters);
VORN_API void VORN_SetFileIO(VORN_Handle handle, const VORN_FileIO* functions);
VORN_API void VORN_SetRootPath(VORN_Handle handle, const char* path);
VORN_API void VORN_RunCallbacks(VORN_Handle handle);
VORN_API void VORN_Shutdown(VORN_Handle handle);
VORN_API int VORN_TelemetrySendMulti(VORN_Handle handle, const char* const* names, int count,
                                     const VORN_TelemetryPair* const* pairs, const int* pairCounts);

VORN_API void VORN_AccountLogIn(VORN_Handle handle, const char* email, const char* password, void* context,
                                VORN_ResultCallback callback);
VORN_API void VORN_AccountLogInWithAuthToken(VORN_Handle handle, const char* token, void* context,
                                             VORN_ResultCallback callback);
// record: the account form of 22 text fields of 256 bytes and a 4-byte field.
VORN_API void VORN_AccountCreate(VORN_Handle handle, const void* record, void* context,
                                 VORN_ResultCallback callback);
VORN_API void VORN_AccountIsOnline(VORN_Handle handle, void* context, VORN_ResultCallback callback);
VORN_API void VORN_AccountConnections(VORN_Handle handle, void* context, VORN_ConnectionsCallback callback);
VORN_API void VORN_AccountGetDetails(VORN_Handle handle, void* context, VORN_ResultCallback callback);
VORN_API void VORN_AccountDisconnectAccountSteam(VORN_Handle handle, void* context,
                                                 VORN_ResultCallback callback);
// Fills the buffer of kVornGuidSize bytes with the account's identifier; 1 on success.
VORN_API int VORN_AccountGetGuid(VORN_Handle handle, char* buffer);

VORN_API void VORN_FileStorageList(VORN_Handle handle, void* context, VORN_FileListCallback callback);
VORN_API void VORN_FileStorageRead(VORN_Handle handle, const char* name, const char* localPath, void* context,
                                   VORN_ResultCallback callback);
VORN_API void VORN_FileStorageSave(VORN_Handle handle, const char* localPath, const char* name, int flags,
                                   void* context, VORN_ResultCallback callback);
VORN_API void VORN_FileStorageDelete(VORN_Handle handle, const char* name, void* context,
                                     VORN_ResultCallback callback);

VORN_API void VORN_SocialSetXMPPLogLevel(VORN_Handle handle, int level);
VORN_API void VORN_SocialConnect(VORN_Handle handle, void* context, VORN_ResultCallback callback);
VORN_API void VORN_SocialDisconnect(VORN_Handle handle);
VORN_API void VORN_SocialListenStatus(VORN_Handle handle, void* context, VORN_StatusCallback callback);
VORN_API void VORN_SocialListenPresence(VORN_Handle handle, void* context, VORN_PresenceCallback callback);
VORN_API void VORN_SocialListenMessages(VORN_Handle handle, void* context, VORN_MessageCallback callback);
VORN_API void VORN_SocialListenFriendListUpdates(VORN_Handle handle, void* context,
                                                 VORN_FriendListUpdateCallback callback);
VORN_API void VORN_SocialProfileCreate(VORN_Handle handle, const char* name, void* context,
                                       VORN_ResultCallback callback);
VORN_API void VORN_SocialProfileUpdate(VORN_Handle handle, const char* name, void* context,
                                       VORN_ResultCallback callback);
VORN_API void VORN_SocialProfileRetrieve(VORN_Handle handle, void* context, VORN_ProfileCallback callback);
VORN_API void VORN_SocialProfileQuery(VORN_Handle handle, const char* text, void* context,
                                      VORN_ProfileCallback callback);
// presence: 0 to 4.
VORN_API void VORN_SocialSetPresence(VORN_Handle handle, const char* status, int presence);
VORN_API void VORN_SocialGetFriendsList(VORN_Handle handle, void* context, VORN_FriendsListCallback callback);
VORN_API void VORN_SocialGetOpenFriendRequests(VORN_Handle handle, void* context,
                                               VORN_FriendRequestsCallback callback);
VORN_API void VORN_SocialAddFriend(VORN_Handle handle, const char* accountId, void* context,
                                   VORN_ResultCallback callback);
VORN_API void VORN_SocialRemoveFriend(VORN_Handle handle, const char* accountId, void* context,
                                      VORN_ResultCallback callback);
// accept: 1 accepts, 0 declines.
VORN_API void VORN_SocialRespondToFriendRequest(VORN_Handle handle, const char* accountId, int accept,
                                                void* context, VORN_ResultCallback callback);
VORN_API void VORN_SocialJoinRoom(VORN_Handle handle, const char* room, const char* nick, void* context,
                                  VORN_ResultCallback callback);
VORN_API void VORN_SocialSendMessageToRoom(VORN_Handle handle, const char* message, const char* room,
                                           void* context, VORN_ResultCallback callback);
VORN_API void VORN_SocialSendPrivateMessageToRoom(VORN_Handle handle, const char* text1, const char* text2,
                                                  const char* text3, void* context,
                                                  VORN_ResultCallback callback);
VORN_API void VORN_SocialSendMessageToAccountID(VORN_Handle handle, const char* text1, const char* text2,
                                                void* context, VORN_ResultCallback callback);
