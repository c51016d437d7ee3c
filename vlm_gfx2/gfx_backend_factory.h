// The back-end factory: turns the chosen render type into a back-end master context and builds the
// gfx system around it; and the reports of the "vsync" and "rendertype" console commands.
#pragma once

#include "vlm_core/vlm_string.h"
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

// Console command reports: the success flag, with the text shown.
bool ToggleMainSwapChainVsync(CString& text);
bool ReportRenderType(CString& text);
