// Inside the offline platform-services library: the instances by handle with their queued
// deliveries and registered listeners, and the scripting hooks every call passes through (inert in
// the shipped library, live in the test variant).
#pragma once

#include "platform/vorn_api/vorn_api.h"
#include "platform/vorn_api/vorn_api_script.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorn_stand_in
{
// The answer of every call that needs the servers.
constexpr const char* kOfflineText = "offline";

// The listener a listen call registered: its context and callback (null while none).
template <typename Callback>
struct SListener
{
    void* context = nullptr;
    Callback callback = nullptr;
};

struct SInstance
{
    VORN_FileIO io{};
    bool hasIo = false;
    std::string root;
    std::vector<std::function<void()>> pending;
    SListener<VORN_StatusCallback> status;
    SListener<VORN_PresenceCallback> presence;
    SListener<VORN_MessageCallback> messages;
    SListener<VORN_FriendListUpdateCallback> friendListUpdates;
};

std::shared_ptr<SInstance> Find(VORN_Handle handle);
// Queues a delivery for the next VORN_RunCallbacks of the instance; nothing when it is gone.
void Post(VORN_Handle handle, std::function<void()> delivery);

// Records the call while scripting is on.
void Record(const char* name, std::vector<std::string> arguments, void* context = nullptr,
            bool hasCallback = false);
// The scripted answer of the next call of that name; false when none is queued.
bool TakeScriptedAnswer(const char* name, SVornScriptAnswer& answer);
// The scripted answer of the next call of that name, else the offline one.
SVornScriptAnswer TakeAnswer(const char* name);
// Keeps a delivery back until VornScript_ReleaseHeld.
void Hold(VORN_Handle handle, std::function<void()> delivery);
// Posts a listen event (VORN_SocialListenStatus, ...) for the listener the instance registered;
// false when none is.
bool EmitTo(VORN_Handle handle, const char* listenCall, const SVornScriptAnswer& event);

// The result record of an answer; it points into the answer, which must outlive it.
inline VORN_Result MakeResult(const SVornScriptAnswer& answer, const void* data = nullptr)
{
    return {answer.text.empty() ? nullptr : answer.text.c_str(), static_cast<std::uint8_t>(answer.success),
            data};
}

// Records the call and, when it passed a callback, answers it with the scripted or offline answer,
// delivered (or held) for the next VORN_RunCallbacks.
template <typename Deliver>
void Respond(VORN_Handle handle, const char* name, std::vector<std::string> arguments, void* context,
             bool hasCallback, Deliver deliver)
{
    Record(name, std::move(arguments), context, hasCallback);
    if (!hasCallback)
        return;
    const SVornScriptAnswer answer = TakeAnswer(name);
    std::function<void()> delivery = [answer, deliver]() { deliver(answer); };
    if (answer.hold)
        Hold(handle, std::move(delivery));
    else
        Post(handle, std::move(delivery));
}

inline std::string Text(const char* text)
{
    return text ? text : "";
}
} // namespace vorn_stand_in
