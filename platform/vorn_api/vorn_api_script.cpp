// The scripting state of the test variant of the offline library: queued answers by call name, held
// deliveries and the record of calls, all under one lock. The shipped library links
// vorn_api_unscripted.cpp instead and exports none of this.
#include "platform/vorn_api/vorn_api_script.h"
#include "platform/vorn_api/vorn_api_internal.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace vorn_stand_in
{
namespace
{
// Pairs a kept-back delivery with its handle, because release posts each one to the instance that
// made the call.
struct SHeld
{
    VORN_Handle handle;
    std::function<void()> delivery;
};

// The mutex guards the other fields, so every function here that touches them locks it first.
struct SScript
{
    std::mutex mutex;
    bool recording = false;
    std::map<std::string, std::deque<SVornScriptAnswer>> answers;
    std::vector<SHeld> held;
    std::vector<SVornScriptCall> calls;
};

SScript& Script()
{
    // Allocated once and not deleted, so calls made while static objects are being destroyed still
    // find a live mutex and maps.
    static SScript* script = new SScript;
    return *script;
}
} // namespace

void Record(const char* name, std::vector<std::string> arguments, void* context, bool hasCallback)
{
    SScript& script = Script();
    std::lock_guard<std::mutex> lock(script.mutex);
    if (script.recording)
        script.calls.push_back({name, std::move(arguments), context, hasCallback});
}

bool TakeScriptedAnswer(const char* name, SVornScriptAnswer& answer)
{
    SScript& script = Script();
    std::lock_guard<std::mutex> lock(script.mutex);
    auto it = script.answers.find(name);
    // A queue whose last answer was taken stays in the map empty, so finding the name is not
    // enough. On false, the caller's answer is left untouched.
    if (it == script.answers.end() || it->second.empty())
        return false;
    answer = std::move(it->second.front());
    it->second.pop_front();
    return true;
}

SVornScriptAnswer TakeAnswer(const char* name)
{
    SVornScriptAnswer answer;
    if (!TakeScriptedAnswer(name, answer))
    {
        // A fresh answer starts as a success with no text, so both fields must be set to make it
        // the offline one.
        answer.success = false;
        answer.text = kOfflineText;
    }
    return answer;
}

void Hold(VORN_Handle handle, std::function<void()> delivery)
{
    SScript& script = Script();
    std::lock_guard<std::mutex> lock(script.mutex);
    script.held.push_back({handle, std::move(delivery)});
}
} // namespace vorn_stand_in

using namespace vorn_stand_in;

VORN_SCRIPT_API void VornScript_Reset()
{
    SScript& script = Script();
    std::lock_guard<std::mutex> lock(script.mutex);
    script.recording = true;
    // Clears the script state alone: listeners and deliveries already posted belong to the
    // instances and survive a reset.
    script.answers.clear();
    script.held.clear();
    script.calls.clear();
}

VORN_SCRIPT_API void VornScript_Queue(const char* call, const SVornScriptAnswer& answer)
{
    SScript& script = Script();
    std::lock_guard<std::mutex> lock(script.mutex);
    script.answers[call].push_back(answer);
}

VORN_SCRIPT_API void VornScript_Hold(const char* call)
{
    SVornScriptAnswer held;
    held.success = false;
    held.text = kOfflineText;
    held.hold = true;
    // Queue takes the lock itself; the mutex is not recursive, so locking here as well would
    // deadlock.
    VornScript_Queue(call, held);
}

VORN_SCRIPT_API int VornScript_ReleaseHeld()
{
    std::vector<SHeld> released;
    {
        SScript& script = Script();
        std::lock_guard<std::mutex> lock(script.mutex);
        // Swapping empties the held list under the lock, and the posting then runs without it.
        released.swap(script.held);
    }
    for (SHeld& entry : released)
        Post(entry.handle, std::move(entry.delivery));
    // Moving the deliveries out leaves the entries in place, so the size is still the number
    // released.
    return static_cast<int>(released.size());
}

VORN_SCRIPT_API std::vector<SVornScriptCall> VornScript_Calls()
{
    SScript& script = Script();
    std::lock_guard<std::mutex> lock(script.mutex);
    return script.calls;
}

VORN_SCRIPT_API std::vector<SVornScriptCall> VornScript_CallsOf(const char* name)
{
    std::vector<SVornScriptCall> matching;
    // Calls returns a copy, so moving entries out of it leaves the record itself intact.
    for (SVornScriptCall& call : VornScript_Calls())
        if (call.name == name)
            matching.push_back(std::move(call));
    return matching;
}

VORN_SCRIPT_API bool VornScript_Emit(VORN_Handle handle, const char* listenCall,
                                     const SVornScriptAnswer& event)
{
    // The null check comes first because EmitTo builds a string from the name.
    return listenCall && EmitTo(handle, listenCall, event);
}
