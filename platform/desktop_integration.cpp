/*
 * Placeholders without side effects; both set-up calls report success.
 */
#include "platform/desktop_integration.h"

bool SetProcessDpiAware()
{
    return true;
}

bool InitializeComForThread()
{
    return true;
}

void UninitializeComForThread()
{
}
