// Test-only scripting of the offline platform-services library: answers queued or held per call,
// listen events emitted to the registered listeners, and a record of every call with copies of its
// arguments. Never included by the engine; a real library has none of this.
#pragma once

#include "platform/vorn_api/vorn_api.h"

#include <string>
#include <vector>

#if defined(VORN_API_BUILD)
#define VORN_SCRIPT_API __attribute__((visibility("default")))
#else
#define VORN_SCRIPT_API
#endif

// One entry of a listed answer: a linked platform (first), a friend (first, second) or a friend
// request (first, second, value).
struct SVornScriptEntry
{
    std::string first;
    std::string second;
    int value = 0;
};

// What the library hands back for one call. The result text is null when empty.
struct SVornScriptAnswer
{
    bool success = true;
    std::string text;
    // Kept back until VornScript_ReleaseHeld instead of being delivered.
    bool hold = false;
    // Account details: the e-mail. Profile: its first, second and third text. Identifier: the text.
    // Presence: its five texts. Message: its five texts.
    std::vector<std::string> texts;
    // Profile: its two flags. Status: the status. Presence: the presence. Message and friend-list
    // update: the kind (the update's text is texts[0]).
    std::vector<int> values;
    std::vector<SVornScriptEntry> entries;
};

// One call as it reached the library: its name, its inputs after the handle (texts as given, numbers
// in decimal), the context it passed and whether it passed a callback.
struct SVornScriptCall
{
    std::string name;
    std::vector<std::string> arguments;
    void* context = nullptr;
    bool hasCallback = false;
};

// Starts scripting afresh: no queued or held answers, no recorded calls. Calls are recorded only
// after the first reset.
VORN_SCRIPT_API void VornScript_Reset();

// The next call of that name (a VORN_ function name) answers this way; without a queued answer
// it answers as an offline service. An answer queued for a listen call is the event emitted once
// the listener is registered.
VORN_SCRIPT_API void VornScript_Queue(const char* call, const SVornScriptAnswer& answer);
// The next call of that name gets no answer until released.
VORN_SCRIPT_API void VornScript_Hold(const char* call);
// Delivers the held answers in the next VORN_RunCallbacks of their instance; returns their number.
VORN_SCRIPT_API int VornScript_ReleaseHeld();

// Sends a listen event (VORN_SocialListenStatus, ...Presence, ...Messages, ...FriendListUpdates) to
// the listener the instance registered, delivered by its next VORN_RunCallbacks. False when none
// is registered.
VORN_SCRIPT_API bool VornScript_Emit(VORN_Handle handle, const char* listenCall,
                                     const SVornScriptAnswer& event);

VORN_SCRIPT_API std::vector<SVornScriptCall> VornScript_Calls();
// The recorded calls of one name, in order.
VORN_SCRIPT_API std::vector<SVornScriptCall> VornScript_CallsOf(const char* name);
