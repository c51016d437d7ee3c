// The GUI shader as HLSL: every effect builds on the Direct3D 11 back end over its stand-in, whose
// compiler compiles the generated source for real.
#include "platform/d3d11/d3d11_standin.h"
#include "tests/test_paths.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_gui/gui_effect_check.h"
#include "vlm_gfx2/gfx_backend_factory.h"
#include "vlm_gfx2/gfx_master_context.h"

namespace
{

class GuiShaderDX11Test : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        MountVfsDirectory(SourcePath("/data/karvane"));
        ResetD3D11StandIn();
        SGfxInitProperties properties;
        properties.renderType = GFX_RENDER_TYPE_DX11;
        ASSERT_TRUE(CreateBackEndMasterContext(properties));
    }
    void TearDown() override
    {
        DestroyGfxSystem();
        VfsTest::TearDown();
    }
};

TEST_F(GuiShaderDX11Test, EveryGuiEffectBuilds)
{
    ExpectEveryGuiEffectBuilds();
}

TEST_F(GuiShaderDX11Test, TextureViewerEffectsBuild)
{
    ExpectEffectsBuild("gfx/FX/kv/applicationutils/texture_viewer.shader",
                       {"VlmGuiDefaultLinear", "VlmGuiDefaultPoint"}, "TO_GAMMA");
}

} // namespace
