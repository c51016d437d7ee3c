// The HLSL source builder of the Direct3D 11 back end: one stage's text from a shader file's
// declarations, with the registers it gives each resource recorded in the stage's slot lists, and
// the preamble cache it writes from.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gfx2/DX11/gfx_dx11_shaderstate.h"
#include "vlm_gfx2/gfx_shaderfile.h"

constexpr const char* kHLSLPreambleFile = "gfx/FX/kv/defines_hlsl_dx11.fxh";

// The stage's source for the main code of that name; declarations holds the file's
// kGfxShaderDeclarationLevels levels. The slot lists are appended to as registers are written, so a
// failed build leaves them partly filled. False, logged, when any part could not be written.
bool BuildHLSLSource(CString& out, SGfxDX11StageSlots& slots, const SGfxCaps& caps, int stage,
                     const SGfxShaderDeclarations* declarations, const char* mainCodeName,
                     const CVlmArray<CString>& defines);

// The entry function "main": the main code with its VLM_MAIN replaced by the header.
bool AppendHLSLMain(CString& out, int stage, const SGfxShaderDeclarations* declarations,
                    const SGfxShaderMainCode& mainCode);
// The two preamble files, read once; false when either cannot be read (nothing is cached then).
bool AppendHLSLPreamble(CString& out);
// Empties the preamble cache, so the files are read again.
void ResetHLSLPreambleCache();
