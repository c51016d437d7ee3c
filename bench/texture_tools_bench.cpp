// Texture tool figures on the null back end: one rebuild of the texture list (collect, look up,
// filter, sort) over 100, 1,000 and 10,000 cached textures, which auto update runs every frame,
// and the texture viewer's menu over 10,000 keys in 100 folders. Printed beside their goals: at
// 1,000 textures a rebuild within an eighth of a 60 Hz frame (2 ms), and at 10,000 within 15 times
// the 1,000 figure. Nothing here fails.
#include "tests/test_paths.h"
#include "vlm_applicationutils/texture_list.h"
#include "vlm_applicationutils/texture_viewer.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_gfx2/gfx_format.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_null_context.h"
#include "vlm_gui/tools_gui/tools_gui_context.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_contextmenu.h"
#include "vlm_input/vlminput.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr double kFrameShareGoalMs = 1000.0 / 60.0 / 8.0;
constexpr double kGrowthGoal = 15.0;
constexpr int kRounds = 20;

// Textures named in 100 folders, sizes and formats varied so the sort has work.
void FillCache(std::vector<CVlmPtr<CGfxTexture>>& held, int count)
{
    const EGfxFormat formats[] = {GFX_FORMAT_R8G8B8A8_UNORM, GFX_FORMAT_DXT1, GFX_FORMAT_DXT5};
    for (int i = int(held.size()); i < count; ++i)
    {
        const uint32_t side = 4u << (i % 4);
        const std::string path =
            "gfx/folder" + std::to_string(i % 100) + "/texture" + std::to_string(i) + ".dds";
        held.push_back(CGfxMasterContext::Get()->CreateTexture(
            SGfxPixelBufferProperties(side, side, formats[i % 3], kGfxUsageShaderResource), nullptr, 0,
            SGfxTextureView{}, path.c_str()));
    }
}

template <typename F>
double MillisecondsPerRound(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round)
        work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
           kRounds;
}
} // namespace

int main()
{
    std::vector<char*> argv = {const_cast<char*>("texture_tools_bench")};
    CreateCommandLine(static_cast<int>(argv.size()), argv.data());
    InitVirtualFileSystem();
    MountVfsDirectory(SourcePath("/data/karvane"));
    CGfxNullMasterContext backEnd;
    SGfxInitProperties properties;
    properties.renderType = GFX_RENDER_TYPE_NULL;
    CreateGfxSystem(&backEnd, properties);
    CNullMouse mouse;
    CNullKeyBoard keyboard;
    CVlmGuiContext* context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
    ToolsGuiContext = context;
    // The shipped GUI files give the menu's type.
    LoadGuiFolder(context, true, "gui", {});

    std::vector<CVlmPtr<CGfxTexture>> held;
    std::printf("texture list rebuild (auto update, every frame)\n");
    double figures[3] = {};
    const int counts[3] = {100, 1000, 10000};
    for (int i = 0; i < 3; ++i)
    {
        FillCache(held, counts[i]);
        CTextureList list;
        list.SortBySize();
        figures[i] = MillisecondsPerRound([&] { list.UpdateTextureList(); });
        std::printf("  %6d textures  %8.3f ms", counts[i], figures[i]);
        if (counts[i] == 1000)
            std::printf("   goal < %.2f ms   %s", kFrameShareGoalMs,
                        figures[i] < kFrameShareGoalMs ? "met" : "MISSED");
        if (counts[i] == 10000)
            std::printf("   %.1fx the 1,000 figure, goal <= %.0fx   %s", figures[i] / figures[1], kGrowthGoal,
                        figures[i] <= kGrowthGoal * figures[1] ? "met" : "MISSED");
        std::printf("\n");
    }

    CTextureViewer viewer;
    int items = 0;
    const double menu = MillisecondsPerRound(
        [&]
        {
            CVlmGuiContextMenu* made = viewer.CreateContextMenu("gfx/");
            items = made ? made->GetItems().GetSize() : -1;
            if (made)
                CVlmGuiWidget::Destroy(made);
            context->ProcessDeferredDeletions();
        });
    std::printf("texture menu over 10,000 keys in 100 folders  %8.3f ms (%d items)\n", menu, items);

    ToolsGuiContext = nullptr;
    DestroyGuiContext(context);
    held.clear();
    if (CGfxMasterContext* gfx = CGfxMasterContext::Get())
    {
        gfx->Shutdown();
        delete gfx;
    }
    return 0;
}
