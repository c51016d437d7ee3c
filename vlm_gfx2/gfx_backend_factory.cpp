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

GfxBackEndCreator s_creators[kRenderTypeCount] = {nullptr, nullptr, nullptr, nullptr, &CreateNullBackEnd};
CGfxMasterContextInterface* s_backEnd = nullptr;

} // namespace

const char* GetRenderTypeName(uint32_t renderType)
{
    static const char* const kNames[kRenderTypeCount] = {"DirectX 11", "OpenGL 4.1", "Vulkan",
                                                         "Test Renderer", "Null renderer"};
    return renderType < kRenderTypeCount ? kNames[renderType] : nullptr;
}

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

bool ToggleMainSwapChainVsync(CString& text)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    CGfxSwapChain* swapChain = gfx ? gfx->GetMainSwapChain() : nullptr;
    if (!swapChain)
    {
        text.clear();
        return false;
    }
    SGfxSwapChainProperties& properties = swapChain->GetProperties();
    properties.vsync = !properties.vsync;
    text = properties.vsync ? "VSync enabled" : "VSync disabled";
    return true;
}

bool ReportRenderType(CString& text)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    const char* name = gfx ? GetRenderTypeName(gfx->GetRenderType()) : nullptr;
    text = name ? name : "Unknown";
    return name != nullptr;
}
