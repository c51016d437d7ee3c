// The account and social calls of the offline library. Without a connection every request fails
// with "offline" through its callback, sends and presence go nowhere, and no listen event arrives;
// a test script can answer any of them instead.
#include "platform/vorn_api/vorn_api.h"
#include "platform/vorn_api/vorn_api_internal.h"

#include <cstring>
#include <string>
#include <vector>

using namespace vorn_stand_in;

namespace
{
// Layout of the account record, which arrives as an untyped pointer: email in bytes 0 to 255,
// password in 256 to 511, birth date from 2560 to 2815. The offsets must match what the caller
// fills in.
constexpr std::size_t kAccountFieldSize = 256;
constexpr std::size_t kAccountEmail = 0;
constexpr std::size_t kAccountPassword = 256;
constexpr std::size_t kAccountBirthDate = 2560;

// A missing text becomes an empty string, not null, so a script may list fewer texts than a record
// has. The pointer leads into the vector and lasts only while that stays alive and unchanged.
const char* TextAt(const std::vector<std::string>& texts, std::size_t index)
{
    return index < texts.size() ? texts[index].c_str() : "";
}

// Missing numbers read as 0, so an answer with no values yields records whose flags and kinds are
// 0.
int ValueAt(const std::vector<int>& values, std::size_t index)
{
    return index < values.size() ? values[index] : 0;
}

// Cut to the field, always terminated.
void CopyField(char (&field)[kVornSocialTextSize], const std::string& text)
{
    std::strncpy(field, text.c_str(), sizeof(field) - 1);
    // strncpy writes no terminator when the text fills the space it was given, so the last byte is
    // set by hand.
    field[sizeof(field) - 1] = '\0';
}

std::string FieldOf(const void* record, std::size_t offset)
{
    const char* field = static_cast<const char*>(record) + offset;
    // The length is bounded by the field, so a field with all 256 bytes used gives 256 characters
    // and does not run on into the next one. A field holding "abc" and a terminator gives 3.
    return std::string(field, strnlen(field, kAccountFieldSize));
}

// Shared path of the calls whose callback takes just a result. With a null callback the call is
// recorded, no queued answer is used up and the lambda is not run.
void RespondResult(VORN_Handle handle, const char* name, std::vector<std::string> arguments, void* context,
                   VORN_ResultCallback callback)
{
    // Respond picks the answer now, during the call, and the delivery carries a copy. An answer
    // queued between the call and VORN_RunCallbacks therefore goes to the next call of that name.
    Respond(handle, name, std::move(arguments), context, callback != nullptr,
            [handle, context, callback](const SVornScriptAnswer& answer)
            {
                // The result lives on the stack and its text points into the delivery's answer, so
                // a callback must copy whatever it wants to keep.
                const VORN_Result result = MakeResult(answer);
                callback(handle, context, &result);
            });
}

void RespondProfile(VORN_Handle handle, const char* name, std::vector<std::string> arguments, void* context,
                    VORN_ProfileCallback callback)
{
    Respond(handle, name, std::move(arguments), context, callback != nullptr,
            [handle, context, callback](const SVornScriptAnswer& answer)
            {
                const VORN_Result result = MakeResult(answer);
                // The profile is passed on failure too: an offline answer gives three empty texts
                // and two zero flags, so the callback has to judge by the result. The flags are
                // narrowed to one byte, so a scripted 256 would arrive as 0.
                const VORN_SocialProfile profile{TextAt(answer.texts, 0), TextAt(answer.texts, 1),
                                                 TextAt(answer.texts, 2),
                                                 static_cast<std::uint8_t>(ValueAt(answer.values, 0)),
                                                 static_cast<std::uint8_t>(ValueAt(answer.values, 1))};
                callback(handle, context, &result, &profile);
            });
}

// Delivers an event to a listener; a listener that answers 0 stops listening.
template <typename Callback, typename Record>
void Deliver(VORN_Handle handle, SListener<Callback> SInstance::*slot, const SListener<Callback>& listener,
             const Record& record)
{
    // The instance is looked up after the callback returns, not before, because the callback may
    // have ended it. Clearing the slot drops the context along with the callback.
    if (listener.callback(handle, listener.context, &record) == 0)
        if (std::shared_ptr<SInstance> instance = Find(handle))
            (*instance).*slot = {};
}

} // namespace

namespace vorn_stand_in
{
// Matches the listen call's name to its slot and posts a delivery that builds the record. Returns
// false for an instance that is gone, an unknown name or an empty slot. Only the event's texts and
// values are used; its success, text, hold and entries have no effect here.
bool EmitTo(VORN_Handle handle, const char* listenCall, const SVornScriptAnswer& event)
{
    std::shared_ptr<SInstance> instance = Find(handle);
    if (!instance)
        return false;
    // Held as a string so that the comparisons below look at characters, not at pointer values.
    const std::string call = listenCall;
    if (call == "VORN_SocialListenStatus" && instance->status.callback)
    {
        // A copy of the listener goes into the delivery, so the event reaches the one registered
        // when it was emitted, even if the slot is replaced before VORN_RunCallbacks.
        const SListener<VORN_StatusCallback> listener = instance->status;
        Post(handle,
             [=]()
             {
                 // Built inside the delivery. The lambda captures the event by value, so the
                 // script may drop its own copy once this returns.
                 const VORN_SocialStatus status{ValueAt(event.values, 0)};
                 Deliver(handle, &SInstance::status, listener, status);
             });
        return true;
    }
    if (call == "VORN_SocialListenPresence" && instance->presence.callback)
    {
        const SListener<VORN_PresenceCallback> listener = instance->presence;
        Post(handle,
             [=]()
             {
                 // The fields are filled by position: three texts, the number, then two more
                 // texts. Text indexes run on across the number, so the one after it is index 3. A
                 // change to the field order of VORN_Presence must be mirrored here.
                 const VORN_Presence presence{TextAt(event.texts, 0), TextAt(event.texts, 1),
                                              TextAt(event.texts, 2), ValueAt(event.values, 0),
                                              TextAt(event.texts, 3), TextAt(event.texts, 4)};
                 Deliver(handle, &SInstance::presence, listener, presence);
             });
        return true;
    }
    if (call == "VORN_SocialListenMessages" && instance->messages.callback)
    {
        const SListener<VORN_MessageCallback> listener = instance->messages;
        Post(handle,
             [=]()
             {
                 VORN_Message message{ValueAt(event.values, 0), {}};
                 // Every text pointer is set, to an empty string where the event has fewer texts,
                 // so listeners do not meet a null. With two scripted texts, those from index 2 on
                 // are empty.
                 for (int i = 0; i < kVornMessageTexts; ++i)
                     message.texts[i] = TextAt(event.texts, i);
                 Deliver(handle, &SInstance::messages, listener, message);
             });
        return true;
    }
    if (call == "VORN_SocialListenFriendListUpdates" && instance->friendListUpdates.callback)
    {
        const SListener<VORN_FriendListUpdateCallback> listener = instance->friendListUpdates;
        Post(handle,
             [=]()
             {
                 // The kind comes from the first value and the text from the first of the texts,
                 // not from the answer's own result text.
                 const VORN_FriendListUpdate update{ValueAt(event.values, 0), TextAt(event.texts, 0)};
                 Deliver(handle, &SInstance::friendListUpdates, listener, update);
             });
        return true;
    }
    return false;
}
} // namespace vorn_stand_in

namespace
{
// Registers the listener; an answer queued for the listen call is its first event.
template <typename Callback>
void Listen(VORN_Handle handle, const char* name, SListener<Callback> SInstance::*slot, void* context,
            Callback callback)
{
    // Recorded before the instance is looked up, so a listen call on a handle that is gone still
    // shows in the record.
    Record(name, {}, context, callback != nullptr);
    std::shared_ptr<SInstance> instance = Find(handle);
    if (!instance)
        return;
    (*instance).*slot = {context, callback};
    SVornScriptAnswer event;
    // The slot has to be filled before this, since EmitTo refuses an empty one. The callback is
    // tested first so that a call with a null callback, which empties the slot, does not use up a
    // queued event. One event is taken per listen call, and it is posted, so the listener does not
    // run inside the call.
    if (callback && TakeScriptedAnswer(name, event))
        EmitTo(handle, name, event);
}
} // namespace

// Text turns null into an empty string, so a null email and an empty one look the same in the
// record.
VORN_API void VORN_AccountLogIn(VORN_Handle handle, const char* email, const char* password, void* context,
                                VORN_ResultCallback callback)
{
    RespondResult(handle, "VORN_AccountLogIn", {Text(email), Text(password)}, context, callback);
}

VORN_API void VORN_AccountLogInWithAuthToken(VORN_Handle handle, const char* token, void* context,
                                             VORN_ResultCallback callback)
{
    RespondResult(handle, "VORN_AccountLogInWithAuthToken", {Text(token)}, context, callback);
}

VORN_API void VORN_AccountCreate(VORN_Handle handle, const void* record, void* context,
                                 VORN_ResultCallback callback)
{
    // A null record leaves the argument list empty, which a test can tell from a record with blank
    // fields: that gives three empty strings. The fields are copied during the call, so the caller
    // may release the record afterwards.
    std::vector<std::string> arguments;
    if (record)
        arguments = {FieldOf(record, kAccountEmail), FieldOf(record, kAccountPassword),
                     FieldOf(record, kAccountBirthDate)};
    RespondResult(handle, "VORN_AccountCreate", std::move(arguments), context, callback);
}

// The reply comes through the callback as a result, not as a return value. Unscripted, it is a
// failure with the offline text.
VORN_API void VORN_AccountIsOnline(VORN_Handle handle, void* context, VORN_ResultCallback callback)
{
    RespondResult(handle, "VORN_AccountIsOnline", {}, context, callback);
}

VORN_API void VORN_AccountConnections(VORN_Handle handle, void* context, VORN_ConnectionsCallback callback)
{
    Respond(handle, "VORN_AccountConnections", {}, context, callback != nullptr,
            [handle, context, callback](const SVornScriptAnswer& answer)
            {
                std::vector<VORN_AccountConnection> list;
                for (const SVornScriptEntry& entry : answer.entries)
                    list.push_back(
                        {static_cast<std::int32_t>(list.size()), entry.first.c_str(), entry.second.c_str()});
                const VORN_Result result = MakeResult(answer);
                // With no entries the count is 0 and the list pointer may be null, so a callback
                // must go by the count.
                callback(handle, context, list.data(), static_cast<int>(list.size()), &result);
            });
}

VORN_API void VORN_AccountGetDetails(VORN_Handle handle, void* context, VORN_ResultCallback callback)
{
    Respond(handle, "VORN_AccountGetDetails", {}, context, callback != nullptr,
            [handle, context, callback](const SVornScriptAnswer& answer)
            {
                // Declared ahead of the result, which may hold its address, and kept alive until
                // the callback returns.
                const VORN_AccountDetails details{TextAt(answer.texts, 0)};
                // Without texts, as in an offline answer, the data pointer is null, so the
                // callback must check it before reading the e-mail. One scripted text is enough to
                // make it point at the details.
                const VORN_Result result = MakeResult(answer, answer.texts.empty() ? nullptr : &details);
                callback(handle, context, &result);
            });
}

VORN_API void VORN_AccountDisconnectAccountSteam(VORN_Handle handle, void* context,
                                                 VORN_ResultCallback callback)
{
    RespondResult(handle, "VORN_AccountDisconnectAccountSteam", {}, context, callback);
}

// Answers at once through the buffer and the return value, with no callback, so a hold flag on the
// queued answer delays nothing. Returns 1 only for a successful scripted answer and a buffer.
VORN_API int VORN_AccountGetGuid(VORN_Handle, char* buffer)
{
    Record("VORN_AccountGetGuid", {});
    SVornScriptAnswer answer;
    // Taking the answer comes first in the condition, so a queued failure is used up as well. The
    // same goes for a call with a null buffer, which returns just below.
    const bool scripted = TakeScriptedAnswer("VORN_AccountGetGuid", answer) && answer.success;
    if (!buffer)
        return 0;
    // strncpy pads with zeros, so together with the last byte the whole kVornGuidSize is written
    // however short the text is; the buffer must be at least that large. When nothing is scripted
    // it ends up all zero.
    std::strncpy(buffer, scripted ? TextAt(answer.texts, 0) : "", kVornGuidSize - 1);
    buffer[kVornGuidSize - 1] = '\0';
    return scripted ? 1 : 0;
}

VORN_API void VORN_SocialSetXMPPLogLevel(VORN_Handle, int level)
{
    Record("VORN_SocialSetXMPPLogLevel", {std::to_string(level)});
}

// No connected state is kept here: the other social calls answer the same way whether or not this
// one came first.
VORN_API void VORN_SocialConnect(VORN_Handle handle, void* context, VORN_ResultCallback callback)
{
    RespondResult(handle, "VORN_SocialConnect", {}, context, callback);
}

// Recorded and nothing more: registered listeners stay in their slots and can still be sent
// events.
VORN_API void VORN_SocialDisconnect(VORN_Handle)
{
    Record("VORN_SocialDisconnect", {});
}

// The name given here must equal the one EmitTo compares with, or events for this slot would be
// refused. The same holds for the three listen calls below.
VORN_API void VORN_SocialListenStatus(VORN_Handle handle, void* context, VORN_StatusCallback callback)
{
    Listen(handle, "VORN_SocialListenStatus", &SInstance::status, context, callback);
}

VORN_API void VORN_SocialListenPresence(VORN_Handle handle, void* context, VORN_PresenceCallback callback)
{
    Listen(handle, "VORN_SocialListenPresence", &SInstance::presence, context, callback);
}

VORN_API void VORN_SocialListenMessages(VORN_Handle handle, void* context, VORN_MessageCallback callback)
{
    Listen(handle, "VORN_SocialListenMessages", &SInstance::messages, context, callback);
}

VORN_API void VORN_SocialListenFriendListUpdates(VORN_Handle handle, void* context,
                                                 VORN_FriendListUpdateCallback callback)
{
    Listen(handle, "VORN_SocialListenFriendListUpdates", &SInstance::friendListUpdates, context, callback);
}

// The name is recorded but not stored, so a later retrieve does not return it; a test queues the
// profile it wants to see.
VORN_API void VORN_SocialProfileCreate(VORN_Handle handle, const char* name, void* context,
                                       VORN_ResultCallback callback)
{
    RespondResult(handle, "VORN_SocialProfileCreate", {Text(name)}, context, callback);
}

VORN_API void VORN_SocialProfileUpdate(VORN_Handle handle, const char* name, void* context,
                                       VORN_ResultCallback callback)
{
    RespondResult(handle, "VORN_SocialProfileUpdate", {Text(name)}, context, callback);
}

VORN_API void VORN_SocialProfileRetrieve(VORN_Handle handle, void* context, VORN_ProfileCallback callback)
{
    RespondProfile(handle, "VORN_SocialProfileRetrieve", {}, context, callback);
}

// Shares its reply path with the retrieve call, but answers are queued by call name, so one queued
// for either is not taken by the other.
VORN_API void VORN_SocialProfileQuery(VORN_Handle handle, const char* text, void* context,
                                      VORN_ProfileCallback callback)
{
    RespondProfile(handle, "VORN_SocialProfileQuery", {Text(text)}, context, callback);
}

// Has no callback, so the record is the one trace it leaves. It does not raise a presence event; a
// test emits that itself.
VORN_API void VORN_SocialSetPresence(VORN_Handle, const char* status, int presence)
{
    Record("VORN_SocialSetPresence", {Text(status), std::to_string(presence)});
}

VORN_API void VORN_SocialGetFriendsList(VORN_Handle handle, void* context, VORN_FriendsListCallback callback)
{
    Respond(handle, "VORN_SocialGetFriendsList", {}, context, callback != nullptr,
            [handle, context, callback](const SVornScriptAnswer& answer)
            {
                // The records hold their own character arrays, so the texts are copied in and cut
                // to fit, unlike the connections, which point into the answer. The list itself is
                // still gone once the callback returns.
                std::vector<VORN_Friend> list(answer.entries.size());
                for (std::size_t i = 0; i < list.size(); ++i)
                {
                    CopyField(list[i].accountId, answer.entries[i].first);
                    CopyField(list[i].name, answer.entries[i].second);
                }
                const VORN_Result result = MakeResult(answer);
                callback(handle, context, list.data(), static_cast<int>(list.size()), &result);
            });
}

VORN_API void VORN_SocialGetOpenFriendRequests(VORN_Handle handle, void* context,
                                               VORN_FriendRequestsCallback callback)
{
    Respond(handle, "VORN_SocialGetOpenFriendRequests", {}, context, callback != nullptr,
            [handle, context, callback](const SVornScriptAnswer& answer)
            {
                std::vector<VORN_FriendRequest> list(answer.entries.size());
                for (std::size_t i = 0; i < list.size(); ++i)
                {
                    CopyField(list[i].accountId, answer.entries[i].first);
                    CopyField(list[i].name, answer.entries[i].second);
                    // The scripted number is passed on unchanged. An entry that leaves it out
                    // gives 0.
                    list[i].direction = answer.entries[i].value;
                }
                const VORN_Result result = MakeResult(answer);
                // This callback takes the result before the list and count, the reverse of the
                // friends list callback above.
                callback(handle, context, &result, list.data(), static_cast<int>(list.size()));
            });
}

// Adding or removing a friend does not change what the friends list call returns; each call
// answers from its own queue.
VORN_API void VORN_SocialAddFriend(VORN_Handle handle, const char* accountId, void* context,
                                   VORN_ResultCallback callback)
{
    RespondResult(handle, "VORN_SocialAddFriend", {Text(accountId)}, context, callback);
}

VORN_API void VORN_SocialRemoveFriend(VORN_Handle handle, const char* accountId, void* context,
                                      VORN_ResultCallback callback)
{
    RespondResult(handle, "VORN_SocialRemoveFriend", {Text(accountId)}, context, callback);
}

VORN_API void VORN_SocialRespondToFriendRequest(VORN_Handle handle, const char* accountId, int accept,
                                                void* context, VORN_ResultCallback callback)
{
    // The decision is recorded as the decimal text of the number passed, so 1 becomes "1", and
    // other values are kept as they are.
    RespondResult(handle, "VORN_SocialRespondToFriendRequest", {Text(accountId), std::to_string(accept)},
                  context, callback);
}

VORN_API void VORN_SocialJoinRoom(VORN_Handle handle, const char* room, const char* nick, void* context,
                                  VORN_ResultCallback callback)
{
    RespondResult(handle, "VORN_SocialJoinRoom", {Text(room), Text(nick)}, context, callback);
}

VORN_API void VORN_SocialSendMessageToRoom(VORN_Handle handle, const char* message, const char* room,
                                           void* context, VORN_ResultCallback callback)
{
    // Recorded in parameter order, message first and room second, whereas the join call above puts
    // the room first. Tests that read arguments by index depend on this.
    RespondResult(handle, "VORN_SocialSendMessageToRoom", {Text(message), Text(room)}, context, callback);
}

VORN_API void VORN_SocialSendPrivateMessageToRoom(VORN_Handle handle, const char* text1, const char* text2,
                                                  const char* text3, void* context,
                                                  VORN_ResultCallback callback)
{
    // The three texts are told apart by position alone, and a null one still takes its place as an
    // empty string, so the later indexes do not shift.
    RespondResult(handle, "VORN_SocialSendPrivateMessageToRoom", {Text(text1), Text(text2), Text(text3)},
                  context, callback);
}

VORN_API void VORN_SocialSendMessageToAccountID(VORN_Handle handle, const char* text1, const char* text2,
                                                void* context, VORN_ResultCallback callback)
{
    // Records two texts where the private room message has three. Sending does not raise a message
    // event for the listener.
    RespondResult(handle, "VORN_SocialSendMessageToAccountID", {Text(text1), Text(text2)}, context, callback);
}
