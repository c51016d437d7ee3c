/*
 * Selects a back end from a table indexed by render type, builds the gfx system around it and
 * answers two console commands. CreateBackEndMasterContext reads the table, so registration has to
 * come before it. s_backEnd is set only once CreateGfxSystem has succeeded, and it stays owned
 * here until DestroyGfxSystem deletes it after the front end.
 */
#include "vlm_gfx2/gfx_backend_factory.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_null_context.h"

namespace
{

constexpr int kRenderTypeCount = 5;

CGfxMasterContextInterface* CreateNullBackEnd()
{
    return new CGfxNullMasterContext;
}

// Constant-initialised, so creators registered from other files' static initialisers are not
// overwritten later. The order must match kNames.
GfxBackEndCreator s_creators[kRenderTypeCount] = {nullptr, nullptr, nullptr, nullptr, &CreateNullBackEnd};
CGfxMasterContextInterface* s_backEnd = nullptr;

} // namespace

// Type 4 gives "Null renderer"; 5 or more gives null, which the callers here replace with
// "Unknown".
const char* GetRenderTypeName(uint32_t renderType)
{
    static const char* const kNames[kRenderTypeCount] = {"DirectX 11", "OpenGL 4.1", "Vulkan",
                                                         "Test Renderer", "Null renderer"};
    return renderType < kRenderTypeCount ? kNames[renderType] : nullptr;
}

// A later registration replaces an earlier one, and an out-of-range type is ignored.
void RegisterGfxBackEnd(EGfxRenderType renderType, GfxBackEndCreator creator)
{
    if (renderType < kRenderTypeCount)
        s_creators[renderType] = creator;
}

bool CreateBackEndMasterContext(const SGfxInitProperties& properties)
{
    const uint32_t renderType = properties.renderType;
    GfxBackEndCreator creator = renderType < kRenderTypeCount ? s_creators[renderType] : nullptr;
    if (!creator)
    {
        const char* name = GetRenderTypeName(renderType);
        VLM_LOG_ERROR("Render backend '%s' (%u) is not available.", name ? name : "Unknown", renderType);
        return false;
    }
    CGfxMasterContextInterface* backEnd = creator();
    // The back end still belongs to this function when the system fails to start, so it is deleted
    // here.
    if (!CreateGfxSystem(backEnd, properties))
    {
        delete backEnd;
        return false;
    }
    s_backEnd = backEnd;
    return true;
}

CGfxMasterContextInterface* GetBackEndMasterContext()
{
    return s_backEnd;
}

// The front end is shut down and deleted while its back end still exists.
void DestroyGfxSystem()
{
    if (CGfxMasterContext* gfx = CGfxMasterContext::Get())
    {
        gfx->Shutdown();
        delete gfx;
    }
    delete s_backEnd;
    s_backEnd = nullptr;
}

// Only the property changes here; the OpenGL swap chain applies it at its next Present.
SConsoleCommandResult VsyncCommand(const ConsoleArguments&)
{
    SConsoleCommandResult result;
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    CGfxSwapChain* swapChain = gfx ? gfx->GetMainSwapChain() : nullptr;
    if (!swapChain)
        return result;
    SGfxSwapChainProperties& properties = swapChain->GetProperties();
    properties.vsync = !properties.vsync;
    result.success = true;
    result.output = properties.vsync ? "VSync enabled" : "VSync disabled";
    return result;
}

SConsoleCommandResult RenderTypeCommand(const ConsoleArguments&)
{
    SConsoleCommandResult result;
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    const char* name = gfx ? GetRenderTypeName(gfx->GetRenderType()) : nullptr;
    result.success = name != nullptr;
    result.output = name ? name : "Unknown";
    return result;
}

namespace
{

// The variable exists so that its initialiser registers both commands during static
// initialisation.
const bool s_gfxCommandRegistrations = []
{
    SConsoleCommandDesc vsync;
    vsync.name = "vsync";
    vsync.help = "Toggle main swapchains vsync";
    vsync.callback = &VsyncCommand;
    RegisterConsoleCommand(vsync);

    SConsoleCommandDesc renderType;
    renderType.name = "rendertype";
    renderType.help = "Reports what render backend is used";
    renderType.callback = &RenderTypeCommand;
    RegisterConsoleCommand(renderType);
    return true;
}();

} // namespace
