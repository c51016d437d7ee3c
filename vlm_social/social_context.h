// CSocialContext: a social interface with its kind, kept in one global list that the social_*
// console commands read.
#pragma once

#include "vlm_social/social_interface.h"

#include <vector>

enum ESocialContextKind : int
{
    SOCIAL_CONTEXT_NONE = 0,
    SOCIAL_CONTEXT_VORN = 1,
};

class CSocialContext
{
public:
    // Joins the end of the global list.
    CSocialContext();
    // Leaves the list and deletes the interface.
    ~CSocialContext();
    CSocialContext(const CSocialContext&) = delete;
    CSocialContext& operator=(const CSocialContext&) = delete;

    int kind = SOCIAL_CONTEXT_NONE;
    CSocialInterface* socialInterface = nullptr;
};

// Every living context in the order they were made.
const std::vector<CSocialContext*>& GetSocialContexts();

// "None / Dummy", "VORN SDK" or "Unknown Type".
const char* GetSocialContextKindName(int kind);

// social_debuginfo, social_joinroom, social_sendmessage and social_addfriend, unless
// social_debuginfo is registered.
void RegisterSocialCommands();
