// The console-command descriptions of the platform-services layer: name, help text, handler and
// the argument descriptions in order.
#pragma once

#include "vlm_core/console_command.h"

#include <initializer_list>

inline SConsoleCommandDesc MakeVornConsoleCommand(const char* name, const char* help,
                                                  SConsoleCommandDesc::Callback callback,
                                                  std::initializer_list<const char*> arguments = {})
{
    SConsoleCommandDesc desc;
    desc.name = name;
    desc.help = help;
    desc.callback = callback;
    for (const char* argument : arguments)
        if (desc.argumentCount < kMaxConsoleArguments)
            desc.argumentDescriptions[desc.argumentCount++] = argument;
    return desc;
}
