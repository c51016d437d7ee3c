/*
 * Keeps a global list in step with the lifetimes of the contexts: each constructor appends its
 * object's pointer and the destructor takes it out again, so lookups by position meet only living
 * objects.
 */
#include "vlm_social/social_context.h"

#include <algorithm>

namespace
{
std::vector<CSocialContext*>& Contexts()
{
    // Never destroyed, so a context that outlives static destruction still finds its list.
    static std::vector<CSocialContext*>* contexts = new std::vector<CSocialContext*>;
    return *contexts;
}
} // namespace

CSocialContext::CSocialContext()
{
    Contexts().push_back(this);
}

CSocialContext::~CSocialContext()
{
    std::vector<CSocialContext*>& contexts = Contexts();
    contexts.erase(std::remove(contexts.begin(), contexts.end(), this), contexts.end());
    delete socialInterface;
}

const std::vector<CSocialContext*>& GetSocialContexts()
{
    return Contexts();
}

const char* GetSocialContextKindName(int kind)
{
    // Takes a plain int, so values outside the enum can arrive and end in the default.
    switch (kind)
    {
    case SOCIAL_CONTEXT_NONE:
        return "None / Dummy";
    case SOCIAL_CONTEXT_VORN:
        return "VORN SDK";
    default:
        return "Unknown Type";
    }
}
