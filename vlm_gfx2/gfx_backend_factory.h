// The back-end factory: turns the chosen render type into a back-end master context and builds the
// gfx system around it; and the reports of the "vsync" and "rendertype" console commands.
#pragma once

#include "vlm_core/console_command.h"
#include "vlm_gfx2/gfx_interfaces.h"

using GfxBackEndCreator = CGfxMasterContextInterface* (*)();

// Back ends other than null register their creator for their render type before the factory
// runs; a render type without one is not available on this build.
void RegisterGfxBackEnd(EGfxRenderType renderType, GfxBackEndCreator creator);

// Makes the back end for properties.renderType and the gfx system around it. False, with nothing
// left behind, for a render type without a back end or when the back end cannot start.
bool CreateBackEndMasterContext(const SGfxInitProperties& properties);

// The back end the factory made, or null.
CGfxMasterContextInterface* GetBackEndMasterContext();

// Shuts the gfx system down and deletes it and its back end.
void DestroyGfxSystem();

// "vsync": toggles the main swap chain's vsync and reports "VSync enabled" or "VSync disabled";
// fails with an empty text without a main swap chain.
SConsoleCommandResult VsyncCommand(const ConsoleArguments& arguments);
// "rendertype": the name of the running back end; fails with "Unknown" without a gfx system.
SConsoleCommandResult RenderTypeCommand(const ConsoleArguments& arguments);
