#include "karvanelib/contextowner.h"

#include "vlm_datasystem/vlm_data_factory.h"

void ContextOwner::Teardown()
{
    platformServices = nullptr;
    fontContext = nullptr;
    guiContext = nullptr;
    guiEditor = nullptr;
    audio = nullptr;
    // The data factory goes last of the engine context; its destructor clears the global.
    delete GetDataFactory();
}
