// The OpenGL back end's program cache in the user folder: a program met again is made without the
// GLSL compiler, from its linked binary, and draws exactly what a compiled one draws; a binary the
// driver refuses is compiled again without a word.
#include "tests/vlm_gfx2_gl4/gl4_test_support.h"

#include "tests/vlm_core/log_capture.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_program_cache.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_shader_state.h"
#include "vlm_gfx2/gfx_render_thread.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
namespace fs = std::filesystem;

using SPixel = SGl4Pixel;
using TBytes = std::vector<char>;

TBytes ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, const TBytes& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
}

class Gl4ProgramCacheTest : public Gl4SwapChainTest
{
protected:
    void SetUp() override
    {
        Gl4SwapChainTest::SetUp();
        m_before = AllBinaryFiles();
    }

    // Another start over the same user folder: a new gfx system whose caches hold nothing yet.
    void Restart()
    {
        Gl4SwapChainTest::TearDown();
        Gl4SwapChainTest::SetUp();
    }

    // The ".bin" file of every cached program.
    std::vector<fs::path> AllBinaryFiles() const
    {
        std::vector<fs::path> files;
        std::error_code error;
        for (const fs::directory_entry& entry :
             fs::directory_iterator(fs::path(userDir.c_str()) / kGL4ProgramCacheFolder, error))
            if (entry.path().extension() == ".bin")
                files.push_back(entry.path());
        return files;
    }

    // Those of the programs the test made, without the swap chain's own.
    std::vector<fs::path> BinaryFiles() const
    {
        std::vector<fs::path> files;
        for (const fs::path& file : AllBinaryFiles())
            if (std::find(m_before.begin(), m_before.end(), file) == m_before.end())
                files.push_back(file);
        return files;
    }

    // Draws the textured quad with an effect made now and reads the window; compiled tells whether
    // the program's stages went through the compiler.
    std::vector<SPixel> DrawQuad(bool& compiled)
    {
        SQuadFrame frame;
        EXPECT_NO_FATAL_FAILURE(MakeQuadFrame(*m_gfx, frame));
        if (!frame.effect)
            return {};
        const float grey[4] = {0.8f, 0.8f, 0.8f, 1.0f};
        DrawQuadFrame(frame, m_swapChain->GetBackBuffer(), float(kGl4TestWindowWidth),
                      float(kGl4TestWindowHeight), grey);
        EXPECT_TRUE(PresentSwapChain(m_swapChain.Get()));
        const auto* state = static_cast<CGfxGL4ShaderState*>(frame.effect->m_shaderState.Get());
        EXPECT_TRUE(state && state->IsLinked());
        compiled = state && state->m_shaders[0] && state->m_shaders[1];
        std::vector<SPixel> pixels(size_t(kGl4TestWindowWidth) * kGl4TestWindowHeight);
        EXPECT_TRUE(ReadWindowPixels(GetWindowDC(GetGl4TestWindow()), kGl4TestWindowWidth,
                                     kGl4TestWindowHeight, reinterpret_cast<uint8_t*>(pixels.data())));
        return pixels;
    }

    std::vector<fs::path> m_before;
};

bool SamePixels(const std::vector<SPixel>& a, const std::vector<SPixel>& b)
{
    if (a.empty() || a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b)
            return false;
    return true;
}

TEST_F(Gl4ProgramCacheTest, AProgramMetAgainLoadsItsBinaryAndDrawsTheSame)
{
    CLogCapture log;
    bool compiled = false;
    const std::vector<SPixel> first = DrawQuad(compiled);
    EXPECT_TRUE(compiled);
    const std::vector<fs::path> binaries = BinaryFiles();
    ASSERT_EQ(binaries.size(), 1u);
    // Four bytes of format, then the driver's binary.
    EXPECT_GT(ReadBytes(binaries[0]).size(), 4u);

    Restart();
    const std::vector<SPixel> again = DrawQuad(compiled);
    EXPECT_FALSE(compiled);
    EXPECT_TRUE(SamePixels(first, again));
    SaveGl4Screenshot(again, kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_program_cache.png");
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
}

TEST_F(Gl4ProgramCacheTest, ARefusedBinaryIsCompiledAgainQuietlyAndReplaced)
{
    bool compiled = false;
    const std::vector<SPixel> first = DrawQuad(compiled);
    const std::vector<fs::path> binaries = BinaryFiles();
    ASSERT_EQ(binaries.size(), 1u);
    TBytes damaged = ReadBytes(binaries[0]);
    ASSERT_GT(damaged.size(), 4u);
    std::fill(damaged.begin() + 4, damaged.end(), char(0x5a));
    WriteBytes(binaries[0], damaged);
    Restart();

    CLogCapture log;
    const std::vector<SPixel> again = DrawQuad(compiled);
    EXPECT_TRUE(compiled);
    EXPECT_TRUE(SamePixels(first, again));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
    EXPECT_NE(ReadBytes(binaries[0]), damaged);
    Restart();
    DrawQuad(compiled);
    EXPECT_FALSE(compiled);
}

TEST_F(Gl4ProgramCacheTest,
       ANeverDrawnProgramIsStoredLinkedSoALaterStartNeedsNoRenderThreadTurnAndCompilesNothing)
{
    SGfxInputLayoutElement layout[1];
    layout[0].format = GFX_FORMAT_R32G32_FLOAT;
    layout[0].semantic = GFX_SEMANTIC_POSITION;
    const auto make = [&]
    {
        CVlmPtr<CGfxEffect> effect =
            m_gfx->GetEffect("shaders/gl4_textured_quad.shader", "Quad", layout, 1, CVlmArray<CString>());
        EXPECT_TRUE(effect && effect->m_shaderState);
        return CVlmPtr<CGfxGL4ShaderState>(
            effect ? static_cast<CGfxGL4ShaderState*>(effect->m_shaderState.Get()) : nullptr);
    };
    // Unknown: compiled when made and stored with a binary, though the state itself is not linked.
    CVlmPtr<CGfxGL4ShaderState> unknown = make();
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->m_shaders[0]);
    EXPECT_FALSE(unknown->IsLinked());
    std::vector<fs::path> binaries = BinaryFiles();
    ASSERT_EQ(binaries.size(), 1u);
    EXPECT_GT(ReadBytes(binaries[0]).size(), 4u);
    unknown.Reset();
    Restart();

    // Known: made on the calling thread while the render thread is busy, with no GL object yet.
    CVlmPtr<CGfxGL4ShaderState> known;
    EXPECT_TRUE(RunWhileRenderThreadIsHeld([&] { known = make(); }));
    ASSERT_TRUE(known);
    EXPECT_FALSE(known->m_shaders[0]);
    EXPECT_EQ(known->m_program, 0u);
    EXPECT_FALSE(known->IsLinked());
    // Its first use loads the stored binary: nothing is compiled.
    bool linked = false;
    PostRenderThreadTask([&] { linked = known->Link(); })->Wait();
    EXPECT_TRUE(linked);
    EXPECT_FALSE(known->m_shaders[0] || known->m_shaders[1]);
    EXPECT_GE(known->m_attributes.GetSize(), 1);
    EXPECT_GE(known->m_attributes[0].location, 0);
}

} // namespace
