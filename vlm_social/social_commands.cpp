// The social_* console commands over the global list of social contexts.
#include "vlm_core/console_command.h"
#include "vlm_social/social_context.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace
{
// Also the name RegisterSocialCommands looks up to tell whether it has run before, so both uses
// must stay the same.
constexpr const char* kDebugInfoCommand = "social_debuginfo";
constexpr const char* kInvalidContextText =
    "Invalid Social Context. List available contexts with social_debuginfo.";

// The context the first argument names in decimal; null for anything else or an index outside
// the list.
CSocialContext* ContextOf(const ConsoleArguments& arguments)
{
    // Callers check the argument count first, because this reads arguments[0] unconditionally.
    const CString& text = arguments[0];
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good index.
    errno = 0;
    const long index = std::strtol(text.c_str(), &end, 10);
    const std::vector<CSocialContext*>& contexts = GetSocialContexts();
    // An empty text needs its own test: strtol returns 0 for it and leaves end on the terminating
    // zero, which would pass as context 0. With three contexts, "2" gives the last one, "2x" stops
    // at the x and gives null, and "3" is past the end and gives null.
    if (text.empty() || *end != '\0' || errno == ERANGE || index < 0 ||
        index >= static_cast<long>(contexts.size()))
        return nullptr;
    return contexts[static_cast<std::size_t>(index)];
}

SConsoleCommandResult DebugInfo(const ConsoleArguments&)
{
    // The numbers printed are positions in the list, the same ones ContextOf accepts. They hold
    // only until an earlier context is destroyed, since the later ones then move down by one.
    const std::vector<CSocialContext*>& contexts = GetSocialContexts();
    if (contexts.empty())
        return {false, "No SocialContexts Exist"};
    // A dummy context followed by a VORN one gives "Social Contexts: 2 ", then " 0: (None / Dummy)
    // " and " 1: (VORN SDK) " on lines of their own.
    CString output = "Social Contexts: " + std::to_string(contexts.size()) + " \n";
    for (std::size_t i = 0; i < contexts.size(); ++i)
        output += " " + std::to_string(i) + ": (" + GetSocialContextKindName(contexts[i]->kind) + ") \n";
    return {true, output};
}

SConsoleCommandResult JoinRoom(const ConsoleArguments& arguments)
{
    // Comes before ContextOf and the reads of arguments[1] and arguments[2], which all rely on
    // this count.
    if (arguments.size() < 3)
        return {false, "Usage: social_joinroom 0 <RoomName> <NickName>"};
    CSocialContext* context = ContextOf(arguments);
    if (!context)
        return {false, kInvalidContextText};
    // A context starts with a null interface, so the call is made only once one is set. The reply
    // is built from the arguments, not from what the call returns.
    if (context->socialInterface)
        context->socialInterface->JoinRoom(arguments[1], arguments[2]);
    return {true, "Joining Room: '" + arguments[1] + "' as '" + arguments[2] + "'"};
}

SConsoleCommandResult SendMessage(const ConsoleArguments& arguments)
{
    if (arguments.size() < 3)
        return {false, "Usage: social_sendmessage 0 <RoomName> <Message>"};
    CSocialContext* context = ContextOf(arguments);
    if (!context)
        return {false, kInvalidContextText};
    // The console splits the message into words, so everything from the third argument on is
    // joined again. The arguments 0, lobby, hello, there send "hello there " with a space after
    // the last word too.
    CString message;
    for (std::size_t i = 2; i < arguments.size(); ++i)
        message += arguments[i] + " ";
    if (context->socialInterface)
        context->socialInterface->SendMessageToRoom(message, arguments[1]);
    return {true, "Sent Message: '" + message + "' to room '" + arguments[1] + "'"};
}

SConsoleCommandResult AddFriend(const ConsoleArguments& arguments)
{
    // Two arguments are enough here: the context index and the account.
    if (arguments.size() < 2)
        return {false, "Usage: social_addfriend 0 <AccountID>"};
    CSocialContext* context = ContextOf(arguments);
    if (!context)
        return {false, kInvalidContextText};
    if (context->socialInterface)
        context->socialInterface->AddFriend(arguments[1]);
    return {true, "Adding friend: '" + arguments[1] + "'"};
}

} // namespace

void RegisterSocialCommands()
{
    // The first command stands for all four, so a second call registers nothing.
    if (CConsoleCommandRegistry::GetInstance().Find(kDebugInfoCommand))
        return;
    RegisterConsoleCommand(
        MakeConsoleCommandDesc(kDebugInfoCommand, "Print debug info about the social layer", DebugInfo));
    RegisterConsoleCommand(MakeConsoleCommandDesc("social_joinroom",
                                                  "Join a chat room using the given social context", JoinRoom,
                                                  {"Context Index", "Room Name", "Nick Name"}));
    RegisterConsoleCommand(MakeConsoleCommandDesc("social_sendmessage", "Send a message to a chat room.",
                                                  SendMessage, {"Context Index", "Room Name", "Message"}));
    RegisterConsoleCommand(MakeConsoleCommandDesc("social_addfriend", "Add a friend to friends list",
                                                  AddFriend, {"Context Index", "Account ID"}));
}
