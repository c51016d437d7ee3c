#include "karvanelib/application.h"

#include "karvanelib/contextowner.h"
#include "karvanelib/engine_seams.h"
#include "karvanelib/vlm_system.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_input/vlminput.h"

namespace
{
CApplication* g_application = nullptr;
} // namespace

CApplication* GetApplication()
{
    return g_application;
}

void SetApplication(CApplication* application)
{
    g_application = application;
}

void CApplication::OnWindowSizeChanged(int width, int height)
{
    if (!contextOwner || !contextOwner->entityViewRegistry || !windowChanges)
        return;
    if (width == lastWidth && height == lastHeight)
        return;
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (CGfxSwapChain* swapChain = gfx ? gfx->GetMainSwapChain() : nullptr)
    {
        SGfxSwapChainProperties properties = swapChain->GetProperties();
        properties.width = static_cast<uint32_t>(width);
        properties.height = static_cast<uint32_t>(height);
        swapChain->Recreate(properties);
    }
    SetGuiContextScreenSize(*contextOwner, width, height);
    // The window holder reads the size from the window itself: there is no record to refresh.
    if (CVlmProgram* program = GetProgram())
        program->GetMouse()->SetLimits({width, height});
    sizeChangedCallbacks.Invoke(width, height);
    lastWidth = width;
    lastHeight = height;
}
