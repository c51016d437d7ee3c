/*
 * Checks how an effect is put together from a shader file: its render states, stencil reference,
 * samplers, textures and shader state, and how it is cached. Each fixture test writes shader text
 * to a path of its own, asks the gfx system for an effect by name, and compares the result with
 * the parsed file, the system's default states, the error log or the test back end's count of
 * shader states. The tests at the end need no fixture: one asks for an effect without a gfx
 * system, the other checks the equality and hash of the cache keys.
 */
#include "vlm_gfx2/gfx_effect.h"

#include "vlm_gfx2/gfx_shaderfile.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_gfx2/gfx_test_backend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

// Loaded shader files stay cached for the process, so every test writes its file under a path of
// its own.
class GfxEffectTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        // The test name alone would not do when a test is repeated within one process, since the
        // file cached by the first run would be found again. The counter keeps those paths apart.
        static int runs = 0;
        m_path = "gfx/FX/effect_test/";
        m_path += testing::UnitTest::GetInstance()->current_test_info()->name();
        m_path += "_" + std::to_string(++runs) + ".shader";
        m_gfx = new CGfxSystemFixture;
        ASSERT_TRUE(m_gfx->created);
    }
    void TearDown() override
    {
        // Released in the reverse order of SetUp, so the gfx system is gone before the file system
        // fixture is taken down. This also covers a SetUp that stopped at its assertion, as m_gfx
        // was set by then.
        delete m_gfx;
        VfsTest::TearDown();
    }

    void WriteShader(const std::string& text) { user.Write(m_path, text); }

    // The path and layout stay the same within a test, so two calls differ only in the effect name
    // and the defines.
    CVlmPtr<CGfxEffect> Get(const char* effect, const CVlmArray<CString>& defines = CVlmArray<CString>())
    {
        return m_gfx->Gfx()->GetEffect(m_path.c_str(), effect, kLayout, 2, defines);
    }

    // Gives the parsed file behind the effects, so that a test can compare an effect's entries
    // with the records they came from.
    CVlmPtr<CGfxShaderFile> File()
    {
        CVlmPtr<CGfxShaderFile> file;
        LoadShaderFile(file, CString(m_path));
        return file;
    }

    // The colour starts at byte 8, right after the two 32-bit floats of the position.
    static constexpr SGfxInputLayoutElement kLayout[2] = {
        {0, 0, GFX_FORMAT_R32G32_FLOAT, GFX_SEMANTIC_POSITION, 0, 0, 0},
        {0, 8, GFX_FORMAT_R8G8B8A8_UNORM, GFX_SEMANTIC_COLOR, 0, 0, 0},
    };

    std::string m_path;
    CGfxSystemFixture* m_gfx = nullptr;
};

// Main codes VS and PS with empty bodies, appended to the effects under test. Effects may name
// main codes that appear later in the text.
const char* const kStages = R"(
vertexshader = { maincode VS { code [[ VLM_MAIN {} ]] } }
pixelshader = { maincode PS { code [[ VLM_MAIN {} ]] } }
)";

TEST_F(GfxEffectTest, EffectNamingNoStatesGetsTheDefaultsSilently)
{
    WriteShader(std::string("effect Plain { vertexshader = VS pixelshader = PS }\n") + kStages);
    CLogCapture log;
    // The record is called Plain, so this also shows that effect names are found ignoring case.
    CVlmPtr<CGfxEffect> effect = Get("plain");
    ASSERT_TRUE(effect);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
    EXPECT_EQ(effect->m_blendState.Get(), m_gfx->Gfx()->GetDefaultBlendState());
    EXPECT_EQ(effect->m_depthStencilState.Get(), m_gfx->Gfx()->GetDefaultDepthStencilState());
    EXPECT_EQ(effect->m_rasterizerState.Get(), m_gfx->Gfx()->GetDefaultRasterizerState());
    EXPECT_EQ(effect->m_stencilReference, 0u);
    ASSERT_TRUE(effect->m_shaderState);
    EXPECT_FALSE(effect->IsCompute());
    EXPECT_EQ(effect->m_properties.inputLayout.GetSize(), 2);
}

TEST_F(GfxEffectTest, MissingNamedStatesAreLoggedUnlessTheNameIsTheDefault)
{
    // None of the named states has a record in the file. Only the exact spelling BlendState stands
    // for the default and stays silent; blendstate in lower case is looked up as a record and
    // reported as undefined.
    WriteShader(std::string(R"(
effect Additive { vertexshader = VS blendstate = Additive }
effect Lower { vertexshader = VS blendstate = blendstate }
effect Default { vertexshader = VS blendstate = BlendState }
effect Deep { vertexshader = VS depthstencilstate = Deep }
effect Wire { vertexshader = VS rasterizerstate = Wire }
)") + kStages);
    struct Case
    {
        const char* effect;
        const char* logged; // null: nothing logged
    };
    const Case cases[] = {
        {"Additive", "Undefined blend state 'Additive' in effect '%s' (Additive)"},
        {"Lower", "Undefined blend state 'blendstate' in effect '%s' (Lower)"},
        {"Default", nullptr},
        {"Deep", "Undefined depth stencil state 'Deep' in effect '%s' (Deep)"},
        {"Wire", "Undefined rasterizer state 'Wire' in effect '%s' (Wire)"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps the errors of earlier cases out of its counts.
        CLogCapture log;
        CVlmPtr<CGfxEffect> effect = Get(c.effect);
        ASSERT_TRUE(effect) << c.effect;
        if (c.logged)
        {
            char expected[512];
            std::snprintf(expected, sizeof(expected), c.logged, m_path.c_str());
            EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, expected), 1) << c.effect;
        }
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), c.logged ? 1 : 0) << c.effect;
        // An undefined state does not fail the effect: the default takes its place, whether or not
        // something was logged.
        EXPECT_EQ(effect->m_blendState.Get(), m_gfx->Gfx()->GetDefaultBlendState()) << c.effect;
        EXPECT_EQ(effect->m_depthStencilState.Get(), m_gfx->Gfx()->GetDefaultDepthStencilState()) << c.effect;
        EXPECT_EQ(effect->m_rasterizerState.Get(), m_gfx->Gfx()->GetDefaultRasterizerState()) << c.effect;
    }
}

TEST_F(GfxEffectTest, StateNamesAreFoundIgnoringCase)
{
    // The effect asks for additive and the record is called Additive. The two properties read back
    // below show that the record was used and not the default state.
    WriteShader(std::string("effect E { vertexshader = VS blendstate = additive }\n"
                            "blendstate Additive { blendenable = yes destblend = one }\n") +
                kStages);
    CLogCapture log;
    CVlmPtr<CGfxEffect> effect = Get("E");
    ASSERT_TRUE(effect);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
    EXPECT_TRUE(effect->m_blendState->GetProperties().renderTargets[0].blendEnabled);
    EXPECT_EQ(effect->m_blendState->GetProperties().renderTargets[0].destinationColor, GFX_BLEND_ONE);
}

TEST_F(GfxEffectTest, DepthStencilRecordGivesItsStencilReference)
{
    WriteShader(std::string("effect E { vertexshader = VS depthstencilstate = Masked }\n"
                            "depthstencilstate Masked { stencilenable = yes stencilref = 7 }\n") +
                kStages);
    CVlmPtr<CGfxEffect> effect = Get("E");
    ASSERT_TRUE(effect);
    // The reference is kept on the effect, beside the depth stencil state object, because Direct3D
    // takes it when the state is bound and not as part of the state.
    EXPECT_EQ(effect->m_stencilReference, 7u);
    EXPECT_TRUE(effect->m_depthStencilState->GetProperties().stencilEnabled);
}

TEST_F(GfxEffectTest, EqualKeysShareOneEffectAndReorderedDefinesMakeAnother)
{
    WriteShader(std::string("effect E { vertexshader = VS defines = { \"FROM_RECORD\" } }\n") + kStages);
    CVlmArray<CString> ab;
    ab.Add("A");
    ab.Add("B");
    CVlmArray<CString> ba;
    ba.Add("B");
    ba.Add("A");
    // The first two calls have the same key and must give the same object. The third has the same
    // defines in another order, which counts as a different key.
    CVlmPtr<CGfxEffect> first = Get("E", ab);
    CVlmPtr<CGfxEffect> again = Get("E", ab);
    CVlmPtr<CGfxEffect> reordered = Get("E", ba);
    ASSERT_TRUE(first && reordered);
    EXPECT_EQ(first.Get(), again.Get());
    EXPECT_NE(first.Get(), reordered.Get());
    // The shader state's defines are the key's followed by the record's.
    EXPECT_NE(first->m_shaderState.Get(), reordered->m_shaderState.Get());
    // Three requests make two shader states: one with A, B, FROM_RECORD and one with B, A,
    // FROM_RECORD.
    EXPECT_EQ(m_gfx->backEnd.shaderStates, 2);
}

TEST_F(GfxEffectTest, SamplersAndTexturesComeFileLevelFirstThenStageThenMainCode)
{
    // Four samplers at three levels: Shared and Msaa at file level, StageV in the vertex shader
    // block, OwnV inside main code VS. Only Shared and OwnV name a texture file, and neither file
    // exists.
    WriteShader(R"(
effect E { vertexshader = VS pixelshader = PS }
texturesampler Shared { index = 0 file = "gfx/missing.dds" }
texturesampler Msaa { index = 1 multisampled = yes }
vertexshader =
{
	texturesampler StageV { index = 2 }
	maincode VS { texturesampler OwnV { index = 3 file = "gfx/also_missing.dds" } code [[ VLM_MAIN {} ]] }
}
pixelshader = { maincode PS { code [[ VLM_MAIN {} ]] } }
)");
    CLogCapture log;
    CVlmPtr<CGfxEffect> effect = Get("E");
    ASSERT_TRUE(effect);
    CVlmPtr<CGfxShaderFile> file = File();
    const auto& shared = file->m_declarations[kGfxShaderSharedDeclarations].textureSamplers;
    // The expected indices are read from the parsed records instead of being repeated from the
    // text, so the test checks order and origin rather than particular numbers.
    const int sharedIndex = shared[0].index;
    const int msaaIndex = shared[1].index;
    const int stageIndex = file->m_declarations[1].textureSamplers[0].index;
    const int ownIndex = file->m_declarations[1].mainCodes[0].declarations.textureSamplers[0].index;

    const auto& vertex = effect->m_samplers[GFX_SHADER_STAGE_VERTEX];
    ASSERT_EQ(vertex.GetSize(), 4);
    EXPECT_EQ(vertex[0].index, sharedIndex);
    EXPECT_EQ(vertex[1].index, msaaIndex);
    EXPECT_EQ(vertex[2].index, stageIndex);
    EXPECT_EQ(vertex[3].index, ownIndex);
    EXPECT_TRUE(vertex[0].sampler);
    // A multisampled record keeps its place in the list but gets no sampler object.
    EXPECT_FALSE(vertex[1].sampler);
    const auto& vertexTextures = effect->m_textures[GFX_SHADER_STAGE_VERTEX];
    // Records without a file give no texture entry, so StageV and Msaa are absent and OwnV follows
    // Shared directly.
    ASSERT_EQ(vertexTextures.GetSize(), 2);
    EXPECT_EQ(vertexTextures[0].index, sharedIndex);
    EXPECT_EQ(vertexTextures[1].index, ownIndex);
    // A texture that can't be found keeps its entry with an empty pointer. Its error is expected
    // once, although three stages list the record.
    EXPECT_FALSE(vertexTextures[0].texture);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Could not find texture 'gfx/missing.dds'"), 1);

    // The compute stage is not named, yet it gets the file-level records too.
    for (int stage : {GFX_SHADER_STAGE_PIXEL, GFX_SHADER_STAGE_COMPUTE})
    {
        ASSERT_EQ(effect->m_samplers[stage].GetSize(), 2) << stage;
        EXPECT_EQ(effect->m_samplers[stage][0].index, sharedIndex) << stage;
        ASSERT_EQ(effect->m_textures[stage].GetSize(), 1) << stage;
    }
}

TEST_F(GfxEffectTest, MissingMainCodeIsLoggedAndTheStageKeepsItsOtherRecords)
{
    // No main code is called X. The pixel shader block with sampler P is separate from the one in
    // kStages, and its record must still reach the effect.
    WriteShader(std::string("effect E { vertexshader = VS pixelshader = X }\n"
                            "pixelshader = { texturesampler P { index = 4 } }\n") +
                kStages);
    CLogCapture log;
    CVlmPtr<CGfxEffect> effect = Get("E");
    ASSERT_TRUE(effect);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Could not find main code 'X'"), 1);
    EXPECT_EQ(effect->m_samplers[GFX_SHADER_STAGE_PIXEL].GetSize(), 1);
}

TEST_F(GfxEffectTest, FailuresGiveNothingAndAreNotCached)
{
    WriteShader(std::string("effect E { vertexshader = VS }\n") + kStages);
    CLogCapture log;
    // A file that does not exist and an effect that the file does not have both give an empty
    // pointer, without an error in the log.
    EXPECT_FALSE(
        m_gfx->Gfx()->GetEffect("gfx/FX/effect_test/none.shader", "E", kLayout, 2, CVlmArray<CString>()));
    EXPECT_FALSE(Get("Unknown"));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);

    // The same request is made twice, first with the back end refusing shader states. Had the
    // failure been cached, the second request would give nothing as well.
    m_gfx->backEnd.refuseShaderStates = true;
    EXPECT_FALSE(Get("E"));
    EXPECT_EQ(GetShaderStateCache().GetCount(), 0);
    m_gfx->backEnd.refuseShaderStates = false;
    CVlmPtr<CGfxEffect> effect = Get("E");
    EXPECT_TRUE(effect);
    EXPECT_EQ(m_gfx->backEnd.shaderStates, 1);
}

// A plain TEST without the fixture, so no gfx system is set up and Create has to return an empty
// pointer.
TEST(GfxEffectWithoutGfxSystemTest, CreateGivesNothing)
{
    SGfxEffectProperties properties;
    properties.shaderFile = "gfx/FX/vlmgui.shader";
    properties.effect = "VlmDefaultGUI";
    EXPECT_FALSE(CGfxEffect::Create(properties));
}

TEST(GfxEffectKeyTest, EveryFieldTakesPartInEqualityAndHash)
{
    SGfxEffectProperties base;
    base.shaderFile = "gfx/FX/a.shader";
    base.effect = "E";
    base.defines.Add("A");
    base.inputLayout.Add(SGfxInputLayoutElement{0, 0, GFX_FORMAT_R32G32_FLOAT, 0, 0, 0, 0});
    // Each copy differs from base in a single field, so a field left out of the comparison or the
    // hash fails on its own entry. The first two differ in letter case only: keys are
    // case-sensitive, although effect names are looked up ignoring case.
    SGfxEffectProperties changed[5] = {base, base, base, base, base};
    changed[0].shaderFile = "gfx/FX/A.shader";
    changed[1].effect = "e";
    changed[2].defines.Add("B");
    changed[3].inputLayout[0].semanticIndex = 1;
    changed[4].compute = true;
    SGfxEffectProperties copy = base;
    EXPECT_TRUE(copy == base);
    EXPECT_EQ(copy.Hash(), base.Hash());
    for (const SGfxEffectProperties& other : changed)
    {
        EXPECT_FALSE(other == base);
        EXPECT_NE(other.Hash(), base.Hash());
    }

    SGfxCreateShaderStateProperties state;
    state.shaderFileSerial = 0xFFFFFFFF00000001ull;
    state.mainCodes[1] = "PS";
    SGfxCreateShaderStateProperties other = state;
    // The declarations pointer is no part of the key.
    other.declarations = reinterpret_cast<const SGfxShaderDeclarations*>(&base);
    EXPECT_TRUE(other == state);
    EXPECT_EQ(other.Hash(), state.Hash());
    other.shaderFileSerial = 2;
    EXPECT_FALSE(other == state);
    EXPECT_NE(other.Hash(), state.Hash());
}

} // namespace
