#include "karvanelib/contextowner.h"

void ContextOwner::Teardown()
{
    platformServices = nullptr;
    fontContext = nullptr;
    guiContext = nullptr;
    guiEditor = nullptr;
    audio = nullptr;
}
