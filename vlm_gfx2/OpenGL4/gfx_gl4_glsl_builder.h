// The GLSL 4.10 source builder: one stage's text from a shader file's declarations, mirroring the
// HLSL builder's sections with GLSL spellings, an entry function glsl_main and a generated main that
// moves attributes and varyings in and out; and the preamble cache it writes from.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gfx2/gfx_shaderfile.h"

constexpr const char* kGLSLPreambleFile = "gfx/FX/kv/defines_glsl4.fxh";

// The stage's source for the main code of that name; declarations holds the file's
// kGfxShaderDeclarationLevels levels. False, logged, when any part could not be written.
bool BuildGLSLSource(CString& out, int stage, const SGfxShaderDeclarations* declarations,
                     const char* mainCodeName, const CVlmArray<CString>& defines);

void AppendGLSLHeader(CString& out);
// The two preamble files, read once; false when either cannot be read (nothing is cached then).
bool AppendGLSLPreamble(CString& out);
bool AppendGLSLMain(CString& out, int stage, const SGfxShaderDeclarations* declarations,
                    const SGfxShaderMainCode& mainCode);
// Empties the preamble cache, so the files are read again.
void ResetGLSLPreambleCache();

// The prefix, "_" and the semantic, upper-cased: IN_POSITION, VAR_TEXCOORD0, OUT_COLOR.
CString MakeGLSLVariableName(const char* prefix, const CString& semantic);
// Types beginning with "int" or "uint"; their varyings are flat.
bool IsIntegerShaderType(const CString& type);
