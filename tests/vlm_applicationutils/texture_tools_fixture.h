// The fixture of the texture tools: the tool-window fixture, textures made in code into the texture
// cache, and a restart of the GUI context over a test "default" layout so that panels can open.
#pragma once

#include "tests/vlm_applicationutils/tool_window_fixture.h"
#include "vlm_gfx2/gfx_format.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/dockables/vlm_gui_dockable_manager.h"

#include <vector>

class CTextureToolsTest : public CToolWindowTest
{
protected:
    void TearDown() override
    {
        textures.clear();
        CToolWindowTest::TearDown();
    }

    // A texture of the size and format in the cache under the path, held by the test.
    CGfxTexture* AddTexture(const char* path, uint32_t width, uint32_t height,
                            EGfxFormat format = GFX_FORMAT_R8G8B8A8_UNORM)
    {
        CVlmPtr<CGfxTexture> texture = CGfxMasterContext::Get()->CreateTexture(
            SGfxPixelBufferProperties(width, height, format, kGfxUsageShaderResource), nullptr, 0,
            SGfxTextureView{}, path);
        textures.push_back(texture);
        return texture.Get();
    }

    // A new GUI context whose dockable manager reads an empty "default" layout.
    void RestartWithLayout()
    {
        ToolsGuiContext = nullptr;
        DestroyGuiContext(context);
        user.Write("gui/test.layout", "layout = { name = \"default\" }\n");
        context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
        ToolsGuiContext = context;
        LoadGuiFolder(context, true, "gui", {});
    }

    // Waits until every render-thread task posted so far has run.
    static void FinishRenderTasks()
    {
        PostRenderThreadTask([] {})->Wait();
    }

    std::vector<CVlmPtr<CGfxTexture>> textures;
};
