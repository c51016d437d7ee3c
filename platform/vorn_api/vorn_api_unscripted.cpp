// The scripting hooks of the shipped offline library, inert: no call is recorded (its arguments carry
// passwords and tokens), no answer is scripted, every request answers as an offline service.
#include "platform/vorn_api/vorn_api_internal.h"

namespace vorn_stand_in
{
void Record(const char*, std::vector<std::string>, void*, bool) {}

bool TakeScriptedAnswer(const char*, SVornScriptAnswer&)
{
    return false;
}

SVornScriptAnswer TakeAnswer(const char*)
{
    SVornScriptAnswer answer;
    answer.success = false;
    answer.text = kOfflineText;
    return answer;
}

// Only a scripted answer is ever held; delivered at once should one arrive here.
void Hold(VORN_Handle handle, std::function<void()> delivery)
{
    Post(handle, std::move(delivery));
}
} // namespace vorn_stand_in
