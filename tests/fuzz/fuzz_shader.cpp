// Any bytes as a shader file: read with its conditional member lines, its includes resolved from the
// shipped include files (read once, then answered from memory), and the GLSL and HLSL of every
// effect's stages generated.
#include "fuzz_support.h"

#include "vlm_core/parser/lexer.h"
#include "vlm_gfx2/DX11/gfx_dx11_hlsl_builder.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_glsl_builder.h"
#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_shaderfile.h"
#include "vlm_gfx2/gfx_shaderfile_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QuietFuzzLog();
    StartFuzzVfs({}, {"/data/karvane"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CVlmArray<char> bytes;
    bytes.Assign(reinterpret_cast<const char*>(data), static_cast<int>(size));
    CMemoryFile memory(&bytes, 1, VFS_OPEN_READ, false);
    memory.SetName("gfx/FX/fuzz.shader");
    CVlmPtr<CGfxShaderFile> file(new CGfxShaderFile);
    {
        CTextLexer lexer(memory);
        CReader reader(lexer);
        ReadShaderFile(reader, *file);
    }
    ResolveShaderIncludes(*file, "gfx/FX/fuzz.shader");

    const SGfxCaps caps{};
    for (const SGfxShaderEffect& effect : file->m_effects)
    {
        const CString* mainCodes[] = {&effect.vertexShader, &effect.pixelShader, &effect.computeShader};
        for (int stage = 0; stage < kGfxShaderStageCount; ++stage)
        {
            if (mainCodes[stage]->empty())
                continue;
            CString glsl;
            if (stage != GFX_SHADER_STAGE_COMPUTE)
                BuildGLSLSource(glsl, stage, file->m_declarations, mainCodes[stage]->c_str(), effect.defines);
            CString hlsl;
            SGfxDX11StageSlots slots;
            BuildHLSLSource(hlsl, slots, caps, stage, file->m_declarations, mainCodes[stage]->c_str(),
                            effect.defines);
        }
    }
    return 0;
}
